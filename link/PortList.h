#pragma once

#include <QString>

// Which device stands behind "COM1" to "COM4", one line each ("COM1  /dev/ttyUSB0"), as
// both programs print it.
QString PortMappingText();
