// SPDX-License-Identifier: MIT
#pragma once

#include <string>

// The path with every symbolic link and "." or ".." resolved, as the system gives it;
// the path itself if it cannot be resolved (it does not exist, for one). Paths are bytes.
std::string ResolvedPath(const std::string& path);

// The group whose members may read and write the device at `path` (on most systems
// "dialout" for serial ports); empty when no group is given that right or the system
// has no such groups.
std::string GroupGrantingAccess(const std::string& path);
