// SPDX-License-Identifier: MIT
#include "ui/runtime/EventPump.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace {

// Spaces out trips through the event loop by timing them with one shared timer, which is invalid
// until the first pump.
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
    return std::max<qint64>(0, kEventPumpIntervalMs - SinceLastPump().elapsed());
}

void LetPendingEventsThrough()
{
    if (MillisecondsUntilEventsDue() > 0)
        return;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // Started after the processing, so its duration does not count towards the interval.
    SinceLastPump().start();
}
