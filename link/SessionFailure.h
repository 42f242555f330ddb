// SPDX-License-Identifier: MIT
#pragma once

#include "link/Exchanges.h"
#include "link/LinkError.h"
#include "platform/ComPorts.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace camlink {

// A failure of a camera session's call, sorted once for every face: its kind (a C status,
// a Python exception class go by it), the step and errno value, and one English line.
// A face adds only its own: where it lists the ports, its statuses, its language.

enum class FailureKind {
    None,
    Open,     // the port did not open
    Line,     // a write, the settings, a line that went away
    Timeout,  // a reply stopped short: no byte within its time-out
    Protocol, // bytes no command asked for, or a reply that ran long
    Stopped,  // the caller's wait said to stop
    State,    // a frame received that no request asked for
};

struct SessionFailure {
    FailureKind kind = FailureKind::None;
    LinkError error;     // step, errno value, the system's code and words, a busy port's holders
    std::string message; // "time-out: nothing came within 1 s (0 of the 15360 bytes of the frame)"
    // A missing port: the face may say where it lists the ports (messageWith).
    bool portsHint = false;
    std::size_t received = 0; // for a reply: the bytes that came ...
    std::size_t expected = 0; // ... of the ones it has
    explicit operator bool() const { return kind != FailureKind::None; }
    // The line with the face's hint where one belongs: "... plugged in? ('skarvelo-cli
    // ports' lists the ports)".
    std::string messageWith(std::string_view portsHint) const;
};

// A failed open of `port` (as the user named it), or any other step's failure; nothing
// for no error.
SessionFailure FailureOf(const LinkError& error, const std::string& port,
                         const ComMapping& comDevices = ComMapping::System());
// A reply that did not come whole; `what` names it: "the frame", "the spot reply".
SessionFailure FailureOf(const ReplyResult& reply, std::string_view what);

} // namespace camlink
