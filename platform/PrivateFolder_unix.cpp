// SPDX-License-Identifier: MIT
#include "platform/PrivateFolder.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A real folder (not a link), ours, that nobody else may write into.
bool IsPrivateFolder(const std::string& path)
{
    struct stat info {};
    // lstat examines a link itself, where stat would follow it and accept one that leads to a
    // folder of ours. Mode 0755 passes, 0775 fails.
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid() &&
           (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::string TemporaryFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}

} // namespace

std::string PrivateRuntimeFolder()
{
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime && IsPrivateFolder(runtime))
        return runtime;
    // With TMPDIR unset or empty, user 1000 gets /tmp/skarvelo-1000.
    const std::string own = TemporaryFolder() + "/skarvelo-" + std::to_string(getuid());
    if (mkdir(own.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    // A name that already existed gets this far too, and may be a file, a link or another user's
    // folder, so it must pass the same check.
    return IsPrivateFolder(own) ? own : std::string();
}
