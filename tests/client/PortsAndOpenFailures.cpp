// SPDX-License-Identifier: MIT
// The ports: failures of the line and of opening it, a port refused or busy, the port
// list, and a client that needs no Qt.
#include "client/CliTest.h"

// These tests check what the client and its port code say when a port cannot be opened or the line
// fails, and how ports are listed. Mostly they run the built program as a separate process, often
// against a simulated adapter, and compare exit code, stderr and stdout with exact text. The
// table-driven tests take their rows from the matching `_data` function. The last test calls the
// message builder directly, without process or device, and so reaches errors that are hard to
// provoke. Tests that need root or an outside tool skip themselves when it is not there.
void CliTest::lineFailures_data()
{
    QTest::addColumn<sim::AdapterOptions>("options");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected");

    // `paced = false` keeps the simulator from spreading its bytes over time, so a row waits only
    // for the client's own time-out. The 1000 bytes of `shortFrames` are the count its messages
    // must repeat, out of 15360.
    const sim::AdapterOptions good{.paced = false};
    const sim::AdapterOptions silent{.paced = false, .fault = sim::Fault::Silent};
    const sim::AdapterOptions shortFrames{.paced = false, .fault = sim::Fault::ShortFrame, .faultBytes = 1000};
    QTest::newRow("missing device") << good << QStringList{"grab", "-o", "f.png", "--port", kNoDevice}
                                    << "cannot open " + kNoDevice + ": no such device" + kPlugAdvice;
    // A COM name given its device by `--com3` appears in the message together with that device, so
    // the user sees which mapping failed.
    QTest::newRow("COM name without its device")
        << good << QStringList{"spot", "--port", "COM3", "--com3", kNoDevice}
        << "cannot open COM3 (" + kNoDevice + "): no such device" + kPlugAdvice;
    QTest::newRow("silent adapter, grab") << silent << QStringList{"grab", "-o", "f.png", "--port", "@"}
                                          << "time-out: nothing came within 1 s (0 of the 15360 bytes of the frame)";
    QTest::newRow("silent adapter, spot") << silent << QStringList{"spot", "--port", "@"}
                                          << "time-out: nothing came within 1 s (0 of the 4 bytes of the spot reply)";
    QTest::newRow("short frame") << shortFrames << QStringList{"grab", "-o", "f.png", "--port", "@"}
                                 << "short frame: 1000 of 15360 bytes came, then nothing for 1 s";
    QTest::newRow("file that cannot be written") << good << QStringList{"grab", "-o", "missing/f.png", "--port", "@"}
                                                 << "cannot write missing/f.png: No such file or directory";
    // The newline must come out as the two characters `\n`. Printed raw it would split the
    // message, and the test accepts exactly one line on stderr.
    QTest::newRow("line break in the file name") << good << QStringList{"grab", "-o", "missing\n/f.png", "--port", "@"}
                                                 << "cannot write missing\\n/f.png: No such file or directory";
    // In a series the same failure gains the frame's number and what was kept. The first frame
    // already fails, so the second of the two asked for is not reported and nothing is kept.
    QTest::newRow("short frame in a series")
        << shortFrames << QStringList{"series", "-o", "f-%d.raw", "--count", "2", "--port", "@"}
        << "frame 1: short frame: 1000 of 15360 bytes came, then nothing for 1 s; no frame was taken";
    // A frame that runs long is no frame, and its bytes are no spot reply either.
    const sim::AdapterOptions longFrames{.paced = true, .fault = sim::Fault::ExtraBytes, .faultBytes = 100};
    // 15,360 + 100 = 15,460 bytes pass in about 0.15 s at 1,000,000 bit/s, counting ten bits a
    // byte. The surplus is reported as such, though `--spot` has the client expect a further reply
    // after the frame.
    QTest::newRow("frame that runs long, with its spot")
        << longFrames << QStringList{"grab", "--spot", "-o", "f.raw", "--port", "@", "--speed", "1000000"}
        << "100 bytes more than the frame's 15,360";
    QTest::newRow("frame that runs long, in a series")
        << longFrames << QStringList{"series", "-o", "f-%d.raw", "--count", "3", "--port", "@", "--speed", "1000000"}
        << "frame 1: 100 bytes more than the frame's 15,360; no frame was taken";
    QTest::newRow("line that never falls quiet")
        << sim::AdapterOptions{.paced = true, .fault = sim::Fault::Chatter} << QStringList{"spot", "--port", "@"}
        << "the line does not fall quiet: the adapter keeps sending";
}

// Runs one row: starts its adapter, lets the client work inside `directory_`, then checks status,
// message and leftovers. The relative names in the rows land in that folder, so it must be empty
// when the row begins for the last check to mean anything.
void CliTest::lineFailures()
{
    QFETCH(sim::AdapterOptions, options);
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);
    const auto adapter = StartAdapter(options);
    // The device's path is known only once the adapter runs, after the rows were built, so they
    // hold `@` in its place. The anchors limit the exchange to an argument that is `@` and nothing
    // else; rows naming `kNoDevice` pass unchanged and leave the adapter idle.
    arguments.replaceInStrings(QRegularExpression(QStringLiteral("^@$")), DeviceOfAdapter(*adapter));
    const CliRun run = RunCli(arguments, directory_.path());
    QCOMPARE(run.exitCode, 1);
    // Comparing the whole list also proves that no second line, such as a warning, was printed.
    QCOMPARE(Lines(run.err), QStringList{"skarvelo-cli: " + expected});
    QCOMPARE(run.out, QByteArray());
    // Nothing written as if it were whole.
    QCOMPARE(QDir(directory_.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// Root passes over file permissions, so a client run as root would open the device and never meet
// the error. The test therefore has to start as root and give that up for the client alone.
void CliTest::permissionDeniedNamesTheGroup()
{
    // The adapter's device belongs to root, readable by nobody else: run as another user.
    if (::geteuid() != 0)
        QSKIP("needs root, to run the client as another user");
    const auto adapter = StartAdapter();
    QProcess process;
    // `--clear-groups` matters as much as the ids: a supplementary group inherited from the test
    // could still grant access to the device.
    process.start(QStringLiteral("setpriv"),
                  {"--reuid=65534", "--regid=65534", "--clear-groups", QStringLiteral(SKARVELO_CLI_PROGRAM), "spot",
                   "--port", DeviceOfAdapter(*adapter)});
    // `waitForFinished` also returns false when the program could not be started, which is how a
    // missing `setpriv` shows up here.
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit)
        QSKIP("setpriv is not available");
    QCOMPARE(process.exitCode(), 1);
    QCOMPARE(Lines(process.readAllStandardError()),
             QStringList{"skarvelo-cli: cannot open " + DeviceOfAdapter(*adapter) +
                         ": permission denied; your user needs to be in the dialout group (sudo adduser $USER "
                         "dialout, then log in again)"});
    // The adapter got no byte: the client was turned away before it could send a command.
    QCOMPARE(Received(*adapter), QByteArray());
}

void CliTest::busyPortIsNamed()
{
    const auto adapter = StartAdapter();
    PortHolderProcess holder(QStringLiteral(HOLD_PORT_PATH), {DeviceOfAdapter(*adapter)});
    // Without this check a holder that failed to take the port would show up later as a confusing
    // success of the client.
    QVERIFY(holder.holds());

    const CliRun run = RunCli({"spot", "--port", DeviceOfAdapter(*adapter)});
    QCOMPARE(run.exitCode, 1);
    // One line, naming the holder.
    const QStringList lines = Lines(run.err);
    QCOMPARE(lines.size(), 1);
    // The text stops before the lock file's path, which is left open; hence the comparison by
    // `startsWith` below. The process number is the holder's own, so naming some other process
    // fails.
    const QString expected = "skarvelo-cli: cannot open " + DeviceOfAdapter(*adapter) +
                             ": the port is busy: " + DeviceOfAdapter(*adapter) + " is locked by process " +
                             QString::number(holder.pid()) + " (hold_port), lock file ";
    QVERIFY2(lines[0].startsWith(expected), qPrintable(lines[0]));

    // Once the holder lets go, the same command succeeds, which shows that the lock alone caused
    // the refusal and that the refused client left nothing behind to block the next one.
    holder.letGo();
    QCOMPARE(RunCli({"spot", "--port", DeviceOfAdapter(*adapter)}).exitCode, 0);
}

// Both programs get the same assignments and must print the same bytes, so a change to the list's
// format in one has to be made in the other.
void CliTest::portsAsTheWindowProgramListsThem()
{
    const QStringList devices{"--com1", "/dev/ttyUSB7", "--com3", kNoDevice};
    const CliRun run = RunCli(QStringList{"ports"} + devices);
    QCOMPARE(run.exitCode, 0);
    QProcess window;
    window.start(QStringLiteral(SKARVELO_PROGRAM), QStringList{"--list-ports"} + devices);
    QVERIFY(window.waitForFinished(10000));
    QCOMPARE(window.exitCode(), 0);
    QCOMPARE(run.out, window.readAllStandardOutput());
    QVERIFY(run.out.startsWith("COM1  /dev/ttyUSB7\n"));
    QVERIFY(run.out.contains("COM3  " + kNoDevice.toLocal8Bit() + '\n'));
    // The client speaks English throughout, and so do both programs' command lines.
    const QStringList lines = Lines(run.out);
    // Each line must show a path, recognised by its slash, or end in the English `(no device)`; a
    // translated placeholder would fail here.
    for (const QString& line : lines)
        QVERIFY2(line.contains(QLatin1String("/")) || line.endsWith(QLatin1String("  (no device)")), qPrintable(line));
}

void CliTest::portsSayWhatTheSystemTellsOfEachDevice()
{
    // The machine support/with_sysfs.sh lays out; COM2 names a device it lists.
    const QByteArray expected = "COM1  /dev/ttyACM0  Pico (USB 2e8a:000a)\n"
                                "COM2  /dev/ttyUSB0  FT232R USB UART (USB 0403:6001, serial A1B2C3)\n"
                                "COM3  /dev/ttyS0\n"
                                "COM4  (no device)\n";
    // The wrapper script takes the program to run as its first argument and that program's
    // arguments after it. Both programs are held to one expected text.
    const QList<QStringList> commands{{SKARVELO_CLI_PROGRAM, "ports", "--com2", "/dev/ttyUSB0"},
                                      {SKARVELO_PROGRAM, "--list-ports", "--com2", "/dev/ttyUSB0"}};
    for (const QStringList& command : commands) {
        QProcess program;
        program.start(QStringLiteral(WITH_SYSFS_PATH), command);
        QVERIFY(program.waitForFinished(10000));
        // Status 77 is the script's way of saying it cannot run here; its stderr becomes the
        // reason for the skip. It must be tested before the comparison with 0, or such a machine
        // would report a failure.
        if (program.exitCode() == 77)
            QSKIP(program.readAllStandardError().constData());
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(program.readAllStandardOutput(), expected);
    }
}

// `ldd` lists libraries pulled in indirectly as well, so Qt arriving through another shared
// library is caught too.
void CliTest::needsNoQt()
{
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {QStringLiteral(SKARVELO_CLI_PROGRAM)});
    if (!ldd.waitForFinished(10000) || ldd.exitCode() != 0)
        QSKIP("ldd is not available");
    const QByteArray libraries = ldd.readAllStandardOutput();
    QVERIFY2(!libraries.contains("libQt6Widgets"), libraries.constData());
    // Nor any other part of Qt: the client is plain C++.
    QVERIFY2(!libraries.contains("libQt"), libraries.constData());
}

void CliTest::openFailureLines_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("words");
    QTest::addColumn<QStringList>("holders");
    QTest::addColumn<QString>("expected");
    // The errno text says nothing the line does not: it is left out.
    const auto errnoWords = [](int code) { return QString::fromLocal8Bit(std::strerror(code)); };
    QTest::newRow("missing") << ENOENT << errnoWords(ENOENT) << QStringList{}
                             << "cannot open X: no such device; is the adapter plugged in? ('skarvelo-cli ports' lists "
                                "the ports)";
    QTest::newRow("permission") << EACCES << errnoWords(EACCES) << QStringList{}
                                << "cannot open X: permission denied; your user needs to be in the dialout group "
                                   "(sudo adduser $USER dialout, then log in again)";
    QTest::newRow("busy, holder unknown")
        << EBUSY << errnoWords(EBUSY) << QStringList{} << "cannot open X: the port is busy: another program holds it";
    // Several holders are joined by `; ` and replace the general "another program holds it", which
    // appears only when the list is empty.
    QTest::newRow("busy, holders named")
        << EBUSY << errnoWords(EBUSY) << QStringList{"X is in use by process 7 (cat)", "X is in use by process 9 (sh)"}
        << "cannot open X: the port is busy: X is in use by process 7 (cat); X is in use by process 9 (sh)";
    // Words of the system's own (Windows'), trimmed, go into the line.
    QTest::newRow("missing, the system's own words")
        << ENOENT << "The system cannot find the file specified.\r\n"
        << QStringList{}
        << "cannot open X: no such device (The system cannot find the file specified); is the adapter plugged in? "
           "('skarvelo-cli ports' lists the ports)";
    QTest::newRow("busy, the system's own words") << EBUSY << "Sharing violation." << QStringList{}
                                                  << "cannot open X: the port is busy (Sharing violation): another "
                                                     "program holds it";
    // A code with no wording of its own falls back to the given words, without parentheses or
    // advice.
    QTest::newRow("other") << EIO << "the system's words" << QStringList{} << "cannot open X: the system's words";
}

void CliTest::openFailureLines()
{
    QFETCH(int, code);
    QFETCH(QString, words);
    QFETCH(QStringList, holders);
    QFETCH(QString, expected);
    // The function under test takes standard C++ types, so the holders are converted first. Their
    // order is kept, as the expected text depends on it.
    std::vector<std::string> notes;
    for (const QString& holder : holders)
        notes.push_back(holder.toStdString());
    QCOMPARE(QString::fromStdString(cli::OpenFailureMessage("X", code, words.toStdString(), notes)), expected);
}
