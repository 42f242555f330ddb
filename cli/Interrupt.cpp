// SPDX-License-Identifier: MIT
#include "cli/Interrupt.h"

#include <csignal>

namespace cli {
namespace {

volatile std::sig_atomic_t interrupts = 0;
volatile std::sig_atomic_t terminated = 0;
volatile std::sig_atomic_t interruptsToStop = 1;

extern "C" void NoteStopSignal(int signal)
{
    if (StopRequested()) {
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    if (signal == SIGTERM)
        terminated = 1;
    else
        interrupts = interrupts + 1;
    // Some systems reset the handler for every signal delivered.
    std::signal(signal, NoteStopSignal);
}

} // namespace

void CatchStopSignals(bool firstInterruptFinishes)
{
    interrupts = 0;
    terminated = 0;
    interruptsToStop = firstInterruptFinishes ? 2 : 1;
    std::signal(SIGINT, NoteStopSignal);
    std::signal(SIGTERM, NoteStopSignal);
}

bool InterruptRequested()
{
    return interrupts != 0;
}

bool StopRequested()
{
    return terminated != 0 || interrupts >= interruptsToStop;
}

int StopStatus()
{
    if (terminated != 0)
        return kTerminatedStatus;
    return interrupts >= interruptsToStop ? kInterruptedStatus : 0;
}

} // namespace cli
