// SPDX-License-Identifier: MIT
// The arguments: bytes of any kind in every form of an option, every spelling of one, the
// usage errors and the help of every command.
#include "client/CliTest.h"

// Runs the client as a child process and compares its exit status, stderr and stdout with fixed
// text. The first test saves a real frame from the simulated adapter. The spelling test names
// devices that do not exist, and the usage and help tests need no adapter. Each method ending in
// _data fills a table, and Qt Test runs the method of the same name once per row, which fetches
// the columns by name. Status 0 stands for success, 1 for a port that would not open, 2 for
// arguments that were refused.
void CliTest::argumentBytesReachEveryFormOfAnOption()
{
    // Has to live to the end of the test: both runs name its device, and the saved file is
    // compared with the last frame it sent.
    const auto adapter = StartAdapter();
    const QString folder = directory_.path();
    // printf turns octal 374 into the single byte FC (3*64 + 7*8 + 4 = 252). exec puts the client
    // in the shell's place, so the status and any kill on timeout belong to the client itself.
    const CliRun joined =
        RunCliByShell(QStringLiteral(R"sh(exec "$0" grab --output="$(printf '\374.raw')" --port "$1")sh"),
                      DeviceOfAdapter(*adapter), folder);
    // QVERIFY2 rather than QCOMPARE, so that a failure shows what the client wrote to stderr.
    QVERIFY2(joined.exitCode == 0, joined.err.constData());
    // Listing the whole folder as bytes also catches a second file, or one whose name was
    // re-encoded on the way.
    QCOMPARE(NamesIn(folder), QList<QByteArray>{"\xfc.raw"});
    QCOMPARE(ReadRawName(folder, "\xfc.raw"), BytesOf(adapter->lastFrame()));

    // Here the option and its value are separate arguments. The shell strips line breaks only from
    // the end of $(...), so the one in the middle of the name reaches the client.
    const CliRun refused =
        RunCliByShell(QStringLiteral(R"sh(exec "$0" grab -o "$(printf '\344\n.bmp')" --port "$1")sh"),
                      DeviceOfAdapter(*adapter), folder);
    QCOMPARE(refused.exitCode, 2);
    // The byte E4 comes back unchanged, but the line break is written as a backslash and an n, so
    // the message keeps to one line.
    QCOMPARE(refused.err, QByteArray("skarvelo-cli: '\xe4\\n.bmp' ends in none of .png, .pgm, .raw (or give --format)\n"
                                     "Try 'skarvelo-cli grab --help'.\n"));
}

// The forms the client has always taken: the device each reaches is the one the line names.
void CliTest::everySpellingOfAnOptionCounts_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("device");
    // Also missing, so in the row with two ports the error tells which of them was taken.
    const QString other = kNoDevice + "-other";
    QTest::newRow("two dashes") << QStringList{"spot", "--port", kNoDevice} << kNoDevice;
    QTest::newRow("joined by =") << QStringList{"spot", "--port=" + kNoDevice} << kNoDevice;
    // One dash before a long name still means the long name, not the short options p, o, r and t
    // run together.
    QTest::newRow("one dash") << QStringList{"spot", "-port", kNoDevice} << kNoDevice;
    QTest::newRow("one dash, joined") << QStringList{"spot", "-port=" + kNoDevice} << kNoDevice;
    QTest::newRow("before the command") << QStringList{"--port", kNoDevice, "spot"} << kNoDevice;
    QTest::newRow("one dash, before the command") << QStringList{"-port", kNoDevice, "spot"} << kNoDevice;
    QTest::newRow("the last one counts") << QStringList{"spot", "--port", other, "--port", kNoDevice} << kNoDevice;
    // An option that needs a value takes the next argument whatever it starts with, so -x becomes
    // the device.
    QTest::newRow("a value that starts with a dash") << QStringList{"spot", "--port", "-x"} << "-x";
    QTest::newRow("a value that looks like an option") << QStringList{"spot", "--port", "--json"} << "--json";
}

// No adapter is started: the device named in the refusal shows how the arguments were read.
void CliTest::everySpellingOfAnOptionCounts()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, device);
    const CliRun run = RunCli(arguments, directory_.path());
    // Status 1 means the arguments passed and opening the port failed; a spelling the client did
    // not know would give 2.
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(Lines(run.err), QStringList{"skarvelo-cli: cannot open " + device + ": no such device" + kPlugAdvice});
}

// The column "expected" holds the message without the program's name in front, and "help" the
// command that the second line advises. Once a command is recognised, the advice names that
// command's own help.
void CliTest::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("help");
    QTest::newRow("no command") << QStringList{} << "a command is needed"
                                << "skarvelo-cli --help";
    QTest::newRow("unknown command") << QStringList{"shoot"} << "'shoot' is no command"
                                     << "skarvelo-cli --help";
    QTest::newRow("line break in the command") << QStringList{"shoot\nnow"} << "'shoot\\nnow' is no command"
                                               << "skarvelo-cli --help";
    // Escape, tab and carriage return are expected in written-out form, so a quoted value cannot
    // steer the terminal that shows the message.
    QTest::newRow("terminal control in a value")
        << QStringList{"spot", "--parity", "\x1b[2J\tx\r"} << "--parity: '\\x1B[2J\\tx\\r' is none of None, Odd, Even"
        << "skarvelo-cli spot --help";
    QTest::newRow("line break in an option") << QStringList{"grab", "--fa\nst"} << "Unknown option 'fa\\nst'."
                                             << "skarvelo-cli grab --help";
    QTest::newRow("unknown option") << QStringList{"grab", "--fast"} << "Unknown option 'fast'."
                                    << "skarvelo-cli grab --help";
    // Unknown options are gathered into one message, in the order given and without their dashes;
    // -slow counts as one name.
    QTest::newRow("two unknown options") << QStringList{"grab", "--fast", "-slow"} << "Unknown options: fast, slow."
                                         << "skarvelo-cli grab --help";
    QTest::newRow("value missing") << QStringList{"spot", "--port"} << "Missing value after '--port'."
                                   << "skarvelo-cli spot --help";
    QTest::newRow("value for a switch") << QStringList{"spot", "--json=yes"} << "Unexpected value after '--json'."
                                        << "skarvelo-cli spot --help";
    QTest::newRow("value that starts with a dash")
        << QStringList{"spot", "-parity", "-x"} << "--parity: '-x' is none of None, Odd, Even"
        << "skarvelo-cli spot --help";
    QTest::newRow("stray argument") << QStringList{"spot", "now"} << "unexpected argument 'now'"
                                    << "skarvelo-cli spot --help";
    // After a bare -- the rest are plain arguments, so even --json, a switch spot knows, is a
    // stray one.
    QTest::newRow("argument after --") << QStringList{"spot", "--", "--json"} << "unexpected argument '--json'"
                                       << "skarvelo-cli spot --help";
    // The missing value is reported although the unknown option stands before it.
    QTest::newRow("value missing beside an unknown option")
        << QStringList{"spot", "--fast", "--port"} << "Missing value after '--port'."
        << "skarvelo-cli spot --help";
    // The complaint is about the file name, which shows that --o was accepted as -o and took f.bmp
    // as its value.
    QTest::newRow("short name after two dashes")
        << QStringList{"grab", "--o", "f.bmp"} << "'f.bmp' ends in none of .png, .pgm, .raw (or give --format)"
        << "skarvelo-cli grab --help";
    // The value f.bmp must not be mistaken for the command: grab is still found behind it, and the
    // option is judged by grab's rules.
    QTest::newRow("command's option before the command")
        << QStringList{"-o", "f.bmp", "grab"} << "'f.bmp' ends in none of .png, .pgm, .raw (or give --format)"
        << "skarvelo-cli grab --help";
    QTest::newRow("option of another command") << QStringList{"grab", "--count", "3"} << "Unknown option 'count'."
                                               << "skarvelo-cli grab --help";
    QTest::newRow("series without output")
        << QStringList{"series", "--count", "2"} << "series needs -o PATTERN (or -o - for stdout)"
        << "skarvelo-cli series --help";
    QTest::newRow("pattern without number")
        << QStringList{"series", "-o", "frame.png"} << "'frame.png' needs exactly one %d (or %05d) for the frame number"
        << "skarvelo-cli series --help";
    QTest::newRow("pattern with two numbers") << QStringList{"series", "-o", "f%d-%d.png"}
                                              << "'f%d-%d.png' needs exactly one %d (or %05d) for the frame number"
                                              << "skarvelo-cli series --help";
    // The pattern is quoted as given, whatever percent signs it holds.
    QTest::newRow("pattern too wide") << QStringList{"series", "-o", "c%021d.png"}
                                      << "the width in 'c%021d.png' is more than 20"
                                      << "skarvelo-cli series --help";
    // The doubled percent sign is a literal one and does not count as the number, so the check
    // goes on to %99d, whose width 99 is above 20.
    QTest::newRow("pattern too wide after a percent sign")
        << QStringList{"series", "-o", "%%1-%99d.png"} << "the width in '%%1-%99d.png' is more than 20"
        << "skarvelo-cli series --help";
    QTest::newRow("pattern with a string")
        << QStringList{"series", "-o", "f%s.png"} << "'f%s.png' may hold only %d, %5d or %05d and %% for a percent sign"
        << "skarvelo-cli series --help";
    QTest::newRow("unknown ending") << QStringList{"grab", "-o", "f.bmp"}
                                    << "'f.bmp' ends in none of .png, .pgm, .raw (or give --format)"
                                    << "skarvelo-cli grab --help";
    // With - for stdout there is no file ending to tell the format, so --format has to name it.
    QTest::newRow("unknown format") << QStringList{"grab", "-o", "-", "--format", "gif"}
                                    << "--format: 'gif' is none of png, pgm, raw"
                                    << "skarvelo-cli grab --help";
    QTest::newRow("no frames") << QStringList{"series", "-o", "-", "--count", "0"}
                               << "--count: 0 is less than one frame"
                               << "skarvelo-cli series --help";
    QTest::newRow("count and duration") << QStringList{"series", "-o", "-", "--count", "2", "--duration", "3"}
                                        << "give --count or --duration, not both"
                                        << "skarvelo-cli series --help";
    QTest::newRow("duration no number") << QStringList{"series", "-o", "-", "--duration", "soon"}
                                        << "--duration: 'soon' is not a number of seconds above 0"
                                        << "skarvelo-cli series --help";
    QTest::newRow("speed no integer") << QStringList{"spot", "--speed", "fast"}
                                      << "--speed: 'fast' is not a valid integer value"
                                      << "skarvelo-cli spot --help";
    // 0 is a valid integer, unlike "fast" in the row before, so it passes the first check and is
    // refused by its range, without quotes.
    QTest::newRow("speed zero") << QStringList{"spot", "--speed", "0"} << "--speed: 0 is no line speed"
                                << "skarvelo-cli spot --help";
    QTest::newRow("nine data bits") << QStringList{"spot", "--data-bits", "9"} << "--data-bits: 9 is not 5, 6, 7 or 8"
                                    << "skarvelo-cli spot --help";
    QTest::newRow("mark parity") << QStringList{"spot", "--parity", "Mark"}
                                 << "--parity: 'Mark' is none of None, Odd, Even"
                                 << "skarvelo-cli spot --help";
    QTest::newRow("seven registers") << QStringList{"upload", "--regs", "1,2,3,4,5,6,7"}
                                     << "--regs: 7 texts given, the camera has 8 registers"
                                     << "skarvelo-cli upload --help";
    // Eight registers and a known preset would each do alone; only giving both is the error.
    QTest::newRow("registers and preset") << QStringList{"upload", "--regs", "1,2,3,4,5,6,7,8", "--preset", "Tag"}
                                          << "upload needs --regs or --preset, one of them"
                                          << "skarvelo-cli upload --help";
    QTest::newRow("unknown preset") << QStringList{"upload", "--preset", "Mond"}
                                    << "--preset: 'Mond' is none of Tag, Nacht, Extr, Raum"
                                    << "skarvelo-cli upload --help";
}

void CliTest::usageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);
    QFETCH(QString, help);
    const CliRun run = RunCli(arguments, directory_.path());
    // RunCli gives -1 for a crash or a timeout, so neither can pass for a usage error.
    QCOMPARE(run.exitCode, 2);
    // The extra parentheses keep the comma between the two strings from splitting the macro's
    // arguments.
    QCOMPARE(Lines(run.err), (QStringList{"skarvelo-cli: " + expected, "Try '" + help + "'."}));
    // Messages belong on stderr: a program reading frames from stdout must not get text among
    // them.
    QCOMPARE(run.out, QByteArray());
    // A refused command must leave no file behind, not even an empty one. The folder starts empty
    // because cleanup() clears it after each row.
    QCOMPARE(QDir(directory_.path()).entryList(QDir::Files), QStringList());
}

// The words are a sample of what each help must mention, not its full list of options.
void CliTest::helpForEveryCommand_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("mentions");
    QTest::newRow("ports") << "ports" << QStringList{"--com1"};
    QTest::newRow("grab") << "grab" << QStringList{"--output", "--format", "--spot", "--port", "--speed"};
    QTest::newRow("series") << "series" << QStringList{"--count", "--duration", "--progress", "Ctrl+C"};
    QTest::newRow("spot") << "spot" << QStringList{"--json", "--parity", "--data-bits"};
    QTest::newRow("upload") << "upload" << QStringList{"--regs", "--preset", "Nacht"};
}

void CliTest::helpForEveryCommand()
{
    QFETCH(QString, command);
    QFETCH(QStringList, mentions);
    const CliRun run = RunCli({command, "--help"});
    QCOMPARE(run.exitCode, 0);
    const QString text = QString::fromLocal8Bit(run.out);
    // The space after the command makes it match as a whole word.
    QVERIFY2(text.startsWith("Usage: skarvelo-cli " + command + ' '), qPrintable(text));
    for (const QString& mention : mentions)
        QVERIFY2(text.contains(mention), qPrintable(mention));

    const CliRun overview = RunCli({"--help"});
    QCOMPARE(overview.exitCode, 0);
    // The line break and two spaces tie the match to the start of an indented line, so "spot"
    // inside an option such as --spot does not count as the command's entry.
    QVERIFY(QString::fromLocal8Bit(overview.out).contains("\n  " + command + ' '));
}
