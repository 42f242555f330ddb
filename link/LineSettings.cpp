// SPDX-License-Identifier: MIT
#include "link/LineSettings.h"

#include <array>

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

} // namespace

bool IsValidLine(const LineSettings& line)
{
    return line.speed > 0 && line.dataBits >= 5 && line.dataBits <= 8 && line.parity <= LineParity::Space &&
           line.stopBits <= LineStopBits::Two;
}

std::optional<LineParity> ParityNamed(const QString& text, Qt::CaseSensitivity sensitivity)
{
    for (const ParityText& choice : kChoosableParities)
        if (text.compare(QLatin1String(choice.name), sensitivity) == 0)
            return choice.parity;
    return std::nullopt;
}

QString ParityName(LineParity parity)
{
    switch (parity) {
    case LineParity::None:
        return QStringLiteral("None");
    case LineParity::Odd:
        return QStringLiteral("Odd");
    case LineParity::Even:
        return QStringLiteral("Even");
    case LineParity::Mark:
        return QStringLiteral("Mark");
    case LineParity::Space:
        return QStringLiteral("Space");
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
