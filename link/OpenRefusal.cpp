// SPDX-License-Identifier: MIT
#include "link/OpenRefusal.h"

#include "link/HolderNotes.h"

#include <cerrno>

LinkError LockRefused(const QString& device, const LockRefusal& refusal)
{
    return MakeLinkError(LinkStep::Open, refusal.code, LockNotes(device, refusal));
}

LinkError DeviceRefused(const QString& device, const QByteArray& resolved, int code)
{
    if (code == EBUSY)
        return BusyError(device, OtherHoldersOf(resolved.toStdString()));
    return MakeLinkError(LinkStep::Open, code);
}

LinkError BusyError(const QString& device, const std::vector<PortHolder>& holders)
{
    return MakeLinkError(LinkStep::Open, EBUSY, InUseNotes(device, holders));
}
