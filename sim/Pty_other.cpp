// SPDX-License-Identifier: MIT
#include "sim/Pty.h"

#include <cstdlib>
#include <mutex>

bool SlavePathOf(int masterFd, std::string& path)
{
    // ptsname's answer lives in one buffer for the whole process.
    static std::mutex buffer;
    const std::lock_guard lock(buffer);
    const char* name = ptsname(masterFd);
    if (name == nullptr)
        return false;
    path = name;
    return true;
}

// Only the standard rates are seen here, through the termios speed codes.
int CustomOutputSpeed(int)
{
    return 0;
}
