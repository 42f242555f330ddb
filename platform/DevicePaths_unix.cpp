// SPDX-License-Identifier: MIT
#include "platform/DevicePaths.h"

#include <climits>
#include <cstdlib>

std::string ResolvedPath(const std::string& path)
{
    char resolved[PATH_MAX];
    if (!path.empty() && realpath(path.c_str(), resolved) != nullptr)
        return resolved;
    return path;
}
