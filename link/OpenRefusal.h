// SPDX-License-Identifier: MIT
#pragma once

#include "link/LinkError.h"
#include "platform/PortHolders.h"

#include <QByteArray>
#include <QSerialPort>
#include <QString>

#include <vector>

// Why an exclusive open of a serial device failed. Qt tells it by kind only, and one kind
// covers several causes (a held lock file, a lock folder that takes no file, a device the
// user may not open, a device another program holds). So the lock file and the device
// are examined with our own calls, in that order; the code comes from the call that
// fails there. What they cannot explain (the cause went away meanwhile) is worth one more
// try, and otherwise takes the code of its kind (platform/SerialErrors.h).

struct OpenRefusal {
    LinkError error;
    bool worthAnotherTry = false;
};

// `kind`: what Qt reported; `resolved`: the device's path with its links resolved;
// `location`: the name Qt was given; `device`: the device as the user named it, for the
// holder notes.
OpenRefusal ExplainOpenRefusal(QSerialPort::SerialPortError kind, const QByteArray& resolved, const QString& location,
                               const QString& device);

// EBUSY at open, naming the holders.
LinkError BusyError(const QString& device, const std::vector<PortHolder>& holders);
