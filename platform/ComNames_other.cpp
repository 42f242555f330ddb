// SPDX-License-Identifier: MIT
#include "platform/ComPorts.h"

// False sends COM names through the mapping to devices.
bool SystemNamesPortsAsCom()
{
    return false;
}
