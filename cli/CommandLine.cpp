// SPDX-License-Identifier: MIT
#include "cli/CommandLine.h"

#include "adapter/FramePattern.h"
#include "adapter/IntegerText.h"
#include "adapter/Presets.h"
#include "cli/Help.h"
#include "cli/OneLine.h"
#include "cli/OptionParser.h"
#include "platform/ComPorts.h"

#include <charconv>

using namespace camlink;

namespace cli {
namespace {

// Turns the argument list into one checked Request, or throws UsageError. ParseCommandLine finds
// the command word, parses the other words against that command's options, then reads the port
// settings and after them the options of the command itself. Request starts with usable defaults,
// and the readers overwrite only what applies. Some of them branch on request.command, so it must
// be set before they run. Failed checks end in an exception, so the code after a check can rely on
// what it tested.
const std::string kProgram = "skarvelo-cli";

// Only the message is folded by OneLine; the hint follows on a second line. With command "grab" it
// reads "Try 'skarvelo-cli grab --help'.", and without a command it names the program's own help.
[[noreturn]] void Fail(const std::string& message, const std::string& command = {})
{
    const std::string help = command.empty() ? kProgram + " --help" : kProgram + " " + command + " --help";
    throw UsageError{OneLine(message) + "\nTry '" + help + "'."};
}

std::int32_t IntegerOption(const std::string& option, const std::string& text, const std::string& command)
{
    const std::optional<std::int32_t> value = adapter::IntegerOfText(text);
    if (!value)
        Fail(option + ": " + adapter::NotAnIntegerMessage(text), command);
    return *value;
}

// Changes only A to Z, whatever the locale; bytes of non-ASCII characters pass through untouched.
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
    // Quotes the text as typed, not the lowered copy used for matching.
    Fail("--format: '" + text + "' is none of png, pgm, raw", command);
}

// The devices given for COM1..COM4, as the bytes given; empty where none is.
std::array<std::string, kComPortCount> ComDevicesGiven(const ParsedOptions& options)
{
    std::array<std::string, kComPortCount> devices;
    // Bounded by both tables, so a slot without an option stays empty, which later code reads as
    // not given.
    for (std::size_t i = 0; i < devices.size() && i < ComOptions().size(); ++i)
        devices[i] = options.value(ComOptions()[i].option);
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
            // Slots count from 0 and options from 1: slot 0 is --com1.
            const std::string option = "--com" + std::to_string(i + 1);
            throw UsageError{OneLine(option + " " + devices[i] +
                                     ": this system names its ports itself; give the port as --port " + devices[i])};
        }
}

// The line's settings are checked here, before any port opens, and only here.
void RefuseInvalidLine(const PortSettings& port, const std::string& command)
{
    // A problem converts to true. Whatever field it names other than the speed is reported under
    // --data-bits.
    if (const LineProblem problem = CheckLine(port.line()))
        Fail(std::string(problem.field == LineField::Speed ? "--speed: " : "--data-bits: ") + problem.message, command);
}

void ReadLineSettings(const ParsedOptions& options, const std::string& command, PortSettings& port)
{
    port.speed = IntegerOption("--speed", options.value(Option::Speed), command);
    port.dataBits = IntegerOption("--data-bits", options.value(Option::DataBits), command);
    // Parity is read only after this, so port.line() still carries the default None here, and a
    // bad speed or data bits value is reported ahead of a bad parity.
    RefuseInvalidLine(port, command);
    const std::string parity = options.value(Option::Parity);
    const std::optional<LineParity> named = ParityNamed(parity, NameCase::Any);
    if (!named)
        Fail("--parity: '" + parity + "' is none of None, Odd, Even", command);
    port.parity = *named;
}

void ReadPortSettings(const ParsedOptions& options, const CommandEntry& command, PortSettings& port)
{
    // Read before the takesPort test because a command that opens no port can still use the
    // devices: RunPorts hands them on for its listing.
    port.comDevices = ComDevicesGiven(options);
    RefuseComDevicesWhereComIsTheSystems(port.comDevices);
    if (!command.takesPort)
        return;
    port.port = options.value(Option::Port);
    if (port.port.empty())
        Fail("--port: no device given", command.name);
    ReadLineSettings(options, command.name, port);
}

// An explicit --format wins, then raw for stdout, then the ending of the file name. With no output
// given, which only series refuses, the format keeps its default, Png.
void ReadFrameOutput(const ParsedOptions& options, const std::string& command, Request& request)
{
    request.output = options.value(Option::Output);
    if (request.command == Command::Series && request.output.empty())
        Fail("series needs -o PATTERN (or -o - for stdout)", command);
    const bool toStdout = request.output == "-";
    if (options.isSet(Option::Format)) {
        request.format = FormatByName(options.value(Option::Format), command);
    } else if (toStdout) {
        request.format = adapter::FrameFormat::Raw;
    } else if (!request.output.empty()) {
        const std::optional<adapter::FrameFormat> byName = adapter::FrameFormatForName(request.output);
        if (!byName)
            Fail("'" + request.output + "' ends in none of .png, .pgm, .raw (or give --format)", command);
        request.format = *byName;
    }
    // Only a series written to files makes a name per frame out of the output text, so only then
    // must it be a valid pattern.
    if (request.command == Command::Series && !toStdout) {
        const std::string problem = adapter::FramePatternProblem(request.output);
        if (!problem.empty())
            Fail(problem, command);
    }
}

// A number of seconds as a person writes it ("2", "0.5", "1e3"), blanks around it allowed.
std::optional<double> SecondsOfText(std::string text)
{
    // The range from tab to carriage return covers the five ASCII control blanks, independent of
    // the locale.
    const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!text.empty() && blank(text.back()))
        text.pop_back();
    std::size_t start = 0;
    while (start < text.size() && blank(text[start]))
        ++start;
    // std::from_chars accepts a leading minus but no plus, so one plus is skipped by hand.
    if (start < text.size() && text[start] == '+')
        ++start;
    double seconds = 0.0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data() + start, end, seconds);
    // The whole text must be used up: "2s" stops at the s and is refused, while " 2 " has lost its
    // blanks by now and gives 2. Text of blanks alone is empty here, and "1e999" fails as out of
    // range.
    if (start == text.size() || error != std::errc() || stop != end)
        return std::nullopt;
    return seconds;
}

void ReadSeriesLimits(const ParsedOptions& options, const std::string& command, Request& request)
{
    if (options.isSet(Option::Count) && options.isSet(Option::Duration))
        Fail("give --count or --duration, not both", command);
    if (options.isSet(Option::Count)) {
        const std::int32_t count = IntegerOption("--count", options.value(Option::Count), command);
        if (count < 1)
            Fail("--count: " + std::to_string(count) + " is less than one " +
                     (request.command == Command::Spot ? "reading" : "frame"),
                 command);
        request.count = count;
    }
    if (options.isSet(Option::Duration)) {
        const std::optional<double> seconds = SecondsOfText(options.value(Option::Duration));
        // Written as !(x > 0.0) so that NaN, which from_chars can read from "nan", is refused too;
        // the upper limit also catches infinity.
        if (!seconds || !(*seconds > 0.0) || *seconds > 1e9)
            Fail("--duration: '" + options.value(Option::Duration) + "' is not a number of seconds above 0", command);
        request.seconds = *seconds;
    }
    request.progress = options.isSet(Option::Progress);
}

void ReadSpotOptions(const ParsedOptions& options, const std::string& command, Request& request)
{
    request.json = options.isSet(Option::Json);
    request.follow = options.isSet(Option::Follow);
    const bool csv = options.isSet(Option::Csv);
    const bool jsonLines = options.isSet(Option::JsonLines);
    if (!request.follow) {
        // Without --follow there is exactly one reading, so limits and line formats are refused
        // rather than silently ignored.
        for (const Option option : {Option::Count, Option::Duration, Option::Csv, Option::JsonLines})
            if (options.isSet(option))
                Fail(OptionName(option) + " goes with --follow", command);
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
    // Starts with one empty part, so there is always one part more than there are commas: "1,,3"
    // gives three with an empty middle one, and empty text gives one. Empty parts are kept so that
    // the register count and positions stay true.
    std::vector<std::string> parts{std::string()};
    for (const char c : text) {
        if (c == ',')
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

std::vector<std::string> RegisterTexts(const ParsedOptions& options, const std::string& command)
{
    const bool regs = options.isSet(Option::Regs);
    const bool preset = options.isSet(Option::Preset);
    // Equal flags mean neither or both were given; one message serves for the two cases.
    if (regs == preset)
        Fail("upload needs --regs or --preset, one of them", command);
    if (preset) {
        const std::string name = options.value(Option::Preset);
        const adapter::Preset* found = adapter::FindPreset(name, adapter::NameMatch::AnyCase);
        if (!found)
            Fail("--preset: '" + name + "' is none of Tag, Nacht, Extr, Raum", command);
        // A preset is handed back as texts too, so it goes through the same conversion as --regs.
        return {found->registers.begin(), found->registers.end()};
    }
    const std::vector<std::string> texts = SplitAtCommas(options.value(Option::Regs));
    if (texts.size() != adapter::kRegisterCount)
        Fail("--regs: " + std::to_string(texts.size()) + " texts given, the camera has " +
                 std::to_string(adapter::kRegisterCount) + " registers",
             command);
    return texts;
}

// Every text is converted before anything is sent: one that does not convert stops the
// upload before it starts.
void ReadRegisters(const ParsedOptions& options, const std::string& command, Request& request)
{
    const std::vector<std::string> texts = RegisterTexts(options, command);
    for (std::size_t i = 0; i < adapter::kRegisterCount; ++i) {
        const std::optional<std::int32_t> value = adapter::IntegerOfText(texts[i]);
        // Registers before the failing one are already filled, but Fail throws and the half-filled
        // Request never reaches the caller.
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
    // Asked before help, so a line with both options prints the version.
    if (AsksForProgramOption(arguments, Option::Version)) {
        request.command = Command::Version;
        request.text = kProgram + " " + SKARVELO_VERSION + "\n";
        return request;
    }
    if (AsksForProgramOption(arguments, Option::Help)) {
        // request.command keeps its default, Help, which makes RunRequest print this text.
        request.text = OverviewText();
        return request;
    }
    Fail(arguments.size() > 1 ? "no command given" : "a command is needed");
}

void ReadCommandOptions(const ParsedOptions& options, const std::string& command, Request& request)
{
    switch (request.command) {
    case Command::Grab:
        ReadFrameOutput(options, command, request);
        request.spot = options.isSet(Option::Spot);
        break;
    case Command::Series:
        ReadFrameOutput(options, command, request);
        ReadSeriesLimits(options, command, request);
        request.spot = options.isSet(Option::Spot);
        request.csv = options.value(Option::Csv);
        // SeriesRecord takes an empty path to mean that no record is wanted, so an empty name must
        // be refused here or the record would be dropped without a word. For spot, the same option
        // is only tested for being set.
        if (options.isSet(Option::Csv) && request.csv.empty())
            Fail("--csv: no file given", command);
        break;
    case Command::Spot:
        ReadSpotOptions(options, command, request);
        break;
    case Command::Upload:
        ReadRegisters(options, command, request);
        break;
    // The remaining commands have no options of their own to read.
    default:
        break;
    }
}

} // namespace

Request ParseCommandLine(const std::vector<std::string>& arguments)
{
    const std::size_t index = CommandWordIndex(arguments);
    if (index >= arguments.size())
        return RequestWithoutCommand(arguments);
    const std::string name = arguments[index];
    const CommandEntry* command = FindCommand(name);
    if (!command)
        Fail("'" + name + "' is no command");

    std::vector<std::string> words(arguments.begin() + 1, arguments.end());
    // words lacks the program's name, so positions shift down by one: a command word at index 3 of
    // the arguments is at 2 here. Options on both sides of it are then parsed together.
    words.erase(words.begin() + std::ptrdiff_t(index - 1));
    ParsedOptions options(OptionsOf(*command));
    if (const std::string error = options.parse(words); !error.empty())
        Fail(error, name);
    Request request;
    // Comes before the checks for required options, so "series --help" works without -o. An error
    // from parse is still reported first.
    if (options.isSet(Option::Help)) {
        request.text = CommandHelp(*command);
        return request;
    }
    if (!options.arguments().empty())
        Fail("unexpected argument '" + options.arguments().front() + "'", name);
    // Must precede ReadCommandOptions, which switches on it, as do the checks that tell series
    // from grab and spot.
    request.command = command->command;
    ReadPortSettings(options, *command, request.port);
    ReadCommandOptions(options, name, request);
    return request;
}

} // namespace cli
