// SPDX-License-Identifier: MIT
#include "platform/SerialPorts.h"

// No way to list them here yet: the ports are named with --com1 .. --com4.
std::vector<SerialPortInfo> ListSerialPorts(const std::filesystem::path&)
{
    return {};
}
