// SPDX-License-Identifier: MIT
#include "platform/PortHolders.h"

// Where the system offers no way to tell who else has a device open, nobody is named.

std::string CommandOfProcess(long long)
{
    return {};
}

std::vector<PortHolder> OtherHoldersOf(const std::string&)
{
    return {};
}
