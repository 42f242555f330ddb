// SPDX-License-Identifier: MIT
#include "platform/LowLatency.h"

namespace serial {

// No low-latency setting here: what the driver does is what it does.
void AskLowLatency(int) {}

int HandOverMs(int)
{
    return 16;
}

} // namespace serial
