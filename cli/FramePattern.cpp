// SPDX-License-Identifier: MIT
#include "cli/FramePattern.h"

namespace cli {
namespace {

// Widths beyond this make no sense for a frame number and could make huge names.
constexpr int kMaxWidth = 20;

struct Conversion {
    bool zeroPadded = false;
    int width = 0;
};

// Walks the pattern, handing literal text and the conversion to the callbacks in order.
// Returns an empty text, or the problem found.
template <typename Literal, typename Number> QString WalkPattern(const QString& pattern, Literal literal, Number number)
{
    int conversions = 0;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != QLatin1Char('%')) {
            literal(pattern[i]);
            continue;
        }
        if (i + 1 < pattern.size() && pattern[i + 1] == QLatin1Char('%')) {
            literal(QLatin1Char('%'));
            ++i;
            continue;
        }
        Conversion conversion;
        qsizetype j = i + 1;
        if (j < pattern.size() && pattern[j] == QLatin1Char('0')) {
            conversion.zeroPadded = true;
            ++j;
        }
        while (j < pattern.size() && pattern[j].isDigit() && pattern[j].unicode() < 128) {
            conversion.width = conversion.width * 10 + (pattern[j].unicode() - '0');
            if (conversion.width > kMaxWidth)
                // One arg() call for both: a second would take the pattern's own "%0..".
                return QStringLiteral("the width in '%1' is more than %2").arg(pattern, QString::number(kMaxWidth));
            ++j;
        }
        if (j >= pattern.size() || pattern[j] != QLatin1Char('d'))
            return QStringLiteral("'%1' may hold only %d, %5d or %05d and %% for a percent sign").arg(pattern);
        ++conversions;
        number(conversion);
        i = j;
    }
    if (conversions != 1)
        return QStringLiteral("'%1' needs exactly one %d (or %05d) for the frame number").arg(pattern);
    return {};
}

} // namespace

QString FramePatternProblem(const QString& pattern)
{
    return WalkPattern(
        pattern, [](QChar) {}, [](const Conversion&) {});
}

QString FrameFileName(const QString& pattern, int number)
{
    QString name;
    WalkPattern(
        pattern, [&name](QChar c) { name += c; },
        [&name, number](const Conversion& conversion) {
            const QChar fill = conversion.zeroPadded ? QLatin1Char('0') : QLatin1Char(' ');
            name += QStringLiteral("%1").arg(number, conversion.width, 10, fill);
        });
    return name;
}

} // namespace cli
