// SPDX-License-Identifier: MIT
#include "link/OpenRefusal.h"

#include "link/HolderNotes.h"

#include <cerrno>
#include <utility>

namespace {

LinkError WithHolding(LinkError error, std::vector<PortHolding> holding)
{
    error.holders = HolderNotes(holding);
    error.holding = std::move(holding);
    return error;
}

} // namespace

LinkError LockRefused(const std::string& device, const LockRefusal& refusal)
{
    return WithHolding(MakeLinkError(LinkStep::Open, refusal.code), LockHolding(device, refusal));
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
