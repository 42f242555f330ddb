// SPDX-License-Identifier: MIT
#pragma once

#include "cli/CommandLine.h"

namespace cli {

// spot --follow: reading after reading at the line's rate, one line each on stdout, until
// the count, the duration or Ctrl+C; then a summary on stderr. Ctrl+C is how a person
// ends it, so it ends with status 0; SIGTERM with 143. Throws LineFailure.
int RunSpotFollow(const Request& request);

} // namespace cli
