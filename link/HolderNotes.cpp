// SPDX-License-Identifier: MIT
#include "link/HolderNotes.h"

#include <cerrno>

namespace camlink {

namespace {

// Turns what is known about a device's holders into PortHolding records first and into English
// second. The open holders or a lock refusal become records, and one function words each record,
// choosing its sentence by the lock file and the pid. The plural note functions go through the
// same records, so the data and the text can't disagree.
std::string ProcessText(const PortHolder& holder)
{
    std::string text = "process " + std::to_string(holder.pid);
    if (!holder.command.empty())
        text += " (" + holder.command + ")";
    return text;
}

} // namespace

std::string HolderNote(const PortHolding& holding)
{
    const PortHolder holder{holding.pid, holding.program};
    // InUseHolding leaves the lock file empty, and that alone marks a device as open elsewhere and
    // not locked.
    if (holding.lockFile.empty())
        return InUseNote(holding.device, holder);
    // Pid 0 is LockHolding's mark for a holder it doesn't know, so no process is named.
    if (holding.pid == 0)
        return holding.device + " is locked, lock file " + holding.lockFile;
    return holding.device + " is locked by " + ProcessText(holder) + ", lock file " + holding.lockFile;
}

std::vector<std::string> HolderNotes(const std::vector<PortHolding>& holding)
{
    std::vector<std::string> notes;
    for (const PortHolding& one : holding)
        notes.push_back(HolderNote(one));
    return notes;
}

std::vector<PortHolding> InUseHolding(const std::string& device, const std::vector<PortHolder>& holders)
{
    std::vector<PortHolding> holding;
    for (const PortHolder& holder : holders)
        holding.push_back({device, holder.pid, holder.command, {}});
    return holding;
}

std::vector<PortHolding> LockHolding(const std::string& device, const LockRefusal& refusal)
{
    if (refusal.holderKnown)
        return {{device, refusal.holder.pid, refusal.holder.command, refusal.lockPath}};
    // Tested after the known holder: EBUSY still means a held lock, worth a record with its file.
    // Other codes give no record, hence no note.
    if (refusal.code == EBUSY)
        return {{device, 0, {}, refusal.lockPath}};
    return {};
}

std::string InUseNote(const std::string& device, const PortHolder& holder)
{
    return device + " is in use by " + ProcessText(holder);
}

std::vector<std::string> InUseNotes(const std::string& device, const std::vector<PortHolder>& holders)
{
    return HolderNotes(InUseHolding(device, holders));
}

std::vector<std::string> LockNotes(const std::string& device, const LockRefusal& refusal)
{
    return HolderNotes(LockHolding(device, refusal));
}

} // namespace camlink
