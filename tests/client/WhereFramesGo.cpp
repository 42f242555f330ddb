// SPDX-License-Identifier: MIT
// Where the frames go and what ends a series early: an unplugged adapter, a closed
// standard output, a full disk, outputs that are no file and names of any bytes.
#include "client/CliTest.h"

void CliTest::unplugEndsSeriesKeepingWholeFrames()
{
    const auto adapter =
        StartAdapter({.paced = false, .fault = sim::Fault::HangUp, .faultBytes = 2 * kFrameBytes + 5000});
    const CliRun run = RunCli({"series", "-o", path("f-%d.png"), "--count", "5", "--port", DeviceOfAdapter(*adapter)});
    QCOMPARE(run.exitCode, 1);
    const QStringList lines = Lines(run.err);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines[0].startsWith("skarvelo-cli: frame 3: the line went away after ") &&
                 lines[0].endsWith("; frames 1 to 2 are kept"),
             qPrintable(lines[0]));
    // The frame cut short left no file, whole or partial.
    QCOMPARE(QDir(directory_.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"f-1.png", "f-2.png"}));
    QCOMPARE(DecodedFrame(path("f-1.png")), RenderedFrame(0));
    QCOMPARE(DecodedFrame(path("f-2.png")), RenderedFrame(1));
}

void CliTest::closedStdoutEndsSeriesWithAnError()
{
    // A reader that takes a frame and a half and goes away, as `| head -c` does.
    const auto adapter = StartAdapter();
    QProcess process, reader;
    process.setStandardOutputProcess(&reader);
    reader.start(QStringLiteral("head"), {"-c", QString::number(kFrameBytes * 3 / 2)});
    process.start(QStringLiteral(SKARVELO_CLI_PROGRAM), {"series", "-o", "-", "--port", DeviceOfAdapter(*adapter)});
    QVERIFY(process.waitForStarted());
    QVERIFY(reader.waitForFinished(10000));
    QCOMPARE(reader.readAllStandardOutput().size(), kFrameBytes * 3 / 2);
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit); // not killed by the broken pipe
    QCOMPARE(process.exitCode(), 1);
    const QStringList lines = Lines(process.readAllStandardError());
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines[0].contains("cannot write to stdout: Broken pipe"), qPrintable(lines[0]));
}

// Nothing is lost without a word: the frame that found no room is named and the status
// is 1; every frame written before it stays whole, and a file there before keeps its
// contents.
void CliTest::fullDiskNamesTheFrameAndKeepsTheFiles()
{
    const QString folder = path("small");
    SmallDisk disk(folder);
    if (!disk.mounted())
        QSKIP("needs root and a system that lets it mount a tmpfs");
    const auto adapter = StartAdapter();
    const CliRun run =
        RunCli({"series", "-o", folder + "/f-%d.raw", "--count", "10", "--port", DeviceOfAdapter(*adapter)});
    QCOMPARE(run.exitCode, 1);
    const QStringList lines = Lines(run.err);
    QCOMPARE(lines.size(), 1);
    // 64 kB hold four raw frames of 15,360 bytes.
    QCOMPARE(lines[0], "skarvelo-cli: frame 5: cannot write " + folder +
                           "/f-5.raw: No space left on device; frames 1 to 4 are kept");
    const QStringList kept{"f-1.raw", "f-2.raw", "f-3.raw", "f-4.raw"};
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), kept);
    for (int i = 0; i < kept.size(); ++i)
        QCOMPARE(FileBytes(folder + '/' + kept[i]), RenderedFrame(i));

    const CliRun again = RunCli({"grab", "-o", folder + "/f-1.raw", "--port", DeviceOfAdapter(*adapter)});
    QCOMPARE(again.exitCode, 1);
    QCOMPARE(Lines(again.err),
             QStringList{"skarvelo-cli: cannot write " + folder + "/f-1.raw: No space left on device"});
    QCOMPARE(FileBytes(folder + "/f-1.raw"), RenderedFrame(0));
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), kept);
}

void CliTest::outputThatIsNoFileIsWrittenInPlace_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("failure");
    QTest::newRow("FIFO") << "fifo" << QString();
    QTest::newRow("FIFO in a folder the user may not write") << "fifo as nobody" << QString();
    QTest::newRow("stdout, by the path /dev/stdout leads to") << "stdout" << QString();
    QTest::newRow("device node like /dev/null") << "null" << QString();
    QTest::newRow("device node like /dev/full") << "full"
                                                << "No space left on device";
}

// A FIFO or a device is where the frame goes, not a file to replace: it stays what it is.
void CliTest::outputThatIsNoFileIsWrittenInPlace()
{
    QFETCH(QString, kind);
    QFETCH(QString, failure);
    const auto adapter = StartAdapter();
    QString output = path("out");
    QStringList launcher;
    QProcess reader;
    if (kind.startsWith("fifo")) {
        if (kind == "fifo as nobody") {
            if (::geteuid() != 0)
                QSKIP("needs root, to run the client as another user");
            // It may pass through the test's folder and use the line, but write no folder.
            QVERIFY(::chmod(QFile::encodeName(directory_.path()).constData(), 0711) == 0);
            QVERIFY(::chmod(adapter->devicePath().c_str(), 0666) == 0);
            QVERIFY(QDir().mkdir(path("locked")));
            output = path("locked/out");
            launcher = QStringList{"--reuid=65534", "--regid=65534", "--clear-groups"};
        }
        QVERIFY(::mkfifo(QFile::encodeName(output).constData(), 0666) == 0);
        QVERIFY(::chmod(QFile::encodeName(output).constData(), 0666) == 0);
        reader.start(QStringLiteral("cat"), {output});
        QVERIFY(reader.waitForStarted());
    } else if (kind == "stdout") {
        output = QStringLiteral("/proc/self/fd/1");
    } else {
        const dev_t device = kind == "null" ? ::makedev(1, 3) : ::makedev(1, 7);
        if (::mknod(QFile::encodeName(output).constData(), S_IFCHR | 0666, device) != 0)
            QSKIP("needs root, to make a device node");
    }

    QProcess client;
    const QStringList arguments{"grab", "-o", output, "--format", "raw", "--port", DeviceOfAdapter(*adapter)};
    if (launcher.isEmpty())
        client.start(QStringLiteral(SKARVELO_CLI_PROGRAM), arguments);
    else
        client.start(QStringLiteral("setpriv"), launcher + QStringList{SKARVELO_CLI_PROGRAM} + arguments);
    QVERIFY(client.waitForFinished(60000));
    const QByteArray errors = client.readAllStandardError();
    if (failure.isEmpty()) {
        QVERIFY2(client.exitCode() == 0, errors.constData());
        const QByteArray frame = BytesOf(adapter->lastFrame());
        QCOMPARE(frame.size(), kFrameBytes);
        if (kind == "stdout") {
            QCOMPARE(client.readAllStandardOutput(), frame);
        } else if (kind.startsWith("fifo")) {
            QVERIFY(reader.waitForFinished(10000));
            QCOMPARE(reader.readAllStandardOutput(), frame);
        }
    } else {
        QCOMPARE(client.exitCode(), 1);
        QCOMPARE(Lines(errors), QStringList{"skarvelo-cli: cannot write " + output + ": " + failure});
    }
    if (kind != "stdout") {
        QCOMPARE(FileType(output), kind.startsWith("fifo") ? mode_t(S_IFIFO) : mode_t(S_IFCHR));
        QCOMPARE(QDir(QFileInfo(output).path())
                     .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"out"});
    }
}

// Names are bytes to the system: a name that is no UTF-8 is written as given, and two
// such names stay two files.
void CliTest::outputNamesKeepTheirBytes()
{
    const auto adapter = StartAdapter();
    const QString folder = directory_.path();
    QByteArrayList frames;
    for (const char* script : {R"sh(exec "$0" grab -o "$(printf '\344.raw')" --port "$1")sh",
                               R"sh(exec "$0" grab -o "$(printf '\366.raw')" --port "$1")sh",
                               R"sh(exec "$0" series -o "$(printf 'x\344-%%d.raw')" --count 2 --port "$1")sh"}) {
        const CliRun run = RunCliByShell(QString::fromLatin1(script), DeviceOfAdapter(*adapter), folder);
        QVERIFY2(run.exitCode == 0, run.err.constData());
        frames << BytesOf(adapter->lastFrame());
    }
    QCOMPARE(NamesIn(folder), (QList<QByteArray>{"x\xe4-1.raw", "x\xe4-2.raw", "\xe4.raw", "\xf6.raw"}));
    QCOMPARE(ReadRawName(folder, "\xe4.raw"), frames[0]);
    QCOMPARE(ReadRawName(folder, "\xf6.raw"), frames[1]);
    QCOMPARE(ReadRawName(folder, "x\xe4-2.raw"), frames[2]);

    // A message names the path by its bytes too.
    const CliRun failed = RunCliByShell(QStringLiteral(R"sh(exec "$0" grab -o "$(printf '\344/f.raw')" --port "$1")sh"),
                                        DeviceOfAdapter(*adapter), folder);
    QCOMPARE(failed.exitCode, 1);
    QCOMPARE(failed.err, QByteArray("skarvelo-cli: cannot write \xe4/f.raw: No such file or directory\n"));
}

// The parser takes every argument as bytes, in each form an option's value can have.
