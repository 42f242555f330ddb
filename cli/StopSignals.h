// SPDX-License-Identifier: MIT
#pragma once

// The system's side of the stop signals (cli/Interrupt.h): which signals ask to stop and
// how their handler is installed. Each system's own, in StopSignals_unix.cpp or
// StopSignals_windows.cpp.

namespace cli {

using StopHandler = void (*)(int);

// Installs `handler` for every signal that asks the client to stop. A system call that
// a signal interrupts is not restarted: a blocked open() or write() ends with EINTR.
void InstallStopHandler(StopHandler handler);
// Called by the handler for each signal: systems that reset the handler get it back.
void RearmStopHandler(int signal, StopHandler handler);

} // namespace cli
