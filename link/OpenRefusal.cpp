// SPDX-License-Identifier: MIT
#include "link/OpenRefusal.h"

#include "link/HolderNotes.h"
#include "platform/DeviceProbe.h"
#include "platform/SerialErrors.h"
#include "platform/SerialLocks.h"

#include <QFile>

#include <cerrno>

OpenRefusal ExplainOpenRefusal(QSerialPort::SerialPortError kind, const QByteArray& resolved, const QString& location,
                               const QString& device)
{
    if (kind == QSerialPort::PermissionError) {
        const LockRefusal refusal = ExplainLockRefusal(QFile::encodeName(location));
        if (refusal.code != 0)
            return {MakeLinkError(LinkStep::Open, refusal.code, LockNotes(device, refusal)), false};
    }
    const int code = DeviceOpenRefusal(resolved);
    if (code == EBUSY)
        return {BusyError(device, OtherHoldersOf(resolved)), false};
    if (code != 0)
        return {MakeLinkError(LinkStep::Open, code), false};
    return {MakeLinkError(LinkStep::Open, ErrorCodeOfSerialError(kind)), kind == QSerialPort::PermissionError};
}

LinkError BusyError(const QString& device, const std::vector<PortHolder>& holders)
{
    return MakeLinkError(LinkStep::Open, EBUSY, InUseNotes(device, holders));
}
