// SPDX-License-Identifier: MIT
#include "platform/SerialErrors.h"

#include <cerrno>

// Turns the kind of failure Qt reports into an errno value, 0 for no error; kinds without a case
// of their own, ReadError and ResourceError among them, end in the default as EIO.
int ErrorCodeOfSerialError(QSerialPort::SerialPortError error)
{
    switch (error) {
    case QSerialPort::NoError:
        return 0;
    case QSerialPort::DeviceNotFoundError:
        return ENOENT;
    case QSerialPort::PermissionError:
        return EACCES;
    case QSerialPort::OpenError:
        return EBUSY;
    case QSerialPort::UnsupportedOperationError:
        return EINVAL;
    case QSerialPort::NotOpenError:
        return EBADF;
    case QSerialPort::TimeoutError:
        return ETIMEDOUT;
    default:
        return EIO;
    }
}
