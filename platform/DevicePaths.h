// SPDX-License-Identifier: MIT
#pragma once

#include <string>

// The path with every symbolic link and "." or ".." resolved, as the system gives it;
// the path itself if it cannot be resolved (it does not exist, for one). Paths are bytes.
std::string ResolvedPath(const std::string& path);
