// SPDX-License-Identifier: MIT
#pragma once

namespace cli {

// Ctrl+C (SIGINT) asks a series to end after the frame it is taking; a second one ends
// the program at once, as usual.
void CatchInterrupt();
bool InterruptRequested();

} // namespace cli
