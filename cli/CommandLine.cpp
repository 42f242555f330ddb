// SPDX-License-Identifier: MIT
#include "cli/CommandLine.h"

#include "adapter/FramePattern.h"
#include "adapter/IntegerText.h"
#include "adapter/Presets.h"
#include "cli/OneLine.h"
#include "platform/ComPorts.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <initializer_list>
#include <string_view>
#include <utility>

namespace cli {
namespace {

const std::string kProgram = "skarvelo-cli";

struct CommandInfo {
    Command command;
    const char* name;
    const char* arguments;
    const char* summary;
    const char* description;
};

const std::initializer_list<CommandInfo> kCommands{
    {Command::Ports, "ports", "", "which device stands behind COM1 to COM4",
     "Print which device stands behind COM1 to COM4, as skarvelo --list-ports does."},
    {Command::Grab, "grab", "[-o FILE]", "one frame, saved as PNG, PGM or raw bytes",
     "Take one frame and save it. The format follows the name: .png, .pgm (binary P5) or .raw (the 15360 bytes "
     "as they came). '-o -' writes to stdout, raw unless --format says otherwise. Without -o the frame goes to "
     "skarvelo-YYYY-MM-DD-hhmmss.png here."},
    {Command::Series, "series", "-o PATTERN [--count N | --duration S]", "frames until a count, a time or Ctrl+C",
     "Take frames one after the other until the count, the duration or Ctrl+C, which ends the series after the "
     "current frame. PATTERN names the files, like frame-%05d.png (frames count from 1); '-o -' streams raw "
     "frames to stdout back to back. Every complete frame is kept; one cut short is never written."},
    {Command::Spot, "spot", "[--json | --follow [--count N | --duration S] [--csv | --json-lines]]",
     "the adapter's four spot values, once or over time",
     "Ask the adapter for its four spot values and print them: brightness=.. threshold=.. y=.. x=.. With --follow, "
     "ask again and again at the line's rate and print one line per reading (its time in seconds since the start, "
     "brightness, y, x, threshold) until the count, the duration or Ctrl+C, which ends it with exit status 0; a "
     "summary goes to stderr (readings, rate, mean and standard deviation of x, y and brightness)."},
    {Command::Upload, "upload", "--regs R0,R1,..,R7 | --preset NAME", "the eight camera registers",
     "Send the eight camera registers: eight integer texts (decimal, or hexadecimal after $ or 0x), each sent as "
     "its low eight bits, or a preset: Tag, Nacht, Extr, Raum. Every text is checked before anything is sent."},
};

const CommandInfo* FindCommand(const std::string& name)
{
    for (const CommandInfo& info : kCommands)
        if (name == info.name)
            return &info;
    return nullptr;
}

std::string OverviewText()
{
    std::string text = "Usage: skarvelo-cli COMMAND [options]\n"
                       "Drives the 128 x 120 greyscale camera through its adapter on a serial line.\n\nCommands:\n";
    for (const CommandInfo& info : kCommands) {
        char line[160];
        std::snprintf(line, sizeof line, "  %-7s %s\n", info.name, info.summary);
        text += line;
    }
    text += "\nPort options, for every command but ports:\n"
            "  --port DEVICE     the adapter's serial device, or COM1 to COM4 (default COM1)\n"
            "  --speed N         bits per second (default 115200)\n"
            "  --data-bits N     5 to 8 (default 8)\n"
            "  --parity P        None, Odd or Even (default None)\n"
            "  --com1 DEVICE     the device behind COM1 (likewise --com2 to --com4; not on\n"
            "                    Windows, whose COM names are the system's own)\n"
            "\n'skarvelo-cli COMMAND --help' describes a command.\n"
            "Exit status: 0 success, 1 a device or line failure, 2 a usage error,\n"
            "130 ended by Ctrl+C (SIGINT), 143 by SIGTERM.\n";
    return text;
}

[[noreturn]] void Fail(const std::string& message, const std::string& command = {})
{
    const std::string help = command.empty() ? kProgram + " --help" : kProgram + " " + command + " --help";
    throw UsageError{OneLine(message) + "\nTry '" + help + "'."};
}

// The options that take a value, so that the command word can be told from a value.
const std::initializer_list<std::string_view> kValueOptions{
    "--port", "--speed",  "--data-bits", "--parity", "--com1",     "--com2", "--com3",  "--com4",
    "-o",     "--output", "--format",    "--count",  "--duration", "--regs", "--preset", "--csv"};

bool TakesValue(std::string_view word)
{
    return std::find(kValueOptions.begin(), kValueOptions.end(), word) != kValueOptions.end();
}

// The first word that is neither an option nor an option's value; none: the size.
std::size_t CommandIndex(const std::vector<std::string>& arguments)
{
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        if (TakesValue(word)) {
            ++i;
            continue;
        }
        if (word == "--")
            return i + 1 < arguments.size() ? i + 1 : arguments.size();
        if (!word.starts_with('-') || word == "-")
            return i;
    }
    return arguments.size();
}

bool Contains(const std::vector<std::string>& arguments, std::string_view word)
{
    return std::find(arguments.begin(), arguments.end(), word) != arguments.end();
}

std::int32_t IntegerOption(const std::string& option, const std::string& text, const std::string& command)
{
    const std::optional<std::int32_t> value = adapter::IntegerOfText(text);
    if (!value)
        Fail(option + ": " + adapter::NotAnIntegerMessage(text), command);
    return *value;
}

// One option of a command: CLI11's names ("-o,--output"), the value's name in the help
// (none for a switch), what it does, and the value it has when not given.
struct OptionInfo {
    const char* names;
    const char* valueName;
    const char* description;
    const char* defaultValue = "";
};

std::vector<OptionInfo> OptionsOf(Command command)
{
    std::vector<OptionInfo> options{{"-h,--help", "", "Show this help."}};
    if (command != Command::Ports) {
        options.push_back({"--port", "device", "The adapter's device, or COM1 to COM4.", "COM1"});
        options.push_back({"--speed", "n", "Bits per second (default 115200).", "115200"});
        options.push_back({"--data-bits", "n", "Data bits, 5 to 8 (default 8).", "8"});
        options.push_back({"--parity", "parity", "None, Odd or Even (default None).", "None"});
    }
    options.push_back({"--com1", "device", "The device behind COM1 (e.g. /dev/ttyUSB0); not on Windows."});
    options.push_back({"--com2", "device", "The device behind COM2."});
    options.push_back({"--com3", "device", "The device behind COM3."});
    options.push_back({"--com4", "device", "The device behind COM4."});
    const OptionInfo format{"--format", "format", "png, pgm or raw, whatever the name ends in (for stdout: raw)."};
    switch (command) {
    case Command::Grab:
        options.push_back({"-o,--output", "file", "File to save the frame in, or - for stdout."});
        options.push_back(format);
        options.push_back({"--spot", "", "Also ask for the spot values and print them (on stderr with -o -)."});
        break;
    case Command::Series:
        options.push_back({"-o,--output", "file", "File name pattern with %05d, or - for stdout."});
        options.push_back(format);
        options.push_back({"--count", "n", "Take this many frames."});
        options.push_back({"--duration", "s", "Start no frame after this many seconds."});
        options.push_back({"--progress", "", "Show the progress line even when stderr is not a terminal."});
        options.push_back({"--spot", "", "Ask each frame's spot right after it: into the CSV, else one line per frame."});
        options.push_back({"--csv", "file", "Write frame number, file, time (and spot) of every kept frame to FILE."});
        break;
    case Command::Spot:
        options.push_back({"--json", "", "Print the values as a JSON object."});
        options.push_back({"--follow", "", "Reading after reading, until a count, a time or Ctrl+C."});
        options.push_back({"--count", "n", "With --follow: this many readings."});
        options.push_back({"--duration", "s", "With --follow: start no reading after this many seconds."});
        options.push_back({"--csv", "", "With --follow: CSV with a header line, the wall clock too."});
        options.push_back({"--json-lines", "", "With --follow: one JSON object per line, the wall clock too."});
        break;
    case Command::Upload:
        options.push_back({"--regs", "texts", "Eight register texts, separated by commas."});
        options.push_back({"--preset", "name", "A preset: Tag, Nacht, Extr or Raum."});
        break;
    default:
        break;
    }
    return options;
}

// An option's line in the help: its names, then its description, wrapped after column
// 79 the way the client's help has always been laid out.
std::string OptionHelpLines(const std::string& names, std::size_t nameWidth, const std::string& description)
{
    const std::string indentation = "  ";
    std::size_t nameIndex = 0;
    const auto nextNameSection = [&] {
        std::string section = names.substr(std::min(nameIndex, names.size()), nameWidth);
        nameIndex += section.size();
        section.resize(std::max(section.size(), nameWidth), ' ');
        return section;
    };
    std::string text;
    std::size_t lineStart = 0;
    std::ptrdiff_t lastBreakable = -1;
    const std::size_t max = 79 - (indentation.size() + nameWidth + 1);
    std::size_t x = 0;
    const std::size_t length = description.size();
    for (std::size_t i = 0; i < length; ++i) {
        ++x;
        const char c = description[i];
        if (c == ' ' || c == '\n' || c == '\t')
            lastBreakable = std::ptrdiff_t(i);
        std::ptrdiff_t breakAt = -1;
        std::size_t nextLineStart = 0;
        if (x > max && lastBreakable != -1) {
            breakAt = lastBreakable;
            nextLineStart = std::size_t(lastBreakable) + 1;
        } else if ((x > max - 1 && lastBreakable == -1) || i == length - 1) {
            breakAt = std::ptrdiff_t(i) + 1;
            nextLineStart = i + 1;
        } else if (c == '\n') {
            breakAt = std::ptrdiff_t(i);
            nextLineStart = i + 1;
        }
        if (breakAt != -1) {
            text += indentation + nextNameSection() + ' ';
            text += description.substr(lineStart, std::size_t(breakAt) - lineStart) + '\n';
            x = 0;
            lastBreakable = -1;
            lineStart = nextLineStart;
            if (lineStart < length && description[lineStart] == ' ')
                ++lineStart;
            i = lineStart;
        }
    }
    while (nameIndex < names.size())
        text += indentation + nextNameSection() + '\n';
    return text;
}

// A command's options: CLI11 holds their names, descriptions and the values given. The
// words are walked by the client's long-standing rules, which CLI11's own parser words
// differently: "-port" is "--port", "--o" is "-o", "--port=x" and "--port x" are the
// same, a value may start with a dash, and the messages for a word that does not fit.
class Options {
public:
    explicit Options(Command command) : infos_(OptionsOf(command))
    {
        app_.set_help_flag();
        for (const OptionInfo& info : infos_) {
            CLI::Option* option = *info.valueName != '\0' ? app_.add_option(info.names, info.description)
                                                          : app_.add_flag(info.names, info.description);
            options_.push_back(option);
        }
    }

    // Walks the words after the program's name; returns what is wrong with them, or nothing.
    // A value that does not fit outweighs unknown names.
    std::string parse(const std::vector<std::string>& words)
    {
        std::string error;
        std::vector<std::string> unknown;
        bool onlyArguments = false;
        for (std::size_t i = 1; i < words.size(); ++i) {
            const std::string& word = words[i];
            if (onlyArguments || word.size() < 2 || word[0] != '-') {
                arguments_.push_back(word);
            } else if (word == "--") {
                onlyArguments = true;
            } else if (std::string problem = readOption(words, i, unknown); !problem.empty()) {
                error = std::move(problem);
            }
        }
        return error.empty() ? UnknownOptionsText(unknown) : error;
    }

    // By its long name; an option the command does not have is never set.
    bool isSet(const char* name) const
    {
        const std::size_t index = find(name);
        return index < options_.size() && options_[index]->count() != 0;
    }

    // The last value given, or the default.
    std::string value(const char* name) const
    {
        const std::size_t index = find(name);
        if (index == options_.size())
            return {};
        const CLI::Option* option = options_[index];
        return option->count() != 0 ? option->results().back() : std::string(infos_[index].defaultValue);
    }

    const std::vector<std::string>& arguments() const { return arguments_; }

    // "Options:" and a line or more for each.
    std::string helpText() const
    {
        std::vector<std::string> names;
        std::size_t longest = 0;
        for (std::size_t i = 0; i < infos_.size(); ++i) {
            names.push_back(NamesInHelp(*options_[i], infos_[i].valueName));
            longest = std::max(longest, names.back().size());
        }
        const std::size_t width = std::min<std::size_t>(50, longest + 1);
        std::string text = "Options:\n";
        for (std::size_t i = 0; i < infos_.size(); ++i)
            text += OptionHelpLines(names[i], width, infos_[i].description);
        return text;
    }

private:
    // The option words[i] names, with its value, which may be the next word (then `i`
    // moves on to it). A name the command does not know goes to `unknown`. Returns what
    // is wrong with the value, or nothing.
    std::string readOption(const std::vector<std::string>& words, std::size_t& i, std::vector<std::string>& unknown)
    {
        const std::string& word = words[i];
        const std::size_t dashes = word[1] == '-' ? 2 : 1;
        const std::size_t assign = word.find('=');
        const std::string name = word.substr(dashes, assign == std::string::npos ? assign : assign - dashes);
        const std::size_t index = find(name);
        if (index == options_.size()) {
            unknown.push_back(name);
            return {};
        }
        CLI::Option& option = *options_[index];
        if (!takesValue(index)) {
            if (assign != std::string::npos)
                return "Unexpected value after '" + word.substr(0, assign) + "'.";
            option.add_result(std::string());
        } else if (assign != std::string::npos) {
            option.add_result(word.substr(assign + 1));
        } else if (i + 1 < words.size()) {
            option.add_result(words[++i]);
        } else {
            return "Missing value after '" + word + "'.";
        }
        return {};
    }

    static std::string UnknownOptionsText(const std::vector<std::string>& unknown)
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

    // "-o, --output <file>".
    static std::string NamesInHelp(const CLI::Option& option, const std::string& valueName)
    {
        std::string text;
        for (const std::string& name : option.get_snames())
            text += (text.empty() ? "-" : ", -") + name;
        for (const std::string& name : option.get_lnames())
            text += (text.empty() ? "--" : ", --") + name;
        return valueName.empty() ? text : text + " <" + valueName + ">";
    }

    bool takesValue(std::size_t index) const { return *infos_[index].valueName != '\0'; }

    // The option a word names without its dashes, by either of its names; none: the count.
    std::size_t find(const std::string& name) const
    {
        if (name.empty())
            return infos_.size();
        const CLI::Option* option = app_.get_option_no_throw(name.size() == 1 ? "-" + name : "--" + name);
        return std::size_t(std::find(options_.begin(), options_.end(), option) - options_.begin());
    }

    std::vector<OptionInfo> infos_;
    CLI::App app_{"", kProgram};
    std::vector<CLI::Option*> options_;
    std::vector<std::string> arguments_;
};

// Breaks a paragraph into lines of at most `width` characters, at blanks.
std::string Wrapped(const std::string& paragraph, std::size_t width = 79)
{
    std::string text, line, word;
    const auto addWord = [&] {
        if (word.empty())
            return;
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            text += line + '\n';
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
    addWord();
    return text + line + '\n';
}

std::string CommandHelp(const CommandInfo& info, const Options& options)
{
    std::string usage = "Usage: skarvelo-cli " + std::string(info.name) + " " + info.arguments + " [options]\n";
    if (const std::size_t doubled = usage.find("  "); doubled != std::string::npos)
        usage.erase(doubled, 1);
    return usage + Wrapped(info.description) + "\n" + options.helpText();
}

std::string AsciiLower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

adapter::FrameFormat FormatByName(const std::string& text, const std::string& command)
{
    const std::string name = AsciiLower(text);
    if (name == "png")
        return adapter::FrameFormat::Png;
    if (name == "pgm")
        return adapter::FrameFormat::Pgm;
    if (name == "raw")
        return adapter::FrameFormat::Raw;
    Fail("--format: '" + text + "' is none of png, pgm, raw", command);
}

// The devices given for COM1..COM4, as the bytes given; empty where none is.
std::array<std::string, kComPortCount> ComDevicesGiven(const Options& options)
{
    static const std::array<const char*, kComPortCount> kNames{"com1", "com2", "com3", "com4"};
    std::array<std::string, kComPortCount> devices;
    for (std::size_t i = 0; i < devices.size(); ++i)
        devices[i] = options.value(kNames[i]);
    return devices;
}

// Where the system names its ports COMn itself, COM1 is its own port: a --com1 that
// stood for another would hide it, and one that changed nothing would grab elsewhere.
void RefuseComDevicesWhereComIsTheSystems(const std::array<std::string, kComPortCount>& devices)
{
    if (!SystemNamesPortsAsCom())
        return;
    for (std::size_t i = 0; i < devices.size(); ++i)
        if (!devices[i].empty()) {
            const std::string option = "--com" + std::to_string(i + 1);
            throw UsageError{OneLine(option + " " + devices[i] +
                                     ": this system names its ports itself; give the port as --port " + devices[i])};
        }
}

void ReadPortSettings(const Options& options, Command command, const std::string& name, PortSettings& port)
{
    port.comDevices = ComDevicesGiven(options);
    RefuseComDevicesWhereComIsTheSystems(port.comDevices);
    if (command == Command::Ports)
        return;
    port.port = options.value("port");
    if (port.port.empty())
        Fail("--port: no device given", name);
    port.speed = IntegerOption("--speed", options.value("speed"), name);
    port.dataBits = IntegerOption("--data-bits", options.value("data-bits"), name);
    if (const LineProblem problem = CheckLine(port.line()))
        Fail(std::string(problem.field == LineField::Speed ? "--speed: " : "--data-bits: ") + problem.message, name);
    const std::string parity = options.value("parity");
    const std::optional<LineParity> named = ParityNamed(parity, NameCase::Any);
    if (!named)
        Fail("--parity: '" + parity + "' is none of None, Odd, Even", name);
    port.parity = *named;
}

void ReadFrameOutput(const Options& options, const std::string& command, Request& request)
{
    request.output = options.value("output");
    if (request.command == Command::Series && request.output.empty())
        Fail("series needs -o PATTERN (or -o - for stdout)", command);
    const bool toStdout = request.output == "-";
    if (options.isSet("format")) {
        request.format = FormatByName(options.value("format"), command);
    } else if (toStdout) {
        request.format = adapter::FrameFormat::Raw;
    } else if (!request.output.empty()) {
        const std::optional<adapter::FrameFormat> byName = adapter::FrameFormatForName(request.output);
        if (!byName)
            Fail("'" + request.output + "' ends in none of .png, .pgm, .raw (or give --format)", command);
        request.format = *byName;
    }
    if (request.command == Command::Series && !toStdout) {
        const std::string problem = adapter::FramePatternProblem(request.output);
        if (!problem.empty())
            Fail(problem, command);
    }
}

// A number of seconds as a person writes it ("2", "0.5", "1e3"), blanks around it allowed.
std::optional<double> SecondsOfText(std::string text)
{
    const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!text.empty() && blank(text.back()))
        text.pop_back();
    std::size_t start = 0;
    while (start < text.size() && blank(text[start]))
        ++start;
    if (start < text.size() && text[start] == '+')
        ++start;
    double seconds = 0.0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data() + start, end, seconds);
    if (start == text.size() || error != std::errc() || stop != end)
        return std::nullopt;
    return seconds;
}

void ReadSeriesLimits(const Options& options, const std::string& command, Request& request)
{
    if (options.isSet("count") && options.isSet("duration"))
        Fail("give --count or --duration, not both", command);
    if (options.isSet("count")) {
        const std::int32_t count = IntegerOption("--count", options.value("count"), command);
        if (count < 1)
            Fail("--count: " + std::to_string(count) + " is less than one " +
                     (request.command == Command::Spot ? "reading" : "frame"),
                 command);
        request.count = count;
    }
    if (options.isSet("duration")) {
        const std::optional<double> seconds = SecondsOfText(options.value("duration"));
        if (!seconds || !(*seconds > 0.0) || *seconds > 1e9)
            Fail("--duration: '" + options.value("duration") + "' is not a number of seconds above 0", command);
        request.seconds = *seconds;
    }
    request.progress = options.isSet("progress");
}

void ReadSpotOptions(const Options& options, const std::string& command, Request& request)
{
    request.json = options.isSet("json");
    request.follow = options.isSet("follow");
    const bool csv = options.isSet("csv");
    const bool jsonLines = options.isSet("json-lines");
    if (!request.follow) {
        for (const char* name : {"count", "duration", "csv", "json-lines"})
            if (options.isSet(name))
                Fail("--" + std::string(name) + " goes with --follow", command);
        return;
    }
    if (request.json)
        Fail("--json prints one reading; with --follow give --json-lines", command);
    if (csv && jsonLines)
        Fail("give --csv or --json-lines, not both", command);
    request.lines = csv ? Request::Lines::Csv : jsonLines ? Request::Lines::JsonLines : Request::Lines::Text;
    ReadSeriesLimits(options, command, request);
}

std::vector<std::string> SplitAtCommas(const std::string& text)
{
    std::vector<std::string> parts{std::string()};
    for (const char c : text) {
        if (c == ',')
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

std::vector<std::string> RegisterTexts(const Options& options, const std::string& command)
{
    const bool regs = options.isSet("regs");
    const bool preset = options.isSet("preset");
    if (regs == preset)
        Fail("upload needs --regs or --preset, one of them", command);
    if (preset) {
        const std::string name = options.value("preset");
        const adapter::Preset* found = adapter::FindPreset(name, adapter::NameMatch::AnyCase);
        if (!found)
            Fail("--preset: '" + name + "' is none of Tag, Nacht, Extr, Raum", command);
        return {found->registers.begin(), found->registers.end()};
    }
    const std::vector<std::string> texts = SplitAtCommas(options.value("regs"));
    if (texts.size() != adapter::kRegisterCount)
        Fail("--regs: " + std::to_string(texts.size()) + " texts given, the camera has " +
                 std::to_string(adapter::kRegisterCount) + " registers",
             command);
    return texts;
}

// Every text is converted before anything is sent: one that does not convert stops the
// upload before it starts.
void ReadRegisters(const Options& options, const std::string& command, Request& request)
{
    const std::vector<std::string> texts = RegisterTexts(options, command);
    for (std::size_t i = 0; i < adapter::kRegisterCount; ++i) {
        const std::optional<std::int32_t> value = adapter::IntegerOfText(texts[i]);
        if (!value)
            Fail("--regs: Reg " + std::to_string(i) + ": " + adapter::NotAnIntegerMessage(texts[i]) +
                     "; nothing was sent",
                 command);
        request.registers[i] = adapter::RegisterByte(*value);
    }
}

// No command word: the version, the overview, or what is missing.
Request RequestWithoutCommand(const std::vector<std::string>& arguments)
{
    Request request;
    if (Contains(arguments, "--version")) {
        request.command = Command::Version;
        request.text = kProgram + " " + SKARVELO_VERSION + "\n";
        return request;
    }
    if (Contains(arguments, "--help") || Contains(arguments, "-h")) {
        request.text = OverviewText();
        return request;
    }
    Fail(arguments.size() > 1 ? "no command given" : "a command is needed");
}

} // namespace

Request ParseCommandLine(const std::vector<std::string>& arguments)
{
    const std::size_t index = CommandIndex(arguments);
    if (index >= arguments.size())
        return RequestWithoutCommand(arguments);
    const std::string name = arguments[index];
    const CommandInfo* info = FindCommand(name);
    if (!info)
        Fail("'" + name + "' is no command");
    Request request;
    request.command = info->command;

    std::vector<std::string> rest = arguments;
    rest.erase(rest.begin() + std::ptrdiff_t(index));
    Options options(info->command);
    if (const std::string error = options.parse(rest); !error.empty())
        Fail(error, name);
    if (options.isSet("help")) {
        request.text = CommandHelp(*info, options);
        request.command = Command::Help;
        return request;
    }
    if (!options.arguments().empty())
        Fail("unexpected argument '" + options.arguments().front() + "'", name);

    ReadPortSettings(options, info->command, name, request.port);
    switch (request.command) {
    case Command::Grab:
        ReadFrameOutput(options, name, request);
        request.spot = options.isSet("spot");
        break;
    case Command::Series:
        ReadFrameOutput(options, name, request);
        ReadSeriesLimits(options, name, request);
        request.spot = options.isSet("spot");
        request.csv = options.value("csv");
        if (options.isSet("csv") && request.csv.empty())
            Fail("--csv: no file given", name);
        break;
    case Command::Spot:
        ReadSpotOptions(options, name, request);
        break;
    case Command::Upload:
        ReadRegisters(options, name, request);
        break;
    default:
        break;
    }
    return request;
}

} // namespace cli
