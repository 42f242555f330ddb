// SPDX-License-Identifier: MIT
#include "platform/SerialPorts.h"

#include <cstdio>

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Moves `at` past the digits it stands on and returns them as a view into `text`; NaturalNameLess
// relies on this to step over a whole run at once.
std::string_view DigitRun(std::string_view text, std::size_t& at)
{
    const std::size_t start = at;
    while (at < text.size() && IsDigit(text[at]))
        ++at;
    return text.substr(start, at - start);
}

// The numbers two runs of digits stand for, compared without limit on their length:
// -1, 0 or 1.
int CompareNumbers(std::string_view a, std::string_view b)
{
    // A run of zeros only becomes empty, so "0" and "000" compare as equal.
    const auto withoutLeadingZeros = [](std::string_view run) {
        const std::size_t first = run.find_first_not_of('0');
        return first == std::string_view::npos ? std::string_view() : run.substr(first);
    };
    a = withoutLeadingZeros(a);
    b = withoutLeadingZeros(b);
    // Without leading zeros the longer run is the larger number, and runs of one length order as
    // text: "10" is above "9" by its length alone. Nothing is converted, so no run can overflow.
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

std::string Printable(std::string text)
{
    // The cast matters where char is signed: bytes from 0x80 up would be negative there, and UTF-8
    // text would turn into '?'.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    return text;
}

std::string HexId(std::uint16_t id)
{
    char text[5];
    std::snprintf(text, sizeof text, "%04x", unsigned(id));
    return text;
}

// "USB 0403:6001, serial A1B2C3"; empty for a port that is no USB adapter.
std::string UsbDetails(const SerialPortInfo& port)
{
    if (!port.vendorId || !port.productId)
        return {};
    std::string text = "USB " + HexId(*port.vendorId) + ':' + HexId(*port.productId);
    if (!port.serialNumber.empty())
        text += ", serial " + port.serialNumber;
    return text;
}

// The length of the valid UTF-8 sequence at `at`, 0 when there is none.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // the second byte's range
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else
        return 0;
    // The length test comes first, so that a sequence cut off by the end of the text is refused
    // before its second byte is read.
    if (at + length > text.size() || byte(at + 1) < low || byte(at + 1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
    return length;
}

} // namespace

bool NaturalNameLess(std::string_view a, std::string_view b)
{
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            const int order = CompareNumbers(DigitRun(a, i), DigitRun(b, j));
            if (order != 0)
                return order < 0;
        } else {
            if (a[i] != b[j])
                return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
            ++i;
            ++j;
        }
    }
    // At least one name is used up here, and the one with less left sorts first: "tty" before
    // "tty1". Names that differ only in leading zeros, such as "tty1" and "tty01", are equivalent,
    // neither less than the other.
    return a.size() - i < b.size() - j;
}

std::string SerialPortDetails(const SerialPortInfo& port)
{
    const std::string usb = UsbDetails(port);
    if (port.description.empty())
        return Printable(usb.empty() ? usb : '(' + usb + ')');
    return Printable(usb.empty() ? port.description : port.description + " (" + usb + ')');
}

std::string ValidUtf8(std::string_view text)
{
    std::string valid;
    valid.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = Utf8SequenceLength(text, at);
        if (length == 0)
            valid += "\xEF\xBF\xBD";
        else
            valid.append(text.substr(at, length));
        // After a bad byte the scan moves on by one only, so a valid character right behind it is
        // kept. The bytes E2 82 at the end of the text give two replacement characters.
        at += length == 0 ? 1 : length;
    }
    return valid;
}
