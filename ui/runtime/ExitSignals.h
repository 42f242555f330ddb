// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

// The system asking the program to end: SIGTERM (a logout, kill), SIGINT (Ctrl+C in the
// terminal it was started from) and SIGHUP (that terminal going away). Each ends it as
// closing the main window would, with its port closed, instead of killing it on the spot
// with the port's lock file left behind.
//
// The signal handler only writes a byte into a pipe; the GUI thread reads it through the
// event loop, which also runs while a capture waits on the line. From then on
// ExitRequested() is true, which stops a running capture as ESC does, and `endProgram`
// runs as a handler of its own, after the capture.
void InstallExitSignals(std::function<void()> endProgram);

// Whether one of the signals has come.
bool ExitRequested();

// A reader that goes away from a FIFO or pipe the program writes to makes the write fail
// with EPIPE ("Broken pipe"), which the program reports, instead of ending the program on
// the spot with the port's lock file left behind.
void IgnoreBrokenPipes();
