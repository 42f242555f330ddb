// SPDX-License-Identifier: MIT
#include "ui/runtime/ApplicationErrors.h"

#include "ui/runtime/ErrorBox.h"
#include "ui/runtime/InputGate.h"

#include <QGuiApplication>

// Runs event handlers one at a time and turns what they throw into an error box, whose text gets a
// closing full stop unless it is empty or has one.
QString ExceptionBoxText(const QString& message)
{
    if (message.isEmpty() || message.endsWith(QLatin1Char('.')))
        return message;
    return message + QLatin1Char('.');
}

void ShowException(const Exception& error)
{
    ShowErrorBox(QStringLiteral("ExceptionBox"), QGuiApplication::applicationDisplayName(),
                 ExceptionBoxText(error.Message()));
}

void RunHandler(const std::function<void()>& handler)
{
    // However it was reached, a handler never runs inside another: it waits its turn.
    InputGate& gate = InputGate::instance();
    if (gate.handlerRunning()) {
        gate.defer([handler] { RunHandler(handler); });
        return;
    }
    // Declared outside the try block, so it lasts until the box of a failed handler is closed.
    HandlerScope inputHeldBack;
    try {
        handler();
    } catch (const Exception& error) {
        ShowException(error);
    } catch (...) {
        ShowException(Exception(QString()));
    }
}
