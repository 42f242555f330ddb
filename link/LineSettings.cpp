#include "link/LineSettings.h"

#include <array>

namespace {

struct ParityText {
    Parity parity;
    const char* name;
};

// The three a user may choose, in the order they are compared.
constexpr std::array<ParityText, 3> kChoosableParities{{
    {Parity::None, "None"},
    {Parity::Odd, "Odd"},
    {Parity::Even, "Even"},
}};

} // namespace

bool IsValidLine(const LineSettings& line)
{
    return line.speed > 0 && line.dataBits >= 5 && line.dataBits <= 8 && line.parity <= Parity::Space &&
           line.stopBits <= StopBits::Two;
}

std::optional<Parity> ParityNamed(const QString& text, Qt::CaseSensitivity sensitivity)
{
    for (const ParityText& choice : kChoosableParities)
        if (text.compare(QLatin1String(choice.name), sensitivity) == 0)
            return choice.parity;
    return std::nullopt;
}

QString ParityName(Parity parity)
{
    switch (parity) {
    case Parity::None:
        return QStringLiteral("None");
    case Parity::Odd:
        return QStringLiteral("Odd");
    case Parity::Even:
        return QStringLiteral("Even");
    case Parity::Mark:
        return QStringLiteral("Mark");
    case Parity::Space:
        return QStringLiteral("Space");
    }
    return {};
}

double BitsPerByte(const LineSettings& line)
{
    const double stop = line.stopBits == StopBits::Two ? 2.0 : line.stopBits == StopBits::OneAndHalf ? 1.5 : 1.0;
    return 1.0 + line.dataBits + (line.parity == Parity::None ? 0.0 : 1.0) + stop;
}
