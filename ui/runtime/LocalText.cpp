// SPDX-License-Identifier: MIT
#include "ui/runtime/LocalText.h"

namespace {

// Turns system bytes into QString text and back, carrying bytes that are not valid UTF-8 as lone
// low surrogates. Decoding takes one UTF-8 sequence at a time and maps a byte that starts none to
// this base plus its value. Encoding looks for those units, writes each as its one byte and
// converts the runs between them as ordinary UTF-8. This works because well-formed UTF-8 never
// decodes to a lone surrogate.
constexpr char16_t kKeptByteBase = 0xDC00;

// Length of the well-formed UTF-8 sequence at `at`, or 0 if the byte there starts none.
qsizetype Utf8SequenceLength(const QByteArray& bytes, qsizetype at)
{
    // Where char is signed, a byte such as 0xE2 would be negative and fail the range checks below.
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80)
        return 1;
    qsizetype length = 0;
    unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0; // no overlong forms
        if (lead == 0xED)
            high = 0x9F; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F; // nothing above U+10FFFF
    } else {
        // 0x80 to 0xBF only continue a sequence, 0xC0 and 0xC1 could only start overlong forms,
        // and 0xF5 upwards would pass U+10FFFF.
        return 0;
    }
    // Must come before the second byte is read. A name cut off after E2 82 gives 0 here, and both
    // bytes are then kept singly.
    if (at + length > bytes.size())
        return 0;
    if (byte(at + 1) < low || byte(at + 1) > high)
        return 0;
    for (qsizetype i = 2; i < length; ++i)
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF)
            return 0;
    return length;
}

// Starts at 0x80 because an ASCII byte is a whole sequence and is never kept.
bool IsKeptByte(char16_t unit)
{
    return unit >= kKeptByteBase + 0x80 && unit <= kKeptByteBase + 0xFF;
}

} // namespace

QString FromLocalBytes(const QByteArray& bytes)
{
    QString text;
    text.reserve(bytes.size());
    qsizetype at = 0;
    while (at < bytes.size()) {
        const qsizetype length = Utf8SequenceLength(bytes, at);
        if (length == 0) {
            text += QChar(static_cast<char16_t>(kKeptByteBase + static_cast<unsigned char>(bytes[at])));
            // Only one byte is passed over, so what follows gets its own chance: C3 41 becomes
            // U+DCC3 and then "A".
            ++at;
        } else {
            text += QString::fromUtf8(bytes.constData() + at, length);
            at += length;
        }
    }
    return text;
}

QStringList ArgumentsFromLocalBytes(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << FromLocalBytes(QByteArray(argv[i]));
    return arguments;
}

QByteArray ToLocalBytes(const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            // Without this skip the low half could pass for a kept byte: U+1F480 is D83D DC80, and
            // DC80 alone stands for byte 0x80.
            ++i; // a pair: an ordinary character beyond the first plane
            continue;
        }
        if (!IsKeptByte(unit))
            continue;
        // Flushes the text before the kept byte. For "a", U+DCFF, "b" this writes "a", then byte
        // FF, and leaves "b" to the last run.
        bytes += QStringView(text).mid(runStart, i - runStart).toUtf8();
        bytes += static_cast<char>(unit - kKeptByteBase);
        runStart = i + 1;
    }
    bytes += QStringView(text).mid(runStart).toUtf8();
    return bytes;
}

QString FromLocalBytes(const std::string& bytes)
{
    return FromLocalBytes(QByteArray::fromStdString(bytes));
}

std::string LocalBytesOf(const QString& text)
{
    return ToLocalBytes(text).toStdString();
}

// For display only, as it cannot be reversed: a name that really contains the characters \xFF
// reads the same as one with that byte.
QString ReadablePath(const QString& path)
{
    QString readable;
    readable.reserve(path.size());
    for (qsizetype i = 0; i < path.size(); ++i) {
        const char16_t unit = path[i].unicode();
        const bool pairStart =
            QChar::isHighSurrogate(unit) && i + 1 < path.size() && QChar::isLowSurrogate(path[i + 1].unicode());
        if (pairStart) {
            readable += path[i];
            readable += path[++i];
        } else if (IsKeptByte(unit)) {
            // At least 0x80, so the hex form has two digits without padding.
            const int byte = unit - kKeptByteBase;
            readable += QStringLiteral("\\x") + QString::number(byte, 16).toUpper();
        } else {
            readable += path[i];
        }
    }
    return readable;
}
