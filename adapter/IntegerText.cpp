// SPDX-License-Identifier: MIT
#include "adapter/IntegerText.h"

namespace adapter {
namespace {

// Reads a signed 32-bit integer from text, in decimal or hex. IntegerOfText drops leading spaces,
// and a hex prefix then decides which parser gets the rest. Both parsers rely on ReadDigits, which
// works in 64 bits under a limit from the caller, so range errors and stray characters come back
// alike as no value.
constexpr std::uint64_t kMaxHexValue = 0xFFFFFFFFu;
constexpr std::uint64_t kMaxPositive = 2147483647u;
// One more than the positive limit, because two's complement reaches one further below zero.
constexpr std::uint64_t kMaxNegative = 2147483648u;

std::optional<int> DigitValue(char c, int base)
{
    int value = -1;
    if (c >= '0' && c <= '9')
        value = c - '0';
    else if (c >= 'a' && c <= 'f')
        value = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        value = c - 'A' + 10;
    // Letters get values from 10 up, so this one test also rejects them in base 10.
    if (value < 0 || value >= base)
        return std::nullopt;
    return value;
}

// Every character must be a digit. Gives up as soon as the value passes limit, so a
// long run of digits cannot overflow, while leading zeros are still accepted.
std::optional<std::uint64_t> ReadDigits(std::string_view digits, int base, std::uint64_t limit)
{
    // Rejects texts that are only a prefix or a sign, such as "$" or "-", and blank ones.
    if (digits.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : digits) {
        const std::optional<int> digit = DigitValue(c, base);
        if (!digit)
            return std::nullopt;
        // The value is at most the limit here, so one more step, at most times 16 plus 15, fits in
        // 64 bits.
        value = value * std::uint64_t(base) + std::uint64_t(*digit);
        if (value > limit)
            return std::nullopt;
    }
    return value;
}

std::size_t HexPrefixLength(std::string_view text)
{
    if (text.starts_with('$') || text.starts_with('x') || text.starts_with('X'))
        return 1;
    if (text.starts_with("0x") || text.starts_with("0X"))
        return 2;
    return 0;
}

std::optional<std::int32_t> ParseHex(std::string_view digits)
{
    const std::optional<std::uint64_t> value = ReadDigits(digits, 16, kMaxHexValue);
    if (!value)
        return std::nullopt;
    // Keeps the bit pattern: FFFFFFFF becomes -1 and 80000000 becomes -2147483648.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(*value));
}

std::optional<std::int32_t> ParseDecimal(std::string_view text)
{
    const bool negative = text.starts_with('-');
    // One sign is removed at most; in "+-5" the second reaches ReadDigits and fails as no digit.
    if (negative || text.starts_with('+'))
        text.remove_prefix(1);
    const std::optional<std::uint64_t> value = ReadDigits(text, 10, negative ? kMaxNegative : kMaxPositive);
    if (!value)
        return std::nullopt;
    // Negated in 64 bits, since 2147483648 has no positive 32-bit form.
    const auto magnitude = static_cast<std::int64_t>(*value);
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

} // namespace

std::optional<std::int32_t> IntegerOfText(std::string_view text)
{
    while (text.starts_with(' '))
        text.remove_prefix(1);
    if (const std::size_t prefix = HexPrefixLength(text))
        return ParseHex(text.substr(prefix));
    return ParseDecimal(text);
}

std::string NotAnIntegerMessage(std::string_view text)
{
    return "'" + std::string(text) + "' is not a valid integer value";
}

} // namespace adapter
