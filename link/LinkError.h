// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// What a call on a serial link reports: nothing, or the step that failed with the
// system's error code and its message. A port that another program holds also names
// the holders, one note each ("/dev/ttyUSB0 is in use by process 4242 (cat)").

enum class LinkStep {
    None,     // nothing failed
    Open,     // opening the device
    Settings, // reading or applying speed, data bits, parity
    Timeouts, // setting the read time-outs
    Read,     // waiting for or reading bytes
    Write,    // writing bytes
    Discard,  // discarding what waits in the driver
};

struct LinkError {
    LinkStep step = LinkStep::None;
    int code = 0;        // the system's error code (errno values: ENOENT, EACCES, EBUSY, EIO ...)
    std::string message;              // the system's message for `code`, untrimmed
    std::vector<std::string> holders; // for a busy port: who holds it, where that can be told
    // EPROTO: bytes the adapter sent that no command asked for, counted until the line
    // fell quiet; `beforeCommand` when they were waiting before a command went out.
    std::size_t unasked = 0;
    bool beforeCommand = false;

    bool failed() const { return step != LinkStep::None; }
    explicit operator bool() const { return failed(); }
};

// An error of `step` with the system's message for `code`.
LinkError MakeLinkError(LinkStep step, int code, std::vector<std::string> holders = {});

// A short English name of the step, for messages: "open", "read" ...
std::string StepName(LinkStep step);
// The step as a short key for programs: "open", "settings", "timeouts", "read", "write",
// "discard"; empty for None.
const char* StepKey(LinkStep step);
