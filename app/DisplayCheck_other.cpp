// SPDX-License-Identifier: MIT
#include "app/DisplayCheck.h"

// The desktop is the system's own here: there is no display server to be missing.
QString MissingDisplayText(const QStringList&)
{
    return {};
}
