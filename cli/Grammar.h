// SPDX-License-Identifier: MIT
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

// The client's command line, written once: its commands and each one's options. The
// parser reads words by it and the help is made from it.
namespace cli {

enum class Command { Help, Version, Ports, Grab, Series, Spot, Upload };

enum class Option {
    Help,
    Version,
    Port,
    Speed,
    DataBits,
    Parity,
    Com1,
    Com2,
    Com3,
    Com4,
    Output,
    Format,
    Spot,
    Count,
    Duration,
    Progress,
    Csv,
    Json,
    Follow,
    JsonLines,
    Regs,
    Preset,
};

// One option of a command. A name of one letter is given after one dash, a longer one
// after two; the client takes either after one or two.
struct OptionEntry {
    Option option;
    char shortName;                // '\0': none
    const char* longName;          // "output"
    const char* valueName;         // in the help ("file"); nullptr: a switch
    const char* description;       // without its full stop
    const char* defaultValue = ""; // the value when not given

    bool takesValue() const { return valueName != nullptr; }
};

struct CommandEntry {
    Command command;
    const char* name;
    const char* arguments; // the usage line's arguments, before "[options]"
    const char* summary;   // the overview's line
    const char* description;
    bool takesPort;                  // the port options (all but ports)
    std::span<const OptionEntry> own; // after the port and COM options
};

std::span<const CommandEntry> Commands();
const CommandEntry* FindCommand(std::string_view name);

// The program's own options, before any command: --help and --version.
std::span<const OptionEntry> ProgramOptions();
// --port, --speed, --data-bits, --parity.
std::span<const OptionEntry> PortOptions();
// --com1 .. --com4, which every command takes.
std::span<const OptionEntry> ComOptions();

// A command's options in the order its help shows them: --help, the port options, the
// COM options, then its own.
std::vector<OptionEntry> OptionsOf(const CommandEntry& command);

// Whether `word`, read before the command is known, names an option that takes a value
// in some command ("--port", "-port", "-o", "--o"; not "--port=x").
bool TakesValueInSomeCommand(std::string_view word);

// "--count": how messages name an option.
std::string OptionName(Option option);

// The name an option word gives, without its dashes and without "=value".
std::string_view NameInWord(std::string_view word);

// The option of `options` that `name` names: a name of one letter is a short name, a
// longer one a long name. None: nullptr.
const OptionEntry* FindOption(std::span<const OptionEntry> options, std::string_view name);

} // namespace cli
