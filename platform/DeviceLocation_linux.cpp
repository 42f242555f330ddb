// SPDX-License-Identifier: MIT
#include "platform/DeviceLocation.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

// Keeps the plain text when it survives the round trip to bytes; otherwise holds a descriptor open
// until destruction.
DeviceLocation::DeviceLocation(const QByteArray& device)
{
    if (QFile::encodeName(QFile::decodeName(device)) == device) {
        location_ = QFile::decodeName(device);
        return;
    }
    // O_PATH does not open the device itself, so its driver is not involved.
    fd_ = open(device.constData(), O_PATH | O_CLOEXEC);
    if (fd_ != -1)
        location_ = QStringLiteral("/proc/self/fd/%1").arg(fd_);
    else
        error_ = errno;
}

DeviceLocation::~DeviceLocation()
{
    if (fd_ != -1)
        close(fd_);
}
