// SPDX-License-Identifier: MIT
#pragma once

#include "cli/Grammar.h"

#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace cli {

// What the words of a command line gave a command's options, by the client's rules:
// "-port" is "--port" and "--o" is "-o"; "--port=x" and "--port x" are the same; a value
// may start with a dash; the last value given counts; "--" ends the options.
class ParsedOptions {
public:
    explicit ParsedOptions(std::vector<OptionEntry> grammar) : grammar_(std::move(grammar)) {}

    // Reads `words`; returns what is wrong with them, or nothing. A value that does not
    // fit outweighs names the command does not know.
    std::string parse(std::span<const std::string> words);

    bool isSet(Option option) const { return values_.count(option) != 0; }
    // The last value given, or the default.
    std::string value(Option option) const;
    // The words that are no option and no option's value.
    const std::vector<std::string>& arguments() const { return arguments_; }

private:
    std::string readOption(std::span<const std::string> words, std::size_t& i);

    std::vector<OptionEntry> grammar_;
    std::map<Option, std::string> values_;
    std::vector<std::string> arguments_;
    std::vector<std::string> unknown_;
};

// The command line's words, the program's name first: the index of the command word, the
// first that is neither an option nor an option's value; none: the count.
std::size_t CommandWordIndex(const std::vector<std::string>& arguments);

// Whether a word asks for the program's own `option` (--help, --version).
bool AsksForProgramOption(const std::vector<std::string>& arguments, Option option);

} // namespace cli
