// SPDX-License-Identifier: MIT
#include "platform/SerialLocks.h"

// Where serial programs share no lock folder, the system's own exclusive open is the lock.
LockRefusal TakeSerialLock(const std::string&)
{
    return {};
}

void ReleaseSerialLock(const std::string&) {}
