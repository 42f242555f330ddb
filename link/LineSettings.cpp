// SPDX-License-Identifier: MIT
#include "link/LineSettings.h"

#include <array>
#include <cctype>

namespace {

struct ParityText {
    LineParity parity;
    const char* name;
};

// The three a user may choose, in the order they are compared.
constexpr std::array<ParityText, 3> kChoosableParities{{
    {LineParity::None, "None"},
    {LineParity::Odd, "Odd"},
    {LineParity::Even, "Even"},
}};

// ASCII case only: the names are English words, and a text in another script is none.
bool SameName(std::string_view text, std::string_view name, NameCase nameCase)
{
    if (text.size() != name.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char a = text[i];
        char b = name[i];
        if (nameCase == NameCase::Any) {
            a = char(std::tolower(static_cast<unsigned char>(a)));
            b = char(std::tolower(static_cast<unsigned char>(b)));
        }
        if (a != b)
            return false;
    }
    return true;
}

} // namespace

bool IsValidLine(const LineSettings& line)
{
    return line.speed > 0 && line.dataBits >= 5 && line.dataBits <= 8 && line.parity <= LineParity::Space &&
           line.stopBits <= LineStopBits::Two;
}

std::optional<LineParity> ParityNamed(std::string_view text, NameCase nameCase)
{
    for (const ParityText& choice : kChoosableParities)
        if (SameName(text, choice.name, nameCase))
            return choice.parity;
    return std::nullopt;
}

std::string ParityName(LineParity parity)
{
    switch (parity) {
    case LineParity::None:
        return "None";
    case LineParity::Odd:
        return "Odd";
    case LineParity::Even:
        return "Even";
    case LineParity::Mark:
        return "Mark";
    case LineParity::Space:
        return "Space";
    }
    return {};
}

double BitsPerByte(const LineSettings& line)
{
    const double stop = line.stopBits == LineStopBits::Two          ? 2.0
                        : line.stopBits == LineStopBits::OneAndHalf ? 1.5
                                                                    : 1.0;
    return 1.0 + line.dataBits + (line.parity == LineParity::None ? 0.0 : 1.0) + stop;
}
