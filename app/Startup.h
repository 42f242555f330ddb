// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

// Start-up as the application object runs it: create the windows, show the main window,
// run the message loop. An exception that escapes is shown in the standard error box
// (any other thrown object as a box with empty text); either way the result is 0.
int RunApplication(const std::function<void()>& createWindows);

// Creates the main window Form1, then the hidden settings window ComPort.
void CreateWindows();

// The application's font, for the scale of the primary screen (ui/DisplayScale.h):
// "MS Sans Serif" at 11 pixels at scale 1 where it is installed.
void UseWindowFont();

// What closing the main window does, with the port closed first: the end that SIGTERM,
// SIGINT and SIGHUP ask for (ui/ExitSignals.h).
void EndAsIfClosed();
