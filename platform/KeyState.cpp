#include "platform/KeyState.h"

#include "platform/InputGate.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace {

// 10 ms keeps repaints well above 30 per second and costs nothing per byte.
constexpr qint64 kPumpIntervalMs = 10;

void LetPendingEventsThrough()
{
    static QElapsedTimer sinceLastPump;
    if (sinceLastPump.isValid() && sinceLastPump.elapsed() < kPumpIntervalMs)
        return;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    sinceLastPump.start();
}

} // namespace

std::int16_t GetAsyncKeyState(int virtualKey)
{
    if (virtualKey != VK_ESCAPE)
        return 0;
    LetPendingEventsThrough();
    return InputGate::instance().takeEscapeState();
}
