// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The line a port runs with: speed, data bits, parity, stop bits. The program always
// asks for one stop bit; the other values are there because a port reports them.

// Codes as the line-settings record of the window carries them.
enum class LineParity : std::uint8_t { None = 0, Odd = 1, Even = 2, Mark = 3, Space = 4 };
enum class LineStopBits : std::uint8_t { One = 0, OneAndHalf = 1, Two = 2 };

struct LineSettings {
    std::int32_t speed = 115200; // bits per second
    int dataBits = 8;            // 5 to 8
    LineParity parity = LineParity::None;
    LineStopBits stopBits = LineStopBits::One;
};

// Whether a driver can take the settings: a speed above 0, 5 to 8 data bits, a known
// parity and stop-bits code.
bool IsValidLine(const LineSettings& line);

// The parity a text names: "None", "Odd" or "Even", compared as a whole; empty for any
// other text. The window compares case-sensitively; the client and scripts take any case.
enum class NameCase { Exact, Any };
std::optional<LineParity> ParityNamed(std::string_view text, NameCase nameCase = NameCase::Exact);

// "None", "Odd", "Even", "Mark" or "Space".
std::string ParityName(LineParity parity);

// Bits on the line per byte: start bit, data bits, parity bit if any, stop bits.
double BitsPerByte(const LineSettings& line);
