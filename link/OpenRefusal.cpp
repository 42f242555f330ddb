// SPDX-License-Identifier: MIT
#include "link/OpenRefusal.h"

#include "link/HolderNotes.h"

#include <cerrno>

LinkError LockRefused(const std::string& device, const LockRefusal& refusal)
{
    return MakeLinkError(LinkStep::Open, refusal.code, LockNotes(device, refusal));
}

LinkError DeviceRefused(const std::string& device, const std::string& resolved, int code)
{
    if (code == EBUSY)
        return BusyError(device, OtherHoldersOf(resolved));
    return MakeLinkError(LinkStep::Open, code);
}

LinkError BusyError(const std::string& device, const std::vector<PortHolder>& holders)
{
    return MakeLinkError(LinkStep::Open, EBUSY, InUseNotes(device, holders));
}
