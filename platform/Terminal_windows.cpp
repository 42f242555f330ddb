// SPDX-License-Identifier: MIT
#include "platform/Terminal.h"

#include <fcntl.h>
#include <io.h>

bool IsTerminal(std::FILE* stream)
{
    return _isatty(_fileno(stream)) != 0;
}

void UseBinaryStandardOutput()
{
    _setmode(_fileno(stdout), _O_BINARY);
}

// A write to a closed pipe fails with an error there already.
void ReportBrokenPipesAsErrors() {}
