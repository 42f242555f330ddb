// SPDX-License-Identifier: MIT
#include "cli/OptionParser.h"

#include <algorithm>
#include <utility>

namespace cli {
namespace {

// Sorts command line words into options, values and arguments. CommandWordIndex works before the
// command is known, by asking the grammar of all commands; ParsedOptions works with one list of
// options. Its parse passes option words to readOption, which fills values_ or unknown_, so parse
// comes before isSet, value and arguments.
bool IsOptionWord(const std::string& word)
{
    // A lone "-" is no option but an ordinary word; "--" passes, so parse tests for it separately.
    return word.size() >= 2 && word[0] == '-';
}

std::string UnknownOptionsText(const std::vector<std::string>& unknown)
{
    if (unknown.empty())
        return {};
    if (unknown.size() == 1)
        return "Unknown option '" + unknown.front() + "'.";
    std::string list;
    for (const std::string& name : unknown)
        list += (list.empty() ? "" : ", ") + name;
    return "Unknown options: " + list + ".";
}

} // namespace

std::size_t CommandWordIndex(const std::vector<std::string>& arguments)
{
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        if (TakesValueInSomeCommand(word)) {
            // Steps over the value: in "skarvelo-cli --port grab spot" index 2 is skipped and the
            // answer is 3.
            ++i;
            continue;
        }
        if (word == "--")
            return std::min(i + 1, arguments.size());
        if (!IsOptionWord(word))
            return i;
    }
    return arguments.size();
}

bool AsksForProgramOption(const std::vector<std::string>& arguments, Option option)
{
    // Skips the program's name, so `arguments` must hold at least that.
    return std::any_of(arguments.begin() + 1, arguments.end(), [&](const std::string& word) {
        const OptionEntry* entry = IsOptionWord(word) ? FindOption(ProgramOptions(), NameInWord(word)) : nullptr;
        return entry != nullptr && entry->option == option;
    });
}

std::string ParsedOptions::parse(std::span<const std::string> words)
{
    std::string error;
    bool onlyArguments = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (onlyArguments || !IsOptionWord(word))
            arguments_.push_back(word);
        else if (word == "--")
            onlyArguments = true;
        else if (std::string problem = readOption(words, i); !problem.empty())
            error = std::move(problem);
    }
    // Reading goes on after a problem, so of several bad values the last one is reported.
    return error.empty() ? UnknownOptionsText(unknown_) : error;
}

std::string ParsedOptions::value(Option option) const
{
    if (const auto given = values_.find(option); given != values_.end())
        return given->second;
    const auto entry = std::find_if(grammar_.begin(), grammar_.end(),
                                   [&](const OptionEntry& candidate) { return candidate.option == option; });
    return entry == grammar_.end() ? std::string() : entry->defaultValue;
}

// The option words[i] names, with its value, which may be the next word (then `i` moves
// on to it). A name the command does not know is noted. Returns what is wrong with the
// value, or nothing.
std::string ParsedOptions::readOption(std::span<const std::string> words, std::size_t& i)
{
    const std::string& word = words[i];
    const std::string_view name = NameInWord(word);
    const OptionEntry* entry = FindOption(grammar_, name);
    if (entry == nullptr) {
        // The next word is not taken as a value here: after an unknown "--foo", a "5" becomes an
        // argument.
        unknown_.emplace_back(name);
        return {};
    }
    const std::size_t assign = word.find('=');
    if (!entry->takesValue()) {
        if (assign != std::string::npos)
            return "Unexpected value after '" + word.substr(0, assign) + "'.";
        // Creates the entry that isSet looks for; a switch has an empty value.
        values_[entry->option].clear();
    } else if (assign != std::string::npos) {
        values_[entry->option] = word.substr(assign + 1);
    } else if (i + 1 < words.size()) {
        // Taken even if it starts with a dash, as in "-o -". Moving `i` keeps parse from reading
        // the word again.
        values_[entry->option] = words[++i];
    } else {
        return "Missing value after '" + word + "'.";
    }
    return {};
}

} // namespace cli
