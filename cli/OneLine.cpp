// SPDX-License-Identifier: MIT
#include "cli/OneLine.h"

namespace cli {
namespace {

QString Escape(char16_t unit)
{
    switch (unit) {
    case u'\n':
        return QStringLiteral("\\n");
    case u'\r':
        return QStringLiteral("\\r");
    case u'\t':
        return QStringLiteral("\\t");
    default:
        break;
    }
    const int digits = unit < 0x100 ? 2 : 4;
    const QString hex = QString::number(unit, 16).rightJustified(digits, QLatin1Char('0')).toUpper();
    return (digits == 2 ? QStringLiteral("\\x") : QStringLiteral("\\u")) + hex;
}

// C0 and C1 controls, DEL, and the two separators that break a line too.
bool IsControl(char16_t unit)
{
    return unit < 0x20 || (unit >= 0x7F && unit < 0xA0) || unit == 0x2028 || unit == 0x2029;
}

} // namespace

QString OneLine(const QString& text)
{
    QString line;
    line.reserve(text.size());
    for (const QChar character : text) {
        if (IsControl(character.unicode()))
            line += Escape(character.unicode());
        else
            line += character;
    }
    return line;
}

} // namespace cli
