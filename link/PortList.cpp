// SPDX-License-Identifier: MIT
#include "link/PortList.h"

#include "platform/ComPorts.h"

QString PortMappingText()
{
    QString text;
    for (int n = 1; n <= kComPortCount; ++n) {
        const QString device = ComDevice(QStringLiteral("COM%1").arg(n));
        text += QStringLiteral("COM%1  %2\n").arg(n).arg(device.isEmpty() ? QStringLiteral("(no device)") : device);
    }
    return text;
}
