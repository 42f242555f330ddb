// SPDX-License-Identifier: MIT
#include "cli/CommandLine.h"

#include "adapter/Presets.h"
#include "cli/FramePattern.h"
#include "cli/OneLine.h"
#include "platform/ComOptions.h"
#include "adapter/IntegerText.h"
#include "platform/LocalText.h"

#include <QCommandLineParser>

#include <initializer_list>

namespace cli {
namespace {

const QString kProgram = QStringLiteral("skarvelo-cli");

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
    {Command::Spot, "spot", "[--json]", "the adapter's four spot values",
     "Ask the adapter for its four spot values and print them: brightness=.. threshold=.. y=.. x=.."},
    {Command::Upload, "upload", "--regs R0,R1,..,R7 | --preset NAME", "the eight camera registers",
     "Send the eight camera registers: eight integer texts (decimal, or hexadecimal after $ or 0x), each sent as "
     "its low eight bits, or a preset: Tag, Nacht, Extr, Raum. Every text is checked before anything is sent."},
};

const CommandInfo* FindCommand(const QString& name)
{
    for (const CommandInfo& info : kCommands)
        if (name == QLatin1String(info.name))
            return &info;
    return nullptr;
}

QString OverviewText()
{
    QString text =
        QStringLiteral("Usage: skarvelo-cli COMMAND [options]\n"
                       "Drives the 128 x 120 greyscale camera through its adapter on a serial line.\n\nCommands:\n");
    for (const CommandInfo& info : kCommands)
        text += QStringLiteral("  %1 %2\n").arg(QLatin1String(info.name), -7).arg(QLatin1String(info.summary));
    text += QStringLiteral("\nPort options, for every command but ports:\n"
                           "  --port DEVICE     the adapter's serial device, or COM1 to COM4 (default COM1)\n"
                           "  --speed N         bits per second (default 115200)\n"
                           "  --data-bits N     5 to 8 (default 8)\n"
                           "  --parity P        None, Odd or Even (default None)\n"
                           "  --com1 DEVICE     the device behind COM1 (likewise --com2 to --com4)\n"
                           "\n'skarvelo-cli COMMAND --help' describes a command.\n"
                           "Exit status: 0 success, 1 a device or line failure, 2 a usage error,\n"
                           "130 ended by Ctrl+C (SIGINT), 143 by SIGTERM.\n");
    return text;
}

[[noreturn]] void Fail(const QString& message, const QString& command = QString())
{
    const QString help = command.isEmpty() ? kProgram + QStringLiteral(" --help")
                                           : kProgram + QLatin1Char(' ') + command + QStringLiteral(" --help");
    throw UsageError{OneLine(message) + QStringLiteral("\nTry '") + help + QStringLiteral("'.")};
}

// The options that take a value, so that the command word can be told from a value.
const QStringList kValueOptions{"--port",   "--speed", "--data-bits", "--parity", "--com1",
                                "--com2",   "--com3",  "--com4",      "-o",       "--output",
                                "--format", "--count", "--duration",  "--regs",   "--preset"};

// The first word that is neither an option nor an option's value.
qsizetype CommandIndex(const QStringList& arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& word = arguments[i];
        if (kValueOptions.contains(word)) {
            ++i;
            continue;
        }
        if (word == QLatin1String("--"))
            return i + 1 < arguments.size() ? i + 1 : -1;
        if (!word.startsWith(QLatin1Char('-')) || word == QLatin1String("-"))
            return i;
    }
    return -1;
}

// The value of a text by the integer rules, or the rules' message for it.
std::optional<std::int32_t> IntegerOfText(const QString& text, QString& message)
{
    const QByteArray bytes = ToLocalBytes(text);
    const std::string_view view(bytes.constData(), std::size_t(bytes.size()));
    const std::optional<std::int32_t> value = adapter::IntegerOfText(view);
    if (!value)
        message = FromLocalBytes(QByteArray::fromStdString(adapter::NotAnIntegerMessage(view)));
    return value;
}

std::int32_t IntegerOption(const QString& option, const QString& text, const QString& command)
{
    QString message;
    const std::optional<std::int32_t> value = IntegerOfText(text, message);
    if (!value)
        Fail(option + QStringLiteral(": ") + message, command);
    return *value;
}

class Options {
    // First: the options' texts below depend on it.
    Command command_;

public:
    explicit Options(Command command) : command_(command)
    {
        parser_.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        add(help_);
        if (command != Command::Ports) {
            for (QCommandLineOption* option : {&port_, &speed_, &dataBits_, &parity_})
                add(*option);
        }
        for (QCommandLineOption& option : com_)
            add(option);
        switch (command) {
        case Command::Grab:
            for (QCommandLineOption* option : {&output_, &format_, &spot_})
                add(*option);
            break;
        case Command::Series:
            for (QCommandLineOption* option : {&output_, &format_, &count_, &duration_, &progress_})
                add(*option);
            break;
        case Command::Spot:
            add(json_);
            break;
        case Command::Upload:
            add(regs_);
            add(preset_);
            break;
        default:
            break;
        }
    }

    Command command() const { return command_; }

    QCommandLineParser parser_;
    QCommandLineOption help_{{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help.")};
    QCommandLineOption port_{QStringLiteral("port"), QStringLiteral("The adapter's device, or COM1 to COM4."),
                             QStringLiteral("device"), QStringLiteral("COM1")};
    QCommandLineOption speed_{QStringLiteral("speed"), QStringLiteral("Bits per second (default 115200)."),
                              QStringLiteral("n"), QStringLiteral("115200")};
    QCommandLineOption dataBits_{QStringLiteral("data-bits"), QStringLiteral("Data bits, 5 to 8 (default 8)."),
                                 QStringLiteral("n"), QStringLiteral("8")};
    QCommandLineOption parity_{QStringLiteral("parity"), QStringLiteral("None, Odd or Even (default None)."),
                               QStringLiteral("parity"), QStringLiteral("None")};
    std::array<QCommandLineOption, kComPortCount> com_ = ComDeviceOptions();
    QCommandLineOption output_{{QStringLiteral("o"), QStringLiteral("output")},
                               command_ == Command::Series
                                   ? QStringLiteral("File name pattern with %05d, or - for stdout.")
                                   : QStringLiteral("File to save the frame in, or - for stdout."),
                               QStringLiteral("file")};
    QCommandLineOption format_{QStringLiteral("format"),
                               QStringLiteral("png, pgm or raw, whatever the name ends in (for stdout: raw)."),
                               QStringLiteral("format")};
    QCommandLineOption spot_{QStringLiteral("spot"),
                             QStringLiteral("Also ask for the spot values and print them (on stderr with -o -).")};
    QCommandLineOption count_{QStringLiteral("count"), QStringLiteral("Take this many frames."), QStringLiteral("n")};
    QCommandLineOption duration_{QStringLiteral("duration"), QStringLiteral("Start no frame after this many seconds."),
                                 QStringLiteral("s")};
    QCommandLineOption progress_{QStringLiteral("progress"),
                                 QStringLiteral("Show the progress line even when stderr is not a terminal.")};
    QCommandLineOption json_{QStringLiteral("json"), QStringLiteral("Print the values as a JSON object.")};
    QCommandLineOption regs_{QStringLiteral("regs"), QStringLiteral("Eight register texts, separated by commas."),
                             QStringLiteral("texts")};
    QCommandLineOption preset_{QStringLiteral("preset"), QStringLiteral("A preset: Tag, Nacht, Extr or Raum."),
                               QStringLiteral("name")};

private:
    void add(QCommandLineOption& option) { parser_.addOption(option); }
};

// Breaks a paragraph into lines of at most `width` characters, at blanks.
QString Wrapped(const QString& paragraph, int width = 79)
{
    QString text, line;
    for (const QString& word : paragraph.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (!line.isEmpty() && line.size() + 1 + word.size() > width) {
            text += line + QLatin1Char('\n');
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    return text + line + QLatin1Char('\n');
}

QString CommandHelp(const CommandInfo& info, Options& options)
{
    QString text = options.parser_.helpText();
    // Qt's usage line names the binary as started and knows nothing of the command.
    const qsizetype firstLineEnd = text.indexOf(QLatin1Char('\n'));
    const QString usage = QStringLiteral("Usage: skarvelo-cli %1 %2 [options]\n")
                              .arg(QLatin1String(info.name), QLatin1String(info.arguments))
                              .replace(QStringLiteral("  "), QStringLiteral(" "));
    return usage + Wrapped(QLatin1String(info.description)) + text.mid(firstLineEnd + 1);
}

adapter::FrameFormat FormatByName(const QString& text, const QString& command)
{
    const QString name = text.toLower();
    if (name == QLatin1String("png"))
        return adapter::FrameFormat::Png;
    if (name == QLatin1String("pgm"))
        return adapter::FrameFormat::Pgm;
    if (name == QLatin1String("raw"))
        return adapter::FrameFormat::Raw;
    Fail(QStringLiteral("--format: '%1' is none of png, pgm, raw").arg(text), command);
}

void ReadPortSettings(Options& options, const QString& command, PortSettings& port)
{
    QCommandLineParser& parser = options.parser_;
    port.comDevices = ComDevicesGiven(parser, options.com_);
    if (options.command() == Command::Ports)
        return;
    port.port = parser.value(options.port_);
    if (port.port.isEmpty())
        Fail(QStringLiteral("--port: no device given"), command);
    port.speed = IntegerOption(QStringLiteral("--speed"), parser.value(options.speed_), command);
    if (port.speed <= 0)
        Fail(QStringLiteral("--speed: %1 is no line speed").arg(port.speed), command);
    port.dataBits = IntegerOption(QStringLiteral("--data-bits"), parser.value(options.dataBits_), command);
    if (port.dataBits < 5 || port.dataBits > 8)
        Fail(QStringLiteral("--data-bits: %1 is not 5, 6, 7 or 8").arg(port.dataBits), command);
    const QString parity = parser.value(options.parity_);
    const std::optional<LineParity> named = ParityNamed(LocalBytesOf(parity), NameCase::Any);
    if (!named)
        Fail(QStringLiteral("--parity: '%1' is none of None, Odd, Even").arg(parity), command);
    port.parity = *named;
}

void ReadFrameOutput(Options& options, const QString& command, Request& request)
{
    QCommandLineParser& parser = options.parser_;
    request.output = parser.value(options.output_);
    if (request.command == Command::Series && request.output.isEmpty())
        Fail(QStringLiteral("series needs -o PATTERN (or -o - for stdout)"), command);
    const bool toStdout = request.output == QLatin1String("-");
    if (parser.isSet(options.format_)) {
        request.format = FormatByName(parser.value(options.format_), command);
    } else if (toStdout) {
        request.format = adapter::FrameFormat::Raw;
    } else if (!request.output.isEmpty()) {
        const std::optional<adapter::FrameFormat> byName =
            adapter::FrameFormatForName(ToLocalBytes(request.output).toStdString());
        if (!byName)
            Fail(QStringLiteral("'%1' ends in none of .png, .pgm, .raw (or give --format)").arg(request.output),
                 command);
        request.format = *byName;
    }
    if (request.command == Command::Series && !toStdout) {
        const QString problem = FramePatternProblem(request.output);
        if (!problem.isEmpty())
            Fail(problem, command);
    }
}

void ReadSeriesLimits(Options& options, const QString& command, Request& request)
{
    QCommandLineParser& parser = options.parser_;
    if (parser.isSet(options.count_) && parser.isSet(options.duration_))
        Fail(QStringLiteral("give --count or --duration, not both"), command);
    if (parser.isSet(options.count_)) {
        const std::int32_t count = IntegerOption(QStringLiteral("--count"), parser.value(options.count_), command);
        if (count < 1)
            Fail(QStringLiteral("--count: %1 is less than one frame").arg(count), command);
        request.count = count;
    }
    if (parser.isSet(options.duration_)) {
        bool ok = false;
        const double seconds = parser.value(options.duration_).toDouble(&ok);
        if (!ok || !(seconds > 0.0) || seconds > 1e9)
            Fail(QStringLiteral("--duration: '%1' is not a number of seconds above 0")
                     .arg(parser.value(options.duration_)),
                 command);
        request.seconds = seconds;
    }
    request.progress = parser.isSet(options.progress_);
}

QStringList RegisterTexts(Options& options, const QString& command)
{
    QCommandLineParser& parser = options.parser_;
    const bool regs = parser.isSet(options.regs_);
    const bool preset = parser.isSet(options.preset_);
    if (regs == preset)
        Fail(QStringLiteral("upload needs --regs or --preset, one of them"), command);
    if (preset) {
        const QString name = parser.value(options.preset_);
        const QByteArray latin1 = name.toLatin1();
        const adapter::Preset* preset =
            QString::fromLatin1(latin1) == name
                ? adapter::FindPreset({latin1.constData(), std::size_t(latin1.size())}, adapter::NameMatch::AnyCase)
                : nullptr;
        if (!preset)
            Fail(QStringLiteral("--preset: '%1' is none of Tag, Nacht, Extr, Raum").arg(name), command);
        QStringList texts;
        for (std::string_view text : preset->registers)
            texts << QString::fromLatin1(text.data(), qsizetype(text.size()));
        return texts;
    }
    const QStringList texts = parser.value(options.regs_).split(QLatin1Char(','));
    if (texts.size() != adapter::kRegisterCount)
        Fail(QStringLiteral("--regs: %1 texts given, the camera has %2 registers")
                 .arg(texts.size())
                 .arg(adapter::kRegisterCount),
             command);
    return texts;
}

// Every text is converted before anything is sent: one that does not convert stops the
// upload before it starts.
void ReadRegisters(Options& options, const QString& command, Request& request)
{
    const QStringList texts = RegisterTexts(options, command);
    for (int i = 0; i < adapter::kRegisterCount; ++i) {
        QString message;
        const std::optional<std::int32_t> value = IntegerOfText(texts[i], message);
        if (!value)
            Fail(QStringLiteral("--regs: Reg %1: %2; nothing was sent").arg(i).arg(message), command);
        request.registers[std::size_t(i)] = adapter::RegisterByte(*value);
    }
}

} // namespace

Request ParseCommandLine(const QStringList& arguments)
{
    Request request;
    const qsizetype index = CommandIndex(arguments);
    if (index < 0) {
        if (arguments.contains(QStringLiteral("--version"))) {
            request.command = Command::Version;
            request.text = QStringLiteral("skarvelo-cli %1\n").arg(QStringLiteral(SKARVELO_VERSION));
            return request;
        }
        if (arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-h"))) {
            request.text = OverviewText();
            return request;
        }
        Fail(arguments.size() > 1 ? QStringLiteral("no command given") : QStringLiteral("a command is needed"));
    }
    const QString name = arguments[index];
    const CommandInfo* info = FindCommand(name);
    if (!info)
        Fail(QStringLiteral("'%1' is no command").arg(name));
    request.command = info->command;

    QStringList rest = arguments;
    rest.removeAt(index);
    Options options(info->command);
    if (!options.parser_.parse(rest))
        Fail(options.parser_.errorText(), name);
    if (options.parser_.isSet(options.help_)) {
        request.text = CommandHelp(*info, options);
        request.command = Command::Help;
        return request;
    }
    if (!options.parser_.positionalArguments().isEmpty())
        Fail(QStringLiteral("unexpected argument '%1'").arg(options.parser_.positionalArguments().first()), name);

    ReadPortSettings(options, name, request.port);
    switch (request.command) {
    case Command::Grab:
        ReadFrameOutput(options, name, request);
        request.spot = options.parser_.isSet(options.spot_);
        break;
    case Command::Series:
        ReadFrameOutput(options, name, request);
        ReadSeriesLimits(options, name, request);
        break;
    case Command::Spot:
        request.json = options.parser_.isSet(options.json_);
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
