// SPDX-License-Identifier: MIT
#include "platform/DevicePaths.h"

// Without symbolic links to follow, a path names its device as it stands.
std::string ResolvedPath(const std::string& path)
{
    return path;
}

// Access to a port is not given through groups there.
std::string GroupGrantingAccess(const std::string&)
{
    return {};
}
