// SPDX-License-Identifier: MIT
#include "platform/DeviceProbe.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

// Makes a trial open and hands back its errno.
int DeviceOpenRefusal(const QByteArray& path)
{
    // Without O_NONBLOCK, opening a serial port may wait for its carrier.
    const int fd = open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd == -1)
        return errno;
    close(fd);
    return 0;
}
