// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The integer rules of register texts, shared by the window (which also reads the line's
// speed and data bits by them), the command-line client and the Python module: a signed
// 32-bit integer after any leading blanks (the space character only), either decimal
// digits with an optional sign, or hex digits after "$", "x", "X", "0x" or "0X" (no sign;
// the 32 bits are taken in two's complement, so eight F digits give -1). Nothing may
// follow the number. Texts are UTF-8; only ASCII digits count.
namespace adapter {

// The value, or nothing when the text is no such number.
std::optional<std::int32_t> IntegerOfText(std::string_view text);

// "'12a' is not a valid integer value": what every face says of such a text.
std::string NotAnIntegerMessage(std::string_view text);

} // namespace adapter
