// SPDX-License-Identifier: MIT
#include "cli/StopSignals.h"

#include <csignal>
#include <initializer_list>

namespace cli {

// SIGINT (Ctrl+C), SIGTERM (kill, a logout) and SIGHUP (the terminal went away). Without
// SA_RESTART: an open() of a FIFO that nobody reads ends at the first signal.
void InstallStopHandler(StopHandler handler)
{
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = 0;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&action.sa_mask, signal);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
}

void RearmStopHandler(int, StopHandler)
{
    // sigaction's handlers stay.
}

} // namespace cli
