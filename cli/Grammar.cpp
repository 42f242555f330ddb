// SPDX-License-Identifier: MIT
#include "cli/Grammar.h"

#include <algorithm>
#include <array>

namespace cli {
namespace {

// Keeps the command line's grammar in constant tables and answers lookups on them. A command entry
// views the table of its own options; OptionsOf joins that with --help, the port options and the
// COM options into one list, and OptionName and TakesValueInSomeCommand search these joined lists.
// The tables live for the whole run, so spans and command pointers into them stay valid, while a
// pointer from FindOption lasts only as long as the list it was given.
constexpr OptionEntry kHelp{Option::Help, 'h', "help", nullptr, "Show this help"};

constexpr std::array kProgramOptions{
    kHelp,
    OptionEntry{Option::Version, '\0', "version", nullptr, "Print the version"},
};

// The last text of an entry is what ParsedOptions::value returns when the option is not given, so
// a default takes the same path as a typed value.
constexpr std::array kPortOptions{
    OptionEntry{Option::Port, '\0', "port", "device", "The adapter's device, or COM1 to COM4", "COM1"},
    OptionEntry{Option::Speed, '\0', "speed", "n", "Bits per second", "115200"},
    OptionEntry{Option::DataBits, '\0', "data-bits", "n", "Data bits, 5 to 8", "8"},
    OptionEntry{Option::Parity, '\0', "parity", "parity", "None, Odd or Even", "None"},
};

// These have no default: value() gives an empty text for a COM option that was not given.
constexpr std::array kComOptions{
    OptionEntry{Option::Com1, '\0', "com1", "device", "The device behind COM1 (e.g. /dev/ttyUSB0); not on Windows"},
    OptionEntry{Option::Com2, '\0', "com2", "device", "The device behind COM2"},
    OptionEntry{Option::Com3, '\0', "com3", "device", "The device behind COM3"},
    OptionEntry{Option::Com4, '\0', "com4", "device", "The device behind COM4"},
};

constexpr OptionEntry kFormat{Option::Format, '\0', "format", "format",
                             "png, pgm or raw, whatever the name ends in (for stdout: raw)"};

constexpr std::array kGrabOptions{
    OptionEntry{Option::Output, 'o', "output", "file", "File to save the frame in, or - for stdout"},
    kFormat,
    OptionEntry{Option::Spot, '\0', "spot", nullptr,
               "Also ask for the spot values and print them (on stderr with -o -)"},
};

constexpr std::array kSeriesOptions{
    OptionEntry{Option::Output, 'o', "output", "file", "File name pattern with %05d, or - for stdout"},
    kFormat,
    OptionEntry{Option::Count, '\0', "count", "n", "Take this many frames"},
    OptionEntry{Option::Duration, '\0', "duration", "s", "Start no frame after this many seconds"},
    OptionEntry{Option::Progress, '\0', "progress", nullptr,
               "Show the progress line even when stderr is not a terminal"},
    OptionEntry{Option::Spot, '\0', "spot", nullptr,
               "Ask each frame's spot right after it: into the CSV, else one line per frame"},
    OptionEntry{Option::Csv, '\0', "csv", "file",
               "Write frame number, file, time (and spot) of every kept frame to FILE"},
};

// Option::Csv is a switch here but takes a file under series. Parsing with the command's own list
// keeps the two apart; before the command is known, TakesValueInSomeCommand counts --csv as taking
// a value.
constexpr std::array kSpotOptions{
    OptionEntry{Option::Json, '\0', "json", nullptr, "Print the values as a JSON object"},
    OptionEntry{Option::Follow, '\0', "follow", nullptr, "Reading after reading, until a count, a time or Ctrl+C"},
    OptionEntry{Option::Count, '\0', "count", "n", "With --follow: this many readings"},
    OptionEntry{Option::Duration, '\0', "duration", "s", "With --follow: start no reading after this many seconds"},
    OptionEntry{Option::Csv, '\0', "csv", nullptr, "With --follow: CSV with a header line, the wall clock too"},
    OptionEntry{Option::JsonLines, '\0', "json-lines", nullptr,
               "With --follow: one JSON object per line, the wall clock too"},
};

constexpr std::array kUploadOptions{
    OptionEntry{Option::Regs, '\0', "regs", "texts", "Eight register texts, separated by commas"},
    OptionEntry{Option::Preset, '\0', "preset", "name", "A preset: Tag, Nacht, Extr or Raum"},
};

// The help lists the commands in this order. With takesPort false and no options of its own, ports
// is left with --help and --com1 to --com4. The `own` spans only view the tables above, which
// therefore need static storage.
const std::array kCommands{
    CommandEntry{Command::Ports,
                "ports",
                "",
                "which device stands behind COM1 to COM4",
                "Print which device stands behind COM1 to COM4, as skarvelo --list-ports does.",
                false,
                {}},
    CommandEntry{Command::Grab, "grab", "[-o FILE]", "one frame, saved as PNG, PGM or raw bytes",
                "Take one frame and save it. The format follows the name: .png, .pgm (binary P5) or .raw (the 15360 "
                "bytes as they came). '-o -' writes to stdout, raw unless --format says otherwise. Without -o the "
                "frame goes to skarvelo-YYYY-MM-DD-hhmmss.png here.",
                true, kGrabOptions},
    CommandEntry{Command::Series, "series", "-o PATTERN [--count N | --duration S]",
                "frames until a count, a time or Ctrl+C",
                "Take frames one after the other until the count, the duration or Ctrl+C, which ends the series "
                "after the current frame. PATTERN names the files, like frame-%05d.png (frames count from 1); '-o -' "
                "streams raw frames to stdout back to back. Every complete frame is kept; one cut short is never "
                "written.",
                true, kSeriesOptions},
    CommandEntry{Command::Spot, "spot", "[--json | --follow [--count N | --duration S] [--csv | --json-lines]]",
                "the adapter's four spot values, once or over time",
                "Ask the adapter for its four spot values and print them: brightness=.. threshold=.. y=.. x=.. With "
                "--follow, ask again and again at the line's rate and print one line per reading (its time in "
                "seconds since the start, brightness, y, x, threshold) until the count, the duration or Ctrl+C, "
                "which ends it with exit status 0; a summary goes to stderr (readings, rate, mean and standard "
                "deviation of x, y and brightness).",
                true, kSpotOptions},
    CommandEntry{Command::Upload, "upload", "--regs R0,R1,..,R7 | --preset NAME", "the eight camera registers",
                "Send the eight camera registers: eight integer texts (decimal, or hexadecimal after $ or 0x), each "
                "sent as its low eight bits, or a preset: Tag, Nacht, Extr, Raum. Every text is checked before "
                "anything is sent.",
                true, kUploadOptions},
};

} // namespace

std::span<const CommandEntry> Commands()
{
    return kCommands;
}

const CommandEntry* FindCommand(std::string_view name)
{
    // One side is a string_view, so this compares characters, not pointers. The match is exact:
    // "Grab" or "gra" finds nothing.
    const auto found = std::find_if(kCommands.begin(), kCommands.end(),
                                    [&](const CommandEntry& command) { return name == command.name; });
    return found == kCommands.end() ? nullptr : &*found;
}

std::span<const OptionEntry> ProgramOptions()
{
    return kProgramOptions;
}

std::span<const OptionEntry> PortOptions()
{
    return kPortOptions;
}

std::span<const OptionEntry> ComOptions()
{
    return kComOptions;
}

std::vector<OptionEntry> OptionsOf(const CommandEntry& command)
{
    std::vector<OptionEntry> options{kHelp};
    // Without the port options in its list, a command treats --port as an unknown option.
    if (command.takesPort)
        options.insert(options.end(), kPortOptions.begin(), kPortOptions.end());
    options.insert(options.end(), kComOptions.begin(), kComOptions.end());
    options.insert(options.end(), command.own.begin(), command.own.end());
    return options;
}

std::string OptionName(Option option)
{
    // The same option may be collected several times. The first match decides, which works because
    // an option has the same long name in each table that holds it.
    std::vector<OptionEntry> all(kProgramOptions.begin(), kProgramOptions.end());
    for (const CommandEntry& command : kCommands) {
        // The list needs a name: begin() and end() of two separate OptionsOf calls would belong to
        // different vectors.
        const std::vector<OptionEntry> options = OptionsOf(command);
        all.insert(all.end(), options.begin(), options.end());
    }
    const auto found =
        std::find_if(all.begin(), all.end(), [&](const OptionEntry& entry) { return entry.option == option; });
    // Each value of Option stands in some table, so the empty text is left for one added to the
    // enum but to no table.
    return found == all.end() ? std::string() : std::string("--") + found->longName;
}

std::string_view NameInWord(std::string_view word)
{
    // Drops two dashes from "--port" and one from "-port". A word without a dash would lose its
    // first letter, so callers test for the dash first. The min keeps substr from throwing on an
    // empty word.
    const std::size_t dashes = word.starts_with("--") ? 2 : 1;
    const std::string_view name = word.substr(std::min(dashes, word.size()));
    // Without a '=' find gives npos and the whole rest is the name; "--count=5" gives "count", and
    // "--=x" an empty name.
    return name.substr(0, name.find('='));
}

const OptionEntry* FindOption(std::span<const OptionEntry> options, std::string_view name)
{
    const auto named = [&](const OptionEntry& entry) {
        // The length of the name decides, not the number of dashes, so "--o" finds the short name
        // 'o' and "-output" the long one. A long name of one letter could never be found.
        return name.size() == 1 ? name[0] == entry.shortName : name == entry.longName;
    };
    const auto found = std::find_if(options.begin(), options.end(), named);
    // The result points into the caller's list, which must outlive it.
    return name.empty() || found == options.end() ? nullptr : &*found;
}

bool TakesValueInSomeCommand(std::string_view word)
{
    // With "=value" the word already holds its value, so the word after it is not one. "--" gets
    // past this test, but its name is empty and FindOption then finds nothing.
    if (word.size() < 2 || word[0] != '-' || word.find('=') != std::string_view::npos)
        return false;
    const std::string_view name = NameInWord(word);
    return std::any_of(kCommands.begin(), kCommands.end(), [&](const CommandEntry& command) {
        // Kept in a variable because `entry` points into it.
        const std::vector<OptionEntry> options = OptionsOf(command);
        const OptionEntry* entry = FindOption(options, name);
        return entry != nullptr && entry->takesValue();
    });
}

} // namespace cli
