// SPDX-License-Identifier: MIT
#pragma once

// The camera session's terms as the source element speaks them, with no GStreamer in
// them: the registers property's text, the time a frame takes on the line, and every
// failure as the kind of resource error it is and the session's own words.

#include "link/CameraSession.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace gstsrc {

// The registers property: eight integer texts separated by commas (the client's integer
// rules: decimal, or hexadecimal after $ or 0x), or a preset's name in any case.
struct RegisterChoice {
    std::optional<camlink::RegisterBytes> bytes; // set when the text is good
    std::string problem;                // otherwise, what is wrong with it
};
RegisterChoice RegistersOfText(std::string_view text);

// Line bits per frame: the frame's bytes times the bits each takes on the line.
std::uint64_t FrameLineBits(const camlink::LineSettings& line);

// The resource error a failure is, by GStreamer's kinds.
enum class ResourceKind { NotFound, Busy, OpenReadWrite, Settings, Read, Write };

struct Failure {
    ResourceKind kind = ResourceKind::Read;
    std::string message; // the session's line, for a person
    std::string details; // step, errno and counts, for the debug log
};

// The camera session's failure (link/SessionFailure.h) in the element's terms: the kind
// of resource error it is, and the session's own line, with the element's hint where the
// session says one belongs.
Failure FailureOfSession(const camlink::SessionFailure& failure);

} // namespace gstsrc
