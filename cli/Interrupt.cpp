// SPDX-License-Identifier: MIT
#include "cli/Interrupt.h"

#include "cli/StopSignals.h"
#include "link/CameraSession.h"

#include <atomic>
#include <cerrno>
#include <csignal>

using namespace camlink;

namespace cli {
namespace {

volatile std::sig_atomic_t interrupts = 0;
volatile std::sig_atomic_t stopSignal = 0; // the strongest signal that asked to stop
volatile std::sig_atomic_t interruptsToStop = 1;
std::atomic<CameraSession*> wakeTarget{nullptr};
static_assert(std::atomic<CameraSession*>::is_always_lock_free);

// Signals that come together may be delivered in any order: the status does not depend
// on it. SIGTERM outranks SIGHUP, which outranks SIGINT.
int Rank(int signal)
{
    return signal == SIGINT ? 1 : (signal == SIGTERM ? 3 : 2);
}

extern "C" void NoteStopSignal(int signal)
{
    const int savedErrno = errno;
    if (signal == SIGINT)
        interrupts = interrupts + 1;
    const bool asksToStop = signal != SIGINT || interrupts >= interruptsToStop;
    if (asksToStop && (stopSignal == 0 || Rank(signal) > Rank(stopSignal)))
        stopSignal = signal;
    // Writes one byte to the link's wake pipe: the wait ends now, not at its next slice.
    if (stopSignal != 0)
        if (CameraSession* session = wakeTarget.load())
            session->wake();
    RearmStopHandler(signal, NoteStopSignal);
    errno = savedErrno;
}

} // namespace

void CatchStopSignals(bool firstInterruptFinishes)
{
    interrupts = 0;
    stopSignal = 0;
    interruptsToStop = firstInterruptFinishes ? 2 : 1;
    InstallStopHandler(NoteStopSignal);
}

void WakeOnStop(CameraSession* session)
{
    wakeTarget = session;
}

bool InterruptRequested()
{
    return interrupts != 0;
}

bool StopRequested()
{
    return stopSignal != 0;
}

int StopStatus()
{
    return stopSignal != 0 ? 128 + stopSignal : 0;
}

} // namespace cli
