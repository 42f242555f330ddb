// SPDX-License-Identifier: MIT
#include "platform/StrToInt.h"

#include "platform/Exception.h"

#include <optional>

namespace {

constexpr std::uint64_t kMaxHexValue = 0xFFFFFFFFu;
constexpr std::uint64_t kMaxPositive = 2147483647u;
// One more than kMaxPositive, because "-2147483648" fits 32 bits while "2147483648" does not.
constexpr std::uint64_t kMaxNegative = 2147483648u;

// Only ASCII digits count; QChar::isDigit() would also accept other scripts' digits.
std::optional<int> DigitValue(QChar c, int base)
{
    const char16_t u = c.unicode();
    int value = -1;
    if (u >= u'0' && u <= u'9')
        value = u - u'0';
    else if (u >= u'a' && u <= u'f')
        value = u - u'a' + 10;
    else if (u >= u'A' && u <= u'F')
        value = u - u'A' + 10;
    // Letters have values from 10 up, so this test alone refuses them in base 10: 'a' is 10, valid
    // in base 16 only.
    if (value < 0 || value >= base)
        return std::nullopt;
    return value;
}

// Every character must be a digit. Gives up as soon as the value passes limit, so a
// long run of digits cannot overflow, while leading zeros are still accepted.
std::optional<std::uint64_t> ReadDigits(QStringView digits, int base, std::uint64_t limit)
{
    // Refuses a bare sign or prefix: "-" and "$" both arrive here with nothing left.
    if (digits.isEmpty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (const QChar c : digits) {
        const std::optional<int> digit = DigitValue(c, base);
        if (!digit)
            return std::nullopt;
        // Cannot wrap: value is at most limit here, so even 0xFFFFFFFF * 16 + 15 fits easily in 64
        // bits.
        value = value * base + *digit;
        if (value > limit)
            return std::nullopt;
    }
    return value;
}

// Returns 0 when there is no prefix, which ParseInteger takes as decimal. A sign is not looked
// past, so "-$10" goes to ParseDecimal and is refused at the '$'.
qsizetype HexPrefixLength(QStringView text)
{
    if (text.startsWith(u'$') || text.startsWith(u'x') || text.startsWith(u'X'))
        return 1;
    if (text.startsWith(u"0x") || text.startsWith(u"0X"))
        return 2;
    return 0;
}

std::optional<std::int32_t> ParseHex(QStringView digits)
{
    const std::optional<std::uint64_t> value = ReadDigits(digits, 16, kMaxHexValue);
    if (!value)
        return std::nullopt;
    // Eight hex digits cover the whole 32-bit pattern, so the top bit becomes the sign:
    // "$FFFFFFFF" gives -1 and "$7FFFFFFF" gives 2147483647.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(*value));
}

std::optional<std::int32_t> ParseDecimal(QStringView text)
{
    const bool negative = text.startsWith(u'-');
    if (negative || text.startsWith(u'+'))
        text = text.mid(1);
    const std::optional<std::uint64_t> value = ReadDigits(text, 10, negative ? kMaxNegative : kMaxPositive);
    if (!value)
        return std::nullopt;
    // Negated in 64 bits, since 2147483648 has no positive 32-bit form; only the signed result is
    // narrowed.
    const auto magnitude = static_cast<std::int64_t>(*value);
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

std::optional<std::int32_t> ParseInteger(QStringView text)
{
    // Only leading spaces are skipped; a trailing space or a tab reaches DigitValue and makes the
    // text invalid.
    while (text.startsWith(u' '))
        text = text.mid(1);
    if (const qsizetype prefix = HexPrefixLength(text))
        return ParseHex(text.mid(prefix));
    return ParseDecimal(text);
}

} // namespace

std::int32_t StrToInt(const QString& text)
{
    if (const std::optional<std::int32_t> value = ParseInteger(text))
        return *value;
    throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
}

QString IntToStr(std::int64_t value)
{
    return QString::number(value);
}
