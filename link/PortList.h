// SPDX-License-Identifier: MIT
#pragma once

#include "platform/ComPorts.h"

#include <string>

namespace camlink {

// One COM name's line: its device and, where the system tells, what the device is
// ("COM1  /dev/ttyUSB0  FT232R USB UART (USB 0403:6001, serial A1B2C3)"), or
// "COM3  (no device)". Device paths keep their bytes.
std::string PortMappingLine(const ComPortEntry& port);

// Which device stands behind "COM1" to "COM4", a line each, as both programs print it on
// their command line; where the system names its ports itself, each port it has. Empty
// when it has none.
std::string PortMappingText();

} // namespace camlink
