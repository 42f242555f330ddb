// SPDX-License-Identifier: MIT
#include "link/LineSettings.h"

#include <array>
#include <cctype>

namespace camlink {

namespace {

// Checks line settings, words what is wrong with them, and converts parities to and from their
// names. CheckLine stops at the first bad field and builds its message from a table of words per
// field, which the key and name lookups share. The text functions return empty text when there is
// nothing to say.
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
    // Equal lengths rule out prefixes such as "Od" and keep name[i] within the name below.
    if (text.size() != name.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char a = text[i];
        char b = name[i];
        if (nameCase == NameCase::Any) {
            // The cast matters where char is signed: tolower is undefined for negative values
            // other than EOF, which bytes above 127 would be.
            a = char(std::tolower(static_cast<unsigned char>(a)));
            b = char(std::tolower(static_cast<unsigned char>(b)));
        }
        if (a != b)
            return false;
    }
    return true;
}

struct FieldWords {
    LineField field;
    const char* key;
    const char* name;
    const char* problem; // after the value
};

// LineField::None has no row, so WordsOf returns null for it and callers must test before using
// the result.
constexpr std::array<FieldWords, 4> kFieldWords{{
    {LineField::Speed, "speed", "speed", " is no line speed"},
    {LineField::DataBits, "data_bits", "data bits", " is not 5, 6, 7 or 8"},
    {LineField::Parity, "parity", "parity", " is no parity code (0 None, 1 Odd, 2 Even, 3 Mark, 4 Space)"},
    {LineField::StopBits, "stop_bits", "stop bits", " is no stop-bits code (0 one, 1 one and a half, 2 two)"},
}};

const FieldWords* WordsOf(LineField field)
{
    for (const FieldWords& words : kFieldWords)
        if (words.field == field)
            return &words;
    return nullptr;
}

// Takes long long so that speed, data bits and the enum codes all print as plain numbers.
LineProblem Problem(LineField field, long long value)
{
    return {field, LineProblemText(field, std::to_string(value))};
}

} // namespace

// Only the first fault is reported: speed 0 with 9 data bits gives "0 is no line speed" and never
// reaches the data bits.
LineProblem CheckLine(const LineSettings& line)
{
    if (line.speed <= 0)
        return Problem(LineField::Speed, line.speed);
    if (line.dataBits < 5 || line.dataBits > 8)
        return Problem(LineField::DataBits, line.dataBits);
    // The enum's underlying type is unsigned, so a code can't be below None and the upper bound is
    // enough.
    if (line.parity > LineParity::Space)
        return Problem(LineField::Parity, static_cast<int>(line.parity));
    if (line.stopBits > LineStopBits::Two)
        return Problem(LineField::StopBits, static_cast<int>(line.stopBits));
    return {};
}

bool IsValidLine(const LineSettings& line)
{
    return !CheckLine(line);
}

std::string LineProblemText(LineField field, std::string_view value)
{
    const FieldWords* words = WordsOf(field);
    return words ? std::string(value) + words->problem : std::string();
}

const char* LineFieldKey(LineField field)
{
    const FieldWords* words = WordsOf(field);
    return words ? words->key : "";
}

const char* LineFieldName(LineField field)
{
    const FieldWords* words = WordsOf(field);
    return words ? words->name : "";
}

std::string LineProblemLine(const LineProblem& problem)
{
    return problem ? std::string(LineFieldName(problem.field)) + ": " + problem.message : std::string();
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
    // Reached only by a value outside the enum, which gets an empty name.
    return {};
}

// The result can be fractional, hence double. With 8 data bits, no parity and one stop bit it is 1
// + 8 + 0 + 1 = 10, so 115200 bit/s carries 11520 bytes a second; 7 data bits, even parity and two
// stop bits give 11.
double BitsPerByte(const LineSettings& line)
{
    const double stop = line.stopBits == LineStopBits::Two          ? 2.0
                        : line.stopBits == LineStopBits::OneAndHalf ? 1.5
                                                                    : 1.0;
    return 1.0 + line.dataBits + (line.parity == LineParity::None ? 0.0 : 1.0) + stop;
}

} // namespace camlink
