// SPDX-License-Identifier: MIT
#include "cli/StopSignals.h"

#include <csignal>

namespace cli {

// Ctrl+C comes as SIGINT, on a thread of its own.
void InstallStopHandler(StopHandler handler)
{
    std::signal(SIGINT, handler);
    std::signal(SIGTERM, handler);
}

// The C runtime resets the handler for every signal delivered.
void RearmStopHandler(int signal, StopHandler handler)
{
    std::signal(signal, handler);
}

} // namespace cli
