// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

// Qt names devices in text and hands that text to the system as UTF-8. A device whose
// path is no valid UTF-8 is reached through a name of our own instead, kept while this
// object lives: on Linux a descriptor that only names the device, seen as
// /proc/self/fd/N. Elsewhere such a path cannot be opened (ENOENT).
class DeviceLocation {
public:
    explicit DeviceLocation(const QByteArray& device);
    ~DeviceLocation();
    DeviceLocation(const DeviceLocation&) = delete;
    DeviceLocation& operator=(const DeviceLocation&) = delete;

    // The text to give Qt; empty when error() is set.
    const QString& location() const { return location_; }
    // Why the device cannot be named (an errno value), or 0.
    int error() const { return error_; }

private:
    QString location_;
    int fd_ = -1;
    int error_ = 0;
};
