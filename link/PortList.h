// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// Which device stands behind "COM1" to "COM4", one line each ("COM1  /dev/ttyUSB0",
// "COM2  (no device)"), as both programs print it on their command line.
QString PortMappingText();
