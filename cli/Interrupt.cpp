// SPDX-License-Identifier: MIT
#include "cli/Interrupt.h"

#include <csignal>

namespace cli {
namespace {

volatile std::sig_atomic_t interrupted = 0;

extern "C" void NoteInterrupt(int)
{
    interrupted = 1;
    std::signal(SIGINT, SIG_DFL);
}

} // namespace

void CatchInterrupt()
{
    interrupted = 0;
    std::signal(SIGINT, NoteInterrupt);
}

bool InterruptRequested()
{
    return interrupted != 0;
}

} // namespace cli
