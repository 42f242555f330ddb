// SPDX-License-Identifier: MIT
#include "platform/SerialLocks.h"

#include <cerrno>

// Without the lock folders of Unix serial programs, a refused lock is a busy port.
LockRefusal ExplainLockRefusal(const QByteArray&)
{
    return {EBUSY, {}, false, {}};
}
