// SPDX-License-Identifier: MIT
#include "adapter/FramePattern.h"

namespace adapter {
namespace {

// Checks a file name pattern and expands it for one frame number. Both jobs run through
// WalkPattern, so they cannot disagree about the syntax: the check passes callbacks that do
// nothing and keeps the fault, while the expansion passes callbacks that build the name and drops
// the fault. A pattern therefore has to pass the check before FrameFileName is called, since the
// walk stops at a bad conversion and the name would end there.
struct Conversion {
    bool zeroPadded = false;
    int width = 0;
};

bool IsAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Walks the pattern, handing literal bytes and the conversion to the callbacks in order.
// Returns the fault found, if any.
template <typename Literal, typename Number>
FramePatternFault WalkPattern(const std::string& pattern, Literal literal, Number number)
{
    int conversions = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            literal(pattern[i]);
            continue;
        }
        // Taken before any conversion is read, so "%%05d" gives the plain text "%05d" and counts
        // no number.
        if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
            literal('%');
            ++i;
            continue;
        }
        Conversion conversion;
        std::size_t j = i + 1;
        // Only the first zero is the padding flag; later ones belong to the width, so "%005d" also
        // means width 5.
        if (j < pattern.size() && pattern[j] == '0') {
            conversion.zeroPadded = true;
            ++j;
        }
        while (j < pattern.size() && IsAsciiDigit(pattern[j])) {
            conversion.width = conversion.width * 10 + (pattern[j] - '0');
            // Tested after each digit, so the width never gets past 209 and a long run of digits
            // cannot overflow it.
            if (conversion.width > kMaxFrameNumberWidth)
                return FramePatternFault::WidthTooLarge;
            ++j;
        }
        // Also catches a pattern that ends inside a conversion, such as "frame-%05".
        if (j >= pattern.size() || pattern[j] != 'd')
            return FramePatternFault::OtherConversion;
        ++conversions;
        number(conversion);
        i = j;
    }
    // The count is judged last, so a malformed conversion anywhere is reported ahead of a wrong
    // count.
    return conversions == 1 ? FramePatternFault::None : FramePatternFault::NotOneNumber;
}

} // namespace

FramePatternFault FramePatternFaultOf(const std::string& pattern)
{
    return WalkPattern(
        pattern, [](char) {}, [](const Conversion&) {});
}

std::string FramePatternProblem(const std::string& pattern)
{
    switch (FramePatternFaultOf(pattern)) {
    case FramePatternFault::None:
        break;
    case FramePatternFault::WidthTooLarge:
        return "the width in '" + pattern + "' is more than " + std::to_string(kMaxFrameNumberWidth);
    case FramePatternFault::OtherConversion:
        return "'" + pattern + "' may hold only %d, %5d or %05d and %% for a percent sign";
    case FramePatternFault::NotOneNumber:
        return "'" + pattern + "' needs exactly one %d (or %05d) for the frame number";
    }
    return {};
}

std::string FrameFileName(const std::string& pattern, int number)
{
    std::string name;
    WalkPattern(
        pattern, [&name](char c) { name += c; },
        [&name, number](const Conversion& conversion) {
            const std::string digits = std::to_string(number);
            // The width is a minimum: under "%05d" 42 becomes 00042, and 123456 stays whole. The
            // test also keeps the unsigned subtraction from wrapping.
            if (digits.size() < std::size_t(conversion.width))
                name.append(std::size_t(conversion.width) - digits.size(), conversion.zeroPadded ? '0' : ' ');
            name += digits;
        });
    return name;
}

} // namespace adapter
