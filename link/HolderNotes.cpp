// SPDX-License-Identifier: MIT
#include "link/HolderNotes.h"

#include <cerrno>

namespace {

std::string ProcessText(const PortHolder& holder)
{
    std::string text = "process " + std::to_string(holder.pid);
    if (!holder.command.empty())
        text += " (" + holder.command + ")";
    return text;
}

} // namespace

std::string InUseNote(const std::string& device, const PortHolder& holder)
{
    return device + " is in use by " + ProcessText(holder);
}

std::vector<std::string> InUseNotes(const std::string& device, const std::vector<PortHolder>& holders)
{
    std::vector<std::string> notes;
    for (const PortHolder& holder : holders)
        notes.push_back(InUseNote(device, holder));
    return notes;
}

std::vector<std::string> LockNotes(const std::string& device, const LockRefusal& refusal)
{
    if (refusal.holderKnown)
        return {device + " is locked by " + ProcessText(refusal.holder) + ", lock file " + refusal.lockPath};
    if (refusal.code == EBUSY)
        return {device + " is locked, lock file " + refusal.lockPath};
    return {};
}
