// SPDX-License-Identifier: MIT
#pragma once

namespace cli {

// The shell's exit statuses for a program that SIGINT or SIGTERM ended: 128 + the signal.
constexpr int kInterruptedStatus = 130;
constexpr int kTerminatedStatus = 143;

// SIGINT (Ctrl+C) and SIGTERM ask the client to stop: its wait on the line ends within a
// slice, the port is closed (which removes its lock file), and it ends with the status
// for the signal. A series takes its first Ctrl+C more gently: it ends after the frame on
// its way (`firstInterruptFinishes`); a second one stops it like any other command.
// A signal that comes once a stop has been asked, while the client still runs, ends it
// at once as usual: it is then blocked outside the line (a FIFO that nobody reads).
void CatchStopSignals(bool firstInterruptFinishes);

// Ctrl+C came at least once.
bool InterruptRequested();
// A signal asks to stop now.
bool StopRequested();
// The exit status for the signal that asked to stop; 0 while none has.
int StopStatus();

} // namespace cli
