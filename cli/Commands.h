// SPDX-License-Identifier: MIT
#pragma once

#include "cli/CommandLine.h"

namespace cli {

// Exit statuses.
constexpr int kSuccess = 0;
constexpr int kLineFailure = 1;
constexpr int kUsageError = 2;

// Carries out a parsed request. Prints results on stdout; a failure is one line on stderr
// and the status kLineFailure.
int RunRequest(const Request& request);

} // namespace cli
