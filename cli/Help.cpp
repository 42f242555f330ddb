// SPDX-License-Identifier: MIT
#include "cli/Help.h"

#include <algorithm>
#include <vector>

namespace cli {
namespace {

// Builds the help texts as strings from the grammar's tables. OverviewText and CommandHelp both
// pass their options to OptionLines, which sets the names in one column and has Wrapped fold each
// description beside them. Wrapped ends its text with a line break, so callers add one only for a
// blank line. The width limits wrapped text; usage lines and command summaries are put out as they
// are.
constexpr std::size_t kWidth = 79;

// Breaks a paragraph into lines of at most `width` characters, at blanks; each line but
// the first starts with `indentation`.
std::string Wrapped(const std::string& paragraph, std::size_t width, const std::string& indentation = {})
{
    std::string text, line, word;
    const auto addWord = [&] {
        // Nothing is pending after a doubled or trailing blank, so a run of blanks shrinks to one.
        if (word.empty())
            return;
        // The 1 is the joining blank: at width 10, words of 4 and 5 letters just fit (4 + 1 + 5).
        // A word longer than the width is not cut but gets a line to itself.
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            text += line + '\n' + indentation;
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        word.clear();
    };
    for (const char c : paragraph) {
        if (c == ' ')
            addWord();
        else
            word += c;
    }
    // No blank follows the last word, so it is still pending here.
    addWord();
    return text + line + '\n';
}

// "-o, --output <file>".
std::string NamesInHelp(const OptionEntry& entry)
{
    // The braces make a text of these two characters; parentheses would be read as a count and a
    // fill character.
    std::string names = entry.shortName != '\0' ? std::string{'-', entry.shortName} + ", " : std::string();
    names += std::string("--") + entry.longName;
    return entry.takesValue() ? names + " <" + entry.valueName + ">" : names;
}

// "Bits per second (default 115200)."
std::string DescriptionInHelp(const OptionEntry& entry)
{
    const std::string description = entry.description;
    return *entry.defaultValue == '\0' ? description + "." : description + " (default " + entry.defaultValue + ").";
}

// A line or more for each option, the descriptions in one column.
std::string OptionLines(std::span<const OptionEntry> options)
{
    std::size_t longest = 0;
    for (const OptionEntry& entry : options)
        longest = std::max(longest, NamesInHelp(entry).size());
    // Two blanks before the names and two after the longest: "-h, --help" has 10 characters, so
    // the program options' descriptions start at column 14 and wrap at 65.
    const std::size_t column = 2 + longest + 2;
    std::string text;
    for (const OptionEntry& entry : options) {
        std::string names = "  " + NamesInHelp(entry);
        names.resize(column, ' ');
        // The subtraction is unsigned, so names must stay short enough to keep the column below
        // kWidth.
        text += names + Wrapped(DescriptionInHelp(entry), kWidth - column, std::string(column, ' '));
    }
    return text;
}

std::string CommandLines()
{
    std::size_t longest = 0;
    for (const CommandEntry& command : Commands())
        longest = std::max(longest, std::string(command.name).size());
    std::string text;
    for (const CommandEntry& command : Commands()) {
        std::string name = std::string("  ") + command.name;
        name.resize(2 + longest + 2, ' ');
        text += name + command.summary + '\n';
    }
    return text;
}

std::vector<OptionEntry> Joined(std::span<const OptionEntry> first, std::span<const OptionEntry> second)
{
    std::vector<OptionEntry> joined(first.begin(), first.end());
    joined.insert(joined.end(), second.begin(), second.end());
    return joined;
}

} // namespace

std::string OverviewText()
{
    return "Usage: skarvelo-cli COMMAND [options]\n"
           "Drives the 128 x 120 greyscale camera through its adapter on a serial line.\n\n"
           "Commands:\n" +
           CommandLines() + "\nPort options, for every command (ports takes only --com1 to --com4):\n" +
           OptionLines(Joined(PortOptions(), ComOptions())) + "\nOptions without a command:\n" +
           OptionLines(ProgramOptions()) +
           "\n'skarvelo-cli COMMAND --help' describes a command.\n"
           "Exit status: 0 success, 1 a device or line failure, 2 a usage error,\n"
           "129 ended by SIGHUP, 130 by Ctrl+C (SIGINT), 143 by SIGTERM.\n";
}

std::string CommandHelp(const CommandEntry& command)
{
    std::string usage = std::string("Usage: skarvelo-cli ") + command.name + " ";
    // ports has no arguments; without this test its usage line would show two blanks in a row.
    if (*command.arguments != '\0')
        usage += std::string(command.arguments) + " ";
    return usage + "[options]\n" + Wrapped(command.description, kWidth) + "\nOptions:\n" +
           OptionLines(OptionsOf(command));
}

} // namespace cli
