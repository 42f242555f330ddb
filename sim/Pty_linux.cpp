// SPDX-License-Identifier: MIT
#include "sim/Pty.h"

// <asm/termbits.h> and <termios.h> cannot meet in one translation unit: this file takes
// the first, Pty.cpp the second.
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cstdlib>

bool SlavePathOf(int masterFd, std::string& path)
{
    char buffer[128];
    if (ptsname_r(masterFd, buffer, sizeof buffer) != 0)
        return false;
    path = buffer;
    return true;
}

// On a pty master the termios ioctls act on the slave's settings, so this is the speed
// the program set on its end, custom rates (BOTHER) included.
int CustomOutputSpeed(int masterFd)
{
    struct termios2 settings {};
    if (ioctl(masterFd, TCGETS2, &settings) != 0)
        return 0;
    return static_cast<int>(settings.c_ospeed);
}
