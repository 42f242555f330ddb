// SPDX-License-Identifier: MIT
#include "link/PortList.h"

std::string PortMappingLine(const ComPortEntry& port)
{
    if (port.device.empty())
        return port.name + "  (no device)";
    std::string line = port.name + "  " + port.device;
    const std::string details = port.listed ? SerialPortDetails(*port.listed) : std::string();
    if (!details.empty())
        line += "  " + details;
    return line;
}

std::string PortMappingText()
{
    std::string text;
    for (const ComPortEntry& port : CurrentComPorts())
        text += PortMappingLine(port) + '\n';
    return text;
}
