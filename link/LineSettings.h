// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace camlink {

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

// The field of the settings a check found at fault.
enum class LineField : std::uint8_t { None, Speed, DataBits, Parity, StopBits };

// What the check says of a line: nothing, or the first field a driver cannot take and an
// English line on its value, for a face to put after its own name for the field
// ("--data-bits: 9 is not 5, 6, 7 or 8").
struct LineProblem {
    LineField field = LineField::None;
    std::string message; // "0 is no line speed", "9 is not 5, 6, 7 or 8" ...
    explicit operator bool() const { return field != LineField::None; }
};

// The one check of a line, for every face: a speed above 0, 5 to 8 data bits, a known
// parity and stop-bits code, looked at in that order.
LineProblem CheckLine(const LineSettings& line);
bool IsValidLine(const LineSettings& line);

// What the check says of `value` (as a face shows it) in `field`; empty for None. A face
// whose value did not even fit the settings (a huge number) says it with this.
std::string LineProblemText(LineField field, std::string_view value);
// The field as a program's key: "speed", "data_bits", "parity", "stop_bits"; empty for None.
const char* LineFieldKey(LineField field);
// The field in a person's words: "speed", "data bits", "parity", "stop bits".
const char* LineFieldName(LineField field);
// "data bits: 9 is not 5, 6, 7 or 8": the problem with its field named.
std::string LineProblemLine(const LineProblem& problem);

// The parity a text names: "None", "Odd" or "Even", compared as a whole; empty for any
// other text. The window compares case-sensitively; the client and scripts take any case.
enum class NameCase { Exact, Any };
std::optional<LineParity> ParityNamed(std::string_view text, NameCase nameCase = NameCase::Exact);

// "None", "Odd", "Even", "Mark" or "Space".
std::string ParityName(LineParity parity);

// Bits on the line per byte: start bit, data bits, parity bit if any, stop bits.
double BitsPerByte(const LineSettings& line);

} // namespace camlink
