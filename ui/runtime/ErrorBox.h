// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class QWidget;

// The program's one kind of error box: the error icon, `caption` as its title, `text`
// as plain text, one OK button, modal for the whole application. Returns once the user
// has closed it. `name` is its object name, by which tests and screen readers tell the
// boxes apart; `parent`, when given, is the window it stands over.
void ShowErrorBox(const QString& name, const QString& caption, const QString& text, QWidget* parent = nullptr);

// From now on ShowErrorBox shows nothing: the program is ending on a signal
// (ExitSignals.h), and nobody is there to close a box.
void StopShowingErrorBoxes();
