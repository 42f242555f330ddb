// SPDX-License-Identifier: MIT
#include "platform/SerialSpeed.h"

// <asm/termbits.h> and <termios.h> cannot meet in one translation unit: this file takes
// the first, SerialDevice_unix.cpp the second. termios2 takes any rate (BOTHER), and the
// kernel takes flags it cannot honour (parity on a pseudo-terminal) without a word, as a
// driver does with its own defaults; the C library's call would report them as refused.
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>

namespace serial {

int ApplyLine(int fd, unsigned inputFlags, unsigned controlFlags, int bitsPerSecond)
{
    if (bitsPerSecond <= 0)
        return EINVAL;
    struct termios2 settings {};
    if (ioctl(fd, TCGETS2, &settings) != 0)
        return errno;
    const tcflag_t speedBits = CBAUD | (CBAUD << IBSHIFT);
    settings.c_iflag = inputFlags;
    settings.c_cflag = (controlFlags & ~speedBits) | BOTHER | (BOTHER << IBSHIFT);
    settings.c_ispeed = static_cast<speed_t>(bitsPerSecond);
    settings.c_ospeed = static_cast<speed_t>(bitsPerSecond);
    if (ioctl(fd, TCSETS2, &settings) != 0)
        return errno;
    return 0;
}

int ReadSpeed(int fd, int& bitsPerSecond)
{
    struct termios2 settings {};
    if (ioctl(fd, TCGETS2, &settings) != 0)
        return errno;
    bitsPerSecond = static_cast<int>(settings.c_ospeed);
    return 0;
}

} // namespace serial
