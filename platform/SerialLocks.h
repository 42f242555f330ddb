// SPDX-License-Identifier: MIT
#pragma once

#include "platform/PortHolders.h"

#include <QByteArray>

// Qt Serial Port guards every device with a lock file in the system's lock folder, the
// way other serial programs do. When it refuses an open over that lock file it gives one
// message for every cause; this finds the real one.

struct LockRefusal {
    // The error to report: EBUSY when another process holds the lock, otherwise the
    // reason the lock file could not be made (ENAMETOOLONG, EROFS, EACCES ...); 0 when
    // the lock could be taken now (it was released meanwhile).
    int code = 0;
    QByteArray lockPath;
    bool holderKnown = false;
    PortHolder holder;
};

// Why the lock file for the device at `location` (the path Qt opens) was refused.
LockRefusal ExplainLockRefusal(const QByteArray& location);
