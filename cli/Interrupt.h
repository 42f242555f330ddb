// SPDX-License-Identifier: MIT
#pragma once

namespace camlink {
class CameraSession;
}

namespace cli {

// The shell's exit statuses for a program that a signal ended: 128 + the signal.
constexpr int kHungUpStatus = 129;
constexpr int kInterruptedStatus = 130;
constexpr int kTerminatedStatus = 143;

// SIGINT (Ctrl+C), SIGTERM and SIGHUP ask the client to stop: its wait on the line ends at
// once, the port is closed (which removes its lock file), and it ends with the status for
// the signal: of several, SIGTERM's, then SIGHUP's, then SIGINT's. A series takes its first Ctrl+C more gently: it ends
// after the frame on its way (`firstInterruptFinishes`); a second one stops it like any other command. However many
// signals come, and however close together, each one only asks: the client always ends by its own way out, lock file
// removed. A client blocked outside the line (opening a FIFO that nobody reads) is released by the signal too.
void CatchStopSignals(bool firstInterruptFinishes);

// The session whose wait a stop ends at once (nullptr: none). Set it before the session
// opens and clear it before the session goes away.
void WakeOnStop(camlink::CameraSession* session);

// Ctrl+C came at least once.
bool InterruptRequested();
// A signal asks to stop now.
bool StopRequested();
// The exit status for the signal that asked to stop; 0 while none has.
int StopStatus();

} // namespace cli
