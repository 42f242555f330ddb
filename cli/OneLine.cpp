// SPDX-License-Identifier: MIT
#include "cli/OneLine.h"

#include <cstdio>

namespace cli {
namespace {

std::string Escape(unsigned code)
{
    switch (code) {
    case '\n':
        return "\\n";
    case '\r':
        return "\\r";
    case '\t':
        return "\\t";
    default:
        break;
    }
    char escape[8];
    std::snprintf(escape, sizeof escape, code < 0x100 ? "\\x%02X" : "\\u%04X", code);
    return escape;
}

// C0 controls and DEL: one byte each.
bool IsControlByte(unsigned char byte)
{
    return byte < 0x20 || byte == 0x7F;
}

// The C1 controls (U+0080..U+009F, two bytes in UTF-8) and the two separators that break
// a line too (U+2028, U+2029, three bytes): their code, and how many bytes they take at
// `at`; 0 bytes where none starts there.
std::size_t WideControlAt(std::string_view text, std::size_t at, unsigned& code)
{
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    if (at + 1 < text.size() && byte(at) == 0xC2 && byte(at + 1) >= 0x80 && byte(at + 1) < 0xA0) {
        code = byte(at + 1);
        return 2;
    }
    if (at + 2 < text.size() && byte(at) == 0xE2 && byte(at + 1) == 0x80 &&
        (byte(at + 2) == 0xA8 || byte(at + 2) == 0xA9)) {
        code = 0x2000u + (byte(at + 2) - 0x80u);
        return 3;
    }
    return 0;
}

} // namespace

std::string OneLine(std::string_view text)
{
    std::string line;
    line.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        unsigned code = 0;
        if (IsControlByte(byte)) {
            line += Escape(byte);
            ++i;
        } else if (const std::size_t length = WideControlAt(text, i, code); length != 0) {
            line += Escape(code);
            i += length;
        } else {
            line += text[i];
            ++i;
        }
    }
    return line;
}

} // namespace cli
