// SPDX-License-Identifier: MIT
#pragma once

// A line's settings in the device's own terms and back: the link speaks LineSettings,
// the platform's serial device speaks serial::Framing.

#include "link/LineSettings.h"
#include "platform/SerialDevice.h"

namespace camlink {

serial::Framing FramingOf(const LineSettings& line);

// What the device reports, as the link speaks of it: one or two stop bits.
LineSettings LineOf(const serial::Framing& framing);

} // namespace camlink
