// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>

// Why the system refuses to open the device at `path` for reading and writing, as the
// error code of that very open (ENOENT, EACCES, EBUSY, EIO ...); 0 when it opens now.
// The device is closed again at once. For an open that Qt refused by kind only: the link
// asks the system itself. Where there is no such call, 0.
int DeviceOpenRefusal(const QByteArray& path);
