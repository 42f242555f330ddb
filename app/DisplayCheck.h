// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

// Whether the window has a display to go to, asked before the application object is made:
// without one, Qt's window-system plugin aborts the program with a message that does not
// tell a user what to do. `arguments` is the command line as given (Qt's "-platform" is
// looked at); the environment is read for QT_QPA_PLATFORM, DISPLAY, WAYLAND_DISPLAY and
// XDG_RUNTIME_DIR, and the X server DISPLAY names is asked whether it takes us. Returns one line saying what is missing and what to do, or an empty
// text when the window can start, or when the platform asked for is one that needs no
// display server (offscreen, for one) and Qt is left to judge it.
QString MissingDisplayText(const QStringList& arguments);
