// SPDX-License-Identifier: MIT
#include "clib/OpenHolders.h"

#include "clib/ErrorFill.h"

#include <algorithm>

using namespace camlink;

namespace clib {

namespace {

// Kept as the fields hold them, so that handing them out cannot fail.
thread_local std::vector<skarvelo_holder> openHolders;

skarvelo_holder HolderOf(const PortHolding& holding)
{
    skarvelo_holder holder{};
    holder.pid = holding.pid;
    CopyText(holder.program, holding.program);
    CopyText(holder.lock_file, holding.lockFile);
    return holder;
}

} // namespace

void KeepOpenHolders(const std::vector<PortHolding>& holding)
{
    openHolders.clear();
    for (const PortHolding& one : holding)
        openHolders.push_back(HolderOf(one));
}

std::size_t FillOpenHolders(skarvelo_holder* holders, std::size_t capacity)
{
    if (holders != nullptr)
        std::copy_n(openHolders.begin(), std::min(capacity, openHolders.size()), holders);
    return openHolders.size();
}

} // namespace clib
