// SPDX-License-Identifier: MIT
#include "link/HolderNotes.h"

#include "platform/DevicePaths.h"

#include <cerrno>

namespace {

QString ProcessText(const PortHolder& holder)
{
    QString text = QStringLiteral("process %1").arg(holder.pid);
    if (!holder.command.empty())
        text += QStringLiteral(" (%1)").arg(FromLocalBytes(QByteArray::fromStdString(holder.command)));
    return text;
}

} // namespace

QString InUseNote(const QString& device, const PortHolder& holder)
{
    return device + QStringLiteral(" is in use by ") + ProcessText(holder);
}

QStringList InUseNotes(const QString& device, const std::vector<PortHolder>& holders)
{
    QStringList notes;
    for (const PortHolder& holder : holders)
        notes << InUseNote(device, holder);
    return notes;
}

QStringList LockNotes(const QString& device, const LockRefusal& refusal)
{
    const QString lockFile = FromLocalBytes(QByteArray::fromStdString(refusal.lockPath));
    if (refusal.holderKnown)
        return {device + QStringLiteral(" is locked by ") + ProcessText(refusal.holder) +
                QStringLiteral(", lock file ") + lockFile};
    if (refusal.code == EBUSY)
        return {device + QStringLiteral(" is locked, lock file ") + lockFile};
    return {};
}
