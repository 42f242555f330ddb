// SPDX-License-Identifier: MIT
#pragma once

// The camera session's terms as the source element speaks them, with no GStreamer in
// them: the registers property's text, the time a frame takes on the line, and every
// failure as the kind of resource error it is and the core's own words.

#include "link/CameraSession.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace gstsrc {

// The registers property: eight integer texts separated by commas (the client's integer
// rules: decimal, or hexadecimal after $ or 0x), or a preset's name in any case.
struct RegisterChoice {
    std::optional<RegisterBytes> bytes; // set when the text is good
    std::string problem;                // otherwise, what is wrong with it
};
RegisterChoice RegistersOfText(std::string_view text);

// Line bits per frame: the frame's bytes times the bits each takes on the line.
std::uint64_t FrameLineBits(const LineSettings& line);

// The resource error a failure is, by GStreamer's kinds.
enum class FailureKind { NotFound, Busy, OpenReadWrite, Settings, Read, Write };

struct Failure {
    FailureKind kind = FailureKind::Read;
    std::string message; // the core's line, for a person
    std::string details; // step, errno and counts, for the debug log
};

// A port that did not open (step Open), or a failure while it settled.
Failure OpenFailure(const std::string& port, const LinkError& error);
// A failure outside a reply: the register upload, the grab command.
Failure StepFailure(const LinkError& error);
// A reply that did not come whole (`what`: "the frame", "the spot reply").
Failure ReplyFailure(const ReplyResult& reply, std::string_view what);

} // namespace gstsrc
