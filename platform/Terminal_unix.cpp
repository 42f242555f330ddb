// SPDX-License-Identifier: MIT
#include "platform/Terminal.h"

#include <csignal>
#include <unistd.h>

bool IsTerminal(std::FILE* stream)
{
    return isatty(fileno(stream)) != 0;
}

// Unix writes bytes as they are.
void UseBinaryStandardOutput() {}

void ReportBrokenPipesAsErrors()
{
    std::signal(SIGPIPE, SIG_IGN);
}
