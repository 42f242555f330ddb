// SPDX-License-Identifier: MIT
#include "platform/DevicePaths.h"

#include <climits>
#include <cstdlib>
#include <grp.h>
#include <sys/stat.h>
#include <vector>

// Asks the file system about a path: where its links lead, and which group its mode bits favour.
std::string ResolvedPath(const std::string& path)
{
    char resolved[PATH_MAX];
    if (!path.empty() && realpath(path.c_str(), resolved) != nullptr)
        return resolved;
    return path;
}

std::string GroupGrantingAccess(const std::string& path)
{
    struct stat status = {};
    if (path.empty() || stat(path.c_str(), &status) != 0)
        return {};
    // Both bits are needed: mode 0660 passes, 0640 gives an empty name.
    if ((status.st_mode & (S_IRGRP | S_IWGRP)) != (S_IRGRP | S_IWGRP))
        return {};
    std::vector<char> buffer(16384);
    struct group entry = {};
    struct group* found = nullptr;
    // When the lookup fails or finds no entry, the group's number is returned as text.
    if (getgrgid_r(status.st_gid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return std::to_string(status.st_gid);
    return found->gr_name;
}
