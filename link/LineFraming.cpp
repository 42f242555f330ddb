// SPDX-License-Identifier: MIT
#include "link/LineFraming.h"

namespace camlink {

namespace {

// Translates line settings between the link's types and the serial device's, one value at a time
// and without checking them. Speed and data bits pass through unchanged, while parity and stop
// bits are mapped by name, so the two sides' enums need not share numbers.
serial::Parity DeviceParity(LineParity parity)
{
    switch (parity) {
    case LineParity::Odd:
        return serial::Parity::Odd;
    case LineParity::Even:
        return serial::Parity::Even;
    case LineParity::Mark:
        return serial::Parity::Mark;
    case LineParity::Space:
        return serial::Parity::Space;
    // None lands here, and so would a code outside the enum; Port::configure calls IsValidLine
    // before it converts, so such a code is refused first.
    default:
        return serial::Parity::None;
    }
}

LineParity ParityOf(serial::Parity parity)
{
    switch (parity) {
    case serial::Parity::Odd:
        return LineParity::Odd;
    case serial::Parity::Even:
        return LineParity::Even;
    case serial::Parity::Mark:
        return LineParity::Mark;
    case serial::Parity::Space:
        return LineParity::Space;
    default:
        return LineParity::None;
    }
}

} // namespace

serial::Framing FramingOf(const LineSettings& line)
{
    serial::StopBits stopBits = serial::StopBits::One;
    if (line.stopBits == LineStopBits::OneAndHalf)
        stopBits = serial::StopBits::OneAndHalf;
    else if (line.stopBits == LineStopBits::Two)
        stopBits = serial::StopBits::Two;
    return {line.speed, line.dataBits, DeviceParity(line.parity), stopBits};
}

LineSettings LineOf(const serial::Framing& framing)
{
    LineSettings line;
    line.speed = framing.speed;
    line.dataBits = framing.dataBits;
    line.parity = ParityOf(framing.parity);
    // One and a half stop bits come back as One, so a round trip through FramingOf and LineOf
    // doesn't preserve that value.
    line.stopBits = framing.stopBits == serial::StopBits::Two ? LineStopBits::Two : LineStopBits::One;
    return line;
}

} // namespace camlink
