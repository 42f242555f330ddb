// SPDX-License-Identifier: MIT
#pragma once

#include "link/LinkError.h"
#include "platform/PortHolders.h"
#include "platform/SerialLocks.h"

#include <string>
#include <vector>

namespace camlink {

// The notes that name whoever keeps a device from us, so that the user can find them:
// "/dev/ttyUSB0 is in use by process 4242 (cat)",
// "/dev/ttyUSB0 is locked by process 4242 (minicom), lock file /var/lock/LCK..ttyUSB0".
// A process whose name could not be read (it may have ended meanwhile) goes without one.

// The note on one holder, as data (LinkError::holding).
std::string HolderNote(const PortHolding& holding);
std::vector<std::string> HolderNotes(const std::vector<PortHolding>& holding);
// Who holds `device`, as data: whoever has it open, or the lock's holder.
std::vector<PortHolding> InUseHolding(const std::string& device, const std::vector<PortHolder>& holders);
std::vector<PortHolding> LockHolding(const std::string& device, const LockRefusal& refusal);

std::string InUseNote(const std::string& device, const PortHolder& holder);
std::vector<std::string> InUseNotes(const std::string& device, const std::vector<PortHolder>& holders);
// Empty when the lock's holder is not known and the refusal is not for a held lock.
std::vector<std::string> LockNotes(const std::string& device, const LockRefusal& refusal);

} // namespace camlink
