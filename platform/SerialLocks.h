// SPDX-License-Identifier: MIT
#pragma once

#include "platform/PortHolders.h"

#include <string>

// Serial programs guard a device with a lock file in a shared lock folder
// ("/var/lock/LCK..ttyUSB0", the holder's process id on its first line). The link takes
// one for every device it opens, and respects those of others.

struct LockRefusal {
    // 0 when the lock is ours (lockPath names it); EBUSY when another live process holds
    // it; otherwise why the lock file could not be made (ENAMETOOLONG, EROFS, EACCES ...).
    int code = 0;
    std::string lockPath;
    bool holderKnown = false;
    PortHolder holder;
};

// Takes the lock for the device at `device` (its path with links resolved, so that every
// name of one device takes one lock). A lock whose holder has ended is taken over.
LockRefusal TakeSerialLock(const std::string& device);
// Gives a lock taken by TakeSerialLock back; an empty path is no lock.
void ReleaseSerialLock(const std::string& lockPath);
