#include "platform/EventPump.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace {

// 10 ms keeps repaints well above 30 per second and the key state fresh.
constexpr qint64 kPumpIntervalMs = 10;

QElapsedTimer& SinceLastPump()
{
    static QElapsedTimer timer;
    return timer;
}

} // namespace

qint64 MillisecondsUntilEventsDue()
{
    if (!SinceLastPump().isValid())
        return 0;
    return std::max<qint64>(0, kPumpIntervalMs - SinceLastPump().elapsed());
}

void LetPendingEventsThrough()
{
    if (MillisecondsUntilEventsDue() > 0)
        return;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    SinceLastPump().start();
}
