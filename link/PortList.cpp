// SPDX-License-Identifier: MIT
#include "link/PortList.h"

#include "platform/DevicePaths.h"

QString PortMappingLine(const ComPortEntry& port)
{
    if (port.device.isEmpty())
        return port.name + QStringLiteral("  (no device)");
    QString line = port.name + QStringLiteral("  ") + port.device;
    const std::string details = port.listed ? SerialPortDetails(*port.listed) : std::string();
    if (!details.empty())
        line += QStringLiteral("  ") + FromLocalBytes(QByteArray::fromStdString(details));
    return line;
}

QString PortMappingText()
{
    QString text;
    for (const ComPortEntry& port : CurrentComPorts())
        text += PortMappingLine(port) + '\n';
    return text;
}
