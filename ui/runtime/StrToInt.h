// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <cstdint>

// Reads a signed 32-bit integer by the integer rules (adapter/IntegerText.h): leading
// blanks, then either decimal digits with an optional sign, or hex digits after "$",
// "x", "X", "0x" or "0X" (no sign; the 32 bits are taken in two's complement). Nothing
// may follow the number.
// Throws EConvertError when the text is not such a number.
std::int32_t StrToInt(const QString& text);

// Plain decimal, "-" for negatives, no digit grouping.
QString IntToStr(std::int64_t value);
