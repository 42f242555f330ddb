// SPDX-License-Identifier: MIT
#include "platform/DevicePaths.h"

#include <climits>
#include <cstdlib>

QByteArray ResolvedPath(const QByteArray& path)
{
    char resolved[PATH_MAX];
    if (!path.isEmpty() && realpath(path.constData(), resolved) != nullptr)
        return QByteArray(resolved);
    return path;
}
