// SPDX-License-Identifier: MIT
#pragma once

#include <cstdio>

// The standard streams of a command-line program.

// True when `stream` (stdout or stderr) is a terminal a person watches.
bool IsTerminal(std::FILE* stream);

// Lets binary data through stdout unchanged (no line-end translation where the system
// would make one).
void UseBinaryStandardOutput();

// A write to a pipe whose reader has gone fails with an error instead of ending the
// program.
void ReportBrokenPipesAsErrors();
