// SPDX-License-Identifier: MIT
#pragma once

#include "link/LinkError.h"
#include "platform/PortHolders.h"
#include "platform/SerialLocks.h"

#include <string>
#include <vector>

namespace camlink {

// Why a device could not be had, as the open's error. `device` is the device as the user
// named it, for the notes that name whoever holds it.

// A lock file another program holds (EBUSY, naming it and then whoever else has the device
// `resolved` open), or one that could not be made.
LinkError LockRefused(const std::string& device, const std::string& resolved, const LockRefusal& refusal);
// The system refused the device itself: `code` from its open, `system` in the system's
// own terms. A device someone opened exclusively is busy, and its holders are looked for.
LinkError DeviceRefused(const std::string& device, const std::string& resolved, int code, const SystemFailure& system);
// EBUSY at open, naming the holders; `system` when the system itself refused the port.
LinkError BusyError(const std::string& device, const std::vector<PortHolder>& holders,
                    const SystemFailure& system = {});

} // namespace camlink
