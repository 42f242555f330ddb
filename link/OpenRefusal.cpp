// SPDX-License-Identifier: MIT
#include "link/OpenRefusal.h"

#include "link/HolderNotes.h"

#include <cerrno>

LinkError LockRefused(const std::string& device, const LockRefusal& refusal)
{
    return MakeLinkError(LinkStep::Open, refusal.code, LockNotes(device, refusal));
}

LinkError DeviceRefused(const std::string& device, const std::string& resolved, int code, const SystemFailure& system)
{
    if (code == EBUSY)
        return BusyError(device, OtherHoldersOf(resolved), system);
    return MakeLinkError(LinkStep::Open, code, system);
}

LinkError BusyError(const std::string& device, const std::vector<PortHolder>& holders, const SystemFailure& system)
{
    return MakeLinkError(LinkStep::Open, EBUSY, system, InUseNotes(device, holders));
}
