// SPDX-License-Identifier: MIT
#pragma once

#include <QSerialPort>

// Qt Serial Port reports a failure by its kind only, and several system errors share a
// kind. Where the link has no error code of its own for a failure (it made the failing
// system call itself, or examined the cause with its own calls), this is the one place
// that gives the kind a code:
//
//   DeviceNotFoundError       ENOENT   no such device
//   PermissionError           EACCES   the device or its lock file may not be opened
//   OpenError                 EBUSY    this port object has a device open already
//   UnsupportedOperationError EINVAL   a setting the driver does not take
//   NotOpenError              EBADF    no device open
//   TimeoutError              ETIMEDOUT
//   ReadError, WriteError,
//   ResourceError, any other  EIO      the line failed or went away
int ErrorCodeOfSerialError(QSerialPort::SerialPortError error);
