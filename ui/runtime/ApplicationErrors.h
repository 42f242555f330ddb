// SPDX-License-Identifier: MIT
#pragma once

#include "ui/runtime/Exception.h"

#include <QString>

#include <functional>

// The text of the standard error box: the exception's message with a full stop added.
QString ExceptionBoxText(const QString& message);

// Shows an exception in the application's standard modal error box, captioned with
// the application's title.
void ShowException(const Exception& error);

// Runs one event handler at the boundary where Qt hands us an event. An exception that
// escapes the handler is shown with ShowException and never unwinds through Qt; any
// other thrown object gives a box with empty text. While the handler runs, user input
// is held back and delivered after it (see InputGate.h); a handler reached meanwhile
// runs after it too, in order.
void RunHandler(const std::function<void()>& handler);
