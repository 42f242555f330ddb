// SPDX-License-Identifier: MIT
#include "link/OpenRefusal.h"

#include "link/HolderNotes.h"

#include <algorithm>
#include <cerrno>
#include <utility>

namespace camlink {

namespace {

LinkError WithHolding(LinkError error, std::vector<PortHolding> holding)
{
    error.holders = HolderNotes(holding);
    error.holding = std::move(holding);
    return error;
}

// `listed`, then those of `others` whose process is not listed yet.
std::vector<PortHolding> WithOthers(std::vector<PortHolding> listed, const std::vector<PortHolding>& others)
{
    for (const PortHolding& other : others) {
        const bool known =
            std::any_of(listed.begin(), listed.end(), [&](const PortHolding& one) { return one.pid == other.pid; });
        if (!known)
            listed.push_back(other);
    }
    return listed;
}

} // namespace

LinkError LockRefused(const std::string& device, const std::string& resolved, const LockRefusal& refusal)
{
    std::vector<PortHolding> holding = LockHolding(device, refusal);
    // Only a held lock is worth the search: one that could not be made says nothing of openers.
    if (refusal.code == EBUSY)
        holding = WithOthers(std::move(holding), InUseHolding(device, OtherHoldersOf(resolved)));
    return WithHolding(MakeLinkError(LinkStep::Open, refusal.code), std::move(holding));
}

LinkError DeviceRefused(const std::string& device, const std::string& resolved, int code, const SystemFailure& system)
{
    if (code == EBUSY)
        return BusyError(device, OtherHoldersOf(resolved), system);
    return MakeLinkError(LinkStep::Open, code, system);
}

LinkError BusyError(const std::string& device, const std::vector<PortHolder>& holders, const SystemFailure& system)
{
    return WithHolding(MakeLinkError(LinkStep::Open, EBUSY, system), InUseHolding(device, holders));
}

} // namespace camlink
