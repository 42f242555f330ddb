#include "platform/ApplicationErrors.h"

#include "platform/InputGate.h"

#include <QApplication>
#include <QMessageBox>

QString ExceptionBoxText(const QString& message)
{
    if (message.isEmpty() || message.endsWith(QLatin1Char('.')))
        return message;
    return message + QLatin1Char('.');
}

void ShowException(const Exception& error)
{
    QMessageBox box(QMessageBox::Critical, QGuiApplication::applicationDisplayName(), ExceptionBoxText(error.Message()),
                    QMessageBox::Ok);
    box.setObjectName(QStringLiteral("ExceptionBox"));
    box.setTextFormat(Qt::PlainText); // messages quote what the user typed, markup and all
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

void RunHandler(const std::function<void()>& handler)
{
    // However it was reached, a handler never runs inside another: it waits its turn.
    InputGate& gate = InputGate::instance();
    if (gate.handlerRunning()) {
        gate.defer([handler] { RunHandler(handler); });
        return;
    }
    HandlerScope inputHeldBack;
    try {
        handler();
    } catch (const Exception& error) {
        ShowException(error);
    } catch (...) {
        ShowException(Exception(QString()));
    }
}
