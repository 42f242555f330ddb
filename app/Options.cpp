// SPDX-License-Identifier: MIT
#include "app/Options.h"

#include "ui/runtime/ComOptions.h"

#include <QCommandLineParser>

// Turns the command line into an Options value and leaves printing and exiting to the caller. A
// parse error returns at once with its text; otherwise unknown options and stray arguments are
// gathered as messages in options.ignored, the COM devices and the demo flag are filled in, and
// the action is chosen last. Where several actions are asked for, help wins over version, and
// version over the port list.
Options ParseOptions(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Skarvelo: grabs frames from a 128 x 120 greyscale camera through its adapter on a serial line."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the version."));
    const QCommandLineOption listPorts(QStringLiteral("list-ports"),
                                       QStringLiteral("Print which device stands behind COM1 to COM4, and exit."));
    const QCommandLineOption demo(QStringLiteral("demo"),
                                  QStringLiteral("Run a simulated camera adapter inside the program, as COM1."));
    // The same option objects are registered with the parser here and handed to ComDevicesGiven
    // later to read their values.
    const std::array<QCommandLineOption, kComPortCount> com = ComDeviceOptions();
    parser.addOptions({help, version, listPorts, demo});
    for (const QCommandLineOption& option : com)
        parser.addOption(option);

    // "-platform" is one option, as Qt reads it, not eight letters.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);

    Options options;
    // parse() also fails on unknown options, which are tolerated here, so only a failure without
    // any unknown name is an error, such as a value given to a flag: "--demo=1".
    if (!parser.parse(arguments) && parser.unknownOptionNames().isEmpty()) {
        options.action = Options::Action::Error;
        options.text = parser.errorText() + QStringLiteral("\nTry 'skarvelo --help'.\n");
        return options;
    }
    for (const QString& name : parser.unknownOptionNames())
        options.ignored << QStringLiteral("skarvelo: ignoring unknown option '%1'").arg(name);
    for (const QString& argument : parser.positionalArguments())
        options.ignored << QStringLiteral("skarvelo: ignoring unexpected argument '%1'").arg(argument);
    // Set before the action is chosen, so they are filled in for the port list too.
    options.comDevices = ComDevicesGiven(parser, com);
    options.demo = parser.isSet(demo);
    if (parser.isSet(help)) {
        options.action = Options::Action::Help;
        QString text = parser.helpText();
        // The usage line names the program, however it was started.
        text.replace(0, text.indexOf(QLatin1Char('\n')), QStringLiteral("Usage: skarvelo [options]"));
        options.text = text;
    } else if (parser.isSet(version)) {
        options.action = Options::Action::Version;
        // SKARVELO_VERSION has to be a string literal, as QStringLiteral builds its data at
        // compile time.
        options.text = QStringLiteral("skarvelo %1\n").arg(QStringLiteral(SKARVELO_VERSION));
    } else if (parser.isSet(listPorts)) {
        options.action = Options::Action::ListPorts;
    }
    return options;
}
