// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace camlink {

// What a call on a serial link reports: nothing, or the step that failed, the failure's
// kind as an errno value, and the system's own code and words for it. A port that another
// program holds also names the holders, one note each ("/dev/ttyUSB0 is in use by
// process 4242 (cat)").

enum class LinkStep {
    None,     // nothing failed
    Open,     // opening the device
    Settings, // reading or applying speed, data bits, parity
    Timeouts, // setting the read time-outs
    Read,     // waiting for or reading bytes
    Write,    // writing bytes
    Discard,  // discarding what waits in the driver
};

// The system's own code and words for a failure: errno and strerror's text on POSIX,
// GetLastError() and FormatMessage's text on Windows.
struct SystemFailure {
    unsigned long code = 0;
    std::string message;
};

// Who holds a busy port, as data: a process that has it open, or the holder of its lock
// file. English notes are made of it in link/HolderNotes.h; the window says it in German.
struct PortHolding {
    std::string device;   // the device as the user named it
    long long pid = 0;    // 0 when not known (a lock file whose holder could not be read)
    std::string program;  // the process's command name; empty when it could not be read
    std::string lockFile; // the lock file it holds; empty for a process that has the device open
};

struct LinkError {
    LinkStep step = LinkStep::None;
    // The kind of failure as an errno value, the same on every system, which the faces
    // go by: ENOENT, EACCES, EBUSY, EIO, ETIMEDOUT ...
    int code = 0;
    // The system's own code and words for it (see SystemFailure). Failures the link finds
    // itself (a time-out, bytes unasked, a stop) have the errno value and its words.
    unsigned long systemCode = 0;
    std::string message;
    // For a busy port: who holds it, a note each (from `holding`) ...
    std::vector<std::string> holders;
    // ... and the same as data: the lock file's holder first, then whoever else has the
    // device open, each process once.
    std::vector<PortHolding> holding;
    // EPROTO: bytes the adapter sent that no command asked for, counted until the line
    // fell quiet; `beforeCommand` when they were waiting before a command went out.
    std::size_t unasked = 0;
    bool beforeCommand = false;

    bool failed() const { return step != LinkStep::None; }
    explicit operator bool() const { return failed(); }
};

// An error of `step` with the errno value `code` as the system's code, and its words.
LinkError MakeLinkError(LinkStep step, int code, std::vector<std::string> holders = {});
// An error of kind `code` that the system reported as `system`; an empty `system` (code
// 0) stands for the errno value.
LinkError MakeLinkError(LinkStep step, int code, const SystemFailure& system, std::vector<std::string> holders = {});

// A short English name of the step, for messages: "open", "read" ...
std::string StepName(LinkStep step);
// The step as a short key for programs: "open", "settings", "timeouts", "read", "write",
// "discard"; empty for None.
const char* StepKey(LinkStep step);

} // namespace camlink
