// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

// Start-up as the application object runs it: create the windows, show the main window,
// run the message loop. An exception that escapes is shown in the standard error box
// (any other thrown object as a box with empty text); either way the result is 0.
int RunApplication(const std::function<void()>& createWindows);

// Creates the main window Form1, then the hidden settings window ComPort.
void CreateWindows();

// The font of both windows: "MS Sans Serif" at 11 pixels where it is installed,
// an ordinary sans font otherwise.
void UseWindowFont();
