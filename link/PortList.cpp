// SPDX-License-Identifier: MIT
#include "link/PortList.h"

namespace camlink {

std::string PortMappingLine(const ComPortEntry& port)
{
    if (port.device.empty())
        return port.name + "  (no device)";
    // Where the name is the device, it is said once.
    std::string line = port.device == port.name ? port.name : port.name + "  " + port.device;
    const std::string details = port.listed ? SerialPortDetails(*port.listed) : std::string();
    if (!details.empty())
        line += "  " + details;
    return line;
}

std::string PortMappingText()
{
    std::string text;
    for (const ComPortEntry& port : ListedComPorts())
        text += PortMappingLine(port) + '\n';
    return text;
}

} // namespace camlink
