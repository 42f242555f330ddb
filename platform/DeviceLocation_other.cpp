// SPDX-License-Identifier: MIT
#include "platform/DeviceLocation.h"

#include <QFile>

#include <cerrno>

// Accepts a path only if decoding and encoding it again gives the same bytes; holds no descriptor.
DeviceLocation::DeviceLocation(const QByteArray& device)
{
    if (QFile::encodeName(QFile::decodeName(device)) == device)
        location_ = QFile::decodeName(device);
    else
        error_ = ENOENT;
}

DeviceLocation::~DeviceLocation() = default;
