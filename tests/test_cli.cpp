// SPDX-License-Identifier: MIT
// The client's commands as a user runs them: grab, spot, series and upload, and the
// progress line (the test case: client/CliTest.h).
#include "client/CliTest.h"

// Checks the client by running it as a process against a simulated adapter and comparing three
// things: the exit status and streams of the run, the files it wrote, and the command bytes the
// adapter received. The expected pixels come from the simulator, either as the last frame it sent
// or rendered anew by frame number. Functions ending in _data supply rows, and the function of the
// same name runs once for each row. The progress text is checked by a direct call, with neither
// process nor adapter.
void CliTest::initTestCase()
{
    QVERIFY(notes_.isValid());
    // Qt Test calls initTestCase once before the first test, so the variable is already set when a
    // test starts a client that inherits this environment.
    qputenv("XDG_RUNTIME_DIR", notes_.path().toUtf8());
}

void CliTest::grabSavesTheFrameAsItCame_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("png") << "frame.png";
    QTest::newRow("pgm") << "frame.pgm";
    QTest::newRow("raw") << "frame.raw";
    // The command line has no --format here, so the name alone tells the format, and a suffix in
    // capitals must still give a file that decodes to the frame.
    QTest::newRow("name in capitals") << "FRAME.PNG";
}

void CliTest::grabSavesTheFrameAsItCame()
{
    QFETCH(QString, name);
    const auto adapter = StartAdapter();
    const CliRun run = RunCli({"grab", "-o", path(name), "--port", DeviceOfAdapter(*adapter)});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.out, QByteArray());
    const QByteArray frame = BytesOf(adapter->lastFrame());
    QCOMPARE(frame.size(), kFrameBytes);
    QCOMPARE(DecodedFrame(path(name)), frame);
    // The simulator counts its frames from 0. Comparing with a fresh rendering shows that the
    // frame is the adapter's first one, which the decoded file alone could not show.
    QCOMPARE(frame, RenderedFrame(0));
    QCOMPARE(Received(*adapter), QByteArray("*"));
}

void CliTest::grabToStdout_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("header");
    QTest::newRow("raw by default") << QStringList{} << QByteArray();
    // The header gives 128 columns, 120 rows and a largest value of 255, and 128 x 120 = 15360
    // pixel bytes follow it directly.
    QTest::newRow("pgm") << QStringList{"--format", "pgm"} << QByteArray("P5\n128 120\n255\n");
    QTest::newRow("raw named") << QStringList{"--format", "RAW"} << QByteArray();
}

void CliTest::grabToStdout()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArray, header);
    const auto adapter = StartAdapter();
    const CliRun run = RunCli(QStringList{"grab", "-o", "-", "--port", DeviceOfAdapter(*adapter)} + options);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QByteArray());
    // Equality over the whole output also rules out stray text before or after the pixels.
    QCOMPARE(run.out, header + BytesOf(adapter->lastFrame()));
}

void CliTest::grabWithSpotAsksAfterTheFrame()
{
    const auto adapter = StartAdapter();
    const CliRun run = RunCli({"grab", "-o", path("f.png"), "--spot", "--port", DeviceOfAdapter(*adapter)});
    QCOMPARE(run.exitCode, 0);
    const Bytes frame = adapter->lastFrame();
    QCOMPARE(Lines(run.out), QStringList{SpotLine(sim::ComputeSpot(frame))});
    // The order matters: '*' fetches the frame and '&' then asks for the spot, so the values
    // describe the frame just saved.
    QCOMPARE(Received(*adapter), QByteArray("*&"));
    QCOMPARE(DecodedFrame(path("f.png")), BytesOf(frame));

    // With the frame on stdout, the values go to stderr.
    const CliRun piped = RunCli({"grab", "-o", "-", "--spot", "--port", DeviceOfAdapter(*adapter)});
    QCOMPARE(piped.exitCode, 0);
    QCOMPARE(piped.out, BytesOf(adapter->lastFrame()));
    // lastFrame() is read again because the second grab made the adapter send another frame; the
    // copy taken above belongs to the first run.
    QCOMPARE(Lines(piped.err), QStringList{SpotLine(sim::ComputeSpot(adapter->lastFrame()))});
}

void CliTest::grabWithoutNameProposesOne()
{
    const auto adapter = StartAdapter();
    const CliRun run = RunCli({"grab", "--port", DeviceOfAdapter(*adapter)}, directory_.path());
    QCOMPARE(run.exitCode, 0);
    // The client prints the name it chose. Trimming removes the line end, so the name can be used
    // to find the file.
    const QString name = QString::fromLocal8Bit(run.out).trimmed();
    QVERIFY2(QRegularExpression(QStringLiteral("^skarvelo-\\d{4}-\\d\\d-\\d\\d-\\d{6}\\.png$")).match(name).hasMatch(),
             qPrintable(name));
    QCOMPARE(DecodedFrame(path(name)), BytesOf(adapter->lastFrame()));
}

void CliTest::spotPrintsTheFourValues_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("format");
    // The markers follow the order of ComputeSpot, not of the printed line: %1 is brightness, %2
    // is y, %3 is x and %4 is the threshold, which is printed second.
    QTest::newRow("text") << QStringList{} << "brightness=%1 threshold=%4 y=%2 x=%3";
    QTest::newRow("json") << QStringList{"--json"} << R"({"brightness": %1, "threshold": %4, "y": %2, "x": %3})";
}

void CliTest::spotPrintsTheFourValues()
{
    QFETCH(QStringList, options);
    QFETCH(QString, format);
    const auto adapter = StartAdapter();
    const CliRun run = RunCli(QStringList{"spot", "--port", DeviceOfAdapter(*adapter)} + options);
    QCOMPARE(run.exitCode, 0);
    // Before any grab the adapter speaks of the frame it would send next.
    const auto spot = sim::ComputeSpot(sim::RenderFrame(0, sim::kDefaultRegisters, 1, sim::kStandardRows));
    QCOMPARE(Lines(run.out), QStringList{format.arg(spot[0]).arg(spot[1]).arg(spot[2]).arg(spot[3])});
    // A single '&' shows that reading the spot fetches no frame.
    QCOMPARE(Received(*adapter), QByteArray("&"));
}

void CliTest::seriesWritesNumberedWholeFrames()
{
    const auto adapter = StartAdapter();
    const CliRun run =
        RunCli({"series", "-o", path("f-%05d.png"), "--count", "3", "--port", DeviceOfAdapter(*adapter)});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QByteArray()); // no terminal, no --progress: silent
    // The list must match exactly, so a leftover partial file or a fourth frame would fail here as
    // well.
    QCOMPARE(QDir(directory_.path()).entryList(QDir::Files),
             (QStringList{"f-00001.png", "f-00002.png", "f-00003.png"}));
    // Files count from 1 and rendered frames from 0: i = 0 pairs f-00001.png with
    // RenderedFrame(0).
    for (int i = 0; i < 3; ++i)
        QCOMPARE(DecodedFrame(path(QStringLiteral("f-%1.png").arg(i + 1, 5, 10, QLatin1Char('0')))), RenderedFrame(i));
    QCOMPARE(Received(*adapter), QByteArray("***"));
}

void CliTest::seriesStreamsRawFramesToStdout()
{
    const auto adapter = StartAdapter();
    const CliRun run = RunCli({"series", "-o", "-", "--count", "4", "--port", DeviceOfAdapter(*adapter)});
    QCOMPARE(run.exitCode, 0);
    // Raw frames follow one another with no header or separator, so a reader can split the stream
    // by frame size alone.
    QCOMPARE(run.out, RenderedFrame(0) + RenderedFrame(1) + RenderedFrame(2) + RenderedFrame(3));
    QCOMPARE(Received(*adapter), QByteArray("****"));
}

void CliTest::seriesStopsAfterItsDuration()
{
    // Paced at 1,000,000 bit/s a frame takes about 154 ms on the wire.
    const auto adapter = StartAdapter({.paced = true});
    QElapsedTimer clock;
    clock.start();
    const CliRun run =
        RunCli({"series", "-o", "-", "--duration", "0.5", "--speed", "1000000", "--port", DeviceOfAdapter(*adapter)});
    const qint64 elapsed = clock.elapsed();
    QCOMPARE(run.exitCode, 0);
    // The lower bound shows that the run lasts its full half second. The upper one leaves ample
    // room for starting the process and finishing a frame.
    QVERIFY2(elapsed >= 500 && elapsed < 5000, qPrintable(QString::number(elapsed)));
    const qsizetype frames = run.out.size() / kFrameBytes;
    QVERIFY(frames >= 1);
    // The division above rounds down, so a cut frame shows here: 38400 bytes give 2 frames, and 2
    // x 15360 = 30720 is not 38400.
    QCOMPARE(run.out.size(), frames * kFrameBytes);
    // One request for each frame written: a frame asked for but dropped at the end would leave an
    // extra '*'.
    QCOMPARE(Received(*adapter), QByteArray(frames, '*'));
}

void CliTest::seriesShowsProgressOnlyWhenAsked_data()
{
    QTest::addColumn<bool>("asked");
    QTest::newRow("--progress") << true;
    QTest::newRow("stderr no terminal") << false;
}

void CliTest::seriesShowsProgressOnlyWhenAsked()
{
    QFETCH(bool, asked);
    const auto adapter = StartAdapter();
    QStringList arguments{"series", "-o", "-", "--count", "3", "--port", DeviceOfAdapter(*adapter)};
    if (asked)
        arguments << "--progress";
    const CliRun run = RunCli(arguments);
    QCOMPARE(run.exitCode, 0);
    const QStringList lines = Lines(run.err);
    if (!asked) {
        QVERIFY(lines.isEmpty());
        return;
    }
    QCOMPARE(lines.size(), 3);
    const QRegularExpression pattern(QStringLiteral("^(\\d+) frames  [0-9.]+ fps  \\d+ B/s  [0-9.]+ % of the line$"));
    for (int i = 0; i < lines.size(); ++i) {
        const QRegularExpressionMatch match = pattern.match(lines[i]);
        QVERIFY2(match.hasMatch(), qPrintable(lines[i]));
        // The count must rise by one with each line, so three frames report 1, 2 and 3.
        QCOMPARE(match.captured(1).toInt(), i + 1);
    }
}

void CliTest::uploadSendsTheRegisterBytes_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<Bytes>("bytes");
    QTest::newRow("start-up texts") << QStringList{"--regs", "128,14,6,0,1,0,1,7"}
                                    << Bytes{0x2B, 128, 14, 6, 0, 1, 0, 1, 7};
    QTest::newRow("Nacht") << QStringList{"--preset", "Nacht"} << Bytes{0x2B, 160, 14, 255, 255, 1, 0, 1, 71};
    QTest::newRow("preset in any case") << QStringList{"--preset", "extr"} << Bytes{0x2B, 63, 230, 10, 0, 1, 0, 1, 243};
    // Values are cut to their low byte: 256 becomes 0, -1 becomes 255 and -2147483648 becomes 0. A
    // leading blank is accepted, and 014 is decimal 14, not octal 12.
    QTest::newRow("the window's integer rules") << QStringList{"--regs", "256,-1,$1F,0x1f, 12,014,-128,-2147483648"}
                                                << Bytes{0x2B, 0, 255, 31, 31, 12, 14, 128, 0};
    // 42, 38 and 43 are the codes of '*', '&' and '+'. Behind the leading 0x2B they must arrive as
    // plain register values and start no command.
    QTest::newRow("command bytes as values")
        << QStringList{"--regs", "42,38,43,x2A,0,0,0,$FFFFFFFF"} << Bytes{0x2B, 42, 38, 43, 42, 0, 0, 0, 255};
}

void CliTest::uploadSendsTheRegisterBytes()
{
    QFETCH(QStringList, options);
    QFETCH(Bytes, bytes);
    const auto adapter = StartAdapter();
    const CliRun run = RunCli(QStringList{"upload", "--port", DeviceOfAdapter(*adapter)} + options);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QByteArray());
    // The client can be done before the adapter has read the last byte, so the test waits for the
    // full count before it compares.
    QVERIFY(adapter->waitForReceived(bytes.size(), std::chrono::seconds(5)));
    QCOMPARE(adapter->receivedBytes(), bytes);
    // The adapter notes the bytes as they come and takes the registers from them a moment
    // later, on its own thread.
    QTRY_COMPARE(adapter->registers(),
                 (sim::Registers{bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8]}));
}

void CliTest::badRegisterTextSendsNothing_data()
{
    QTest::addColumn<QString>("texts");
    QTest::addColumn<QString>("expected");
    // Registers are numbered from 0 in the messages. A blank behind the number is refused,
    // although one in front of it is accepted.
    QTest::newRow("blank behind") << "128,14,6,12 ,1,0,1,7"
                                  << "Reg 3: '12 ' is not a valid integer value";
    QTest::newRow("empty") << "128,14,6,0,1,,1,7"
                           << "Reg 5: '' is not a valid integer value";
    // 2147483648 is one more than a signed 32-bit integer holds.
    QTest::newRow("out of range") << "2147483648,14,6,0,1,0,1,7"
                                  << "Reg 0: '2147483648' is not a valid integer value";
    QTest::newRow("sign before hex") << "128,14,6,0,1,0,1,-$10"
                                     << "Reg 7: '-$10' is not a valid integer value";
}

void CliTest::badRegisterTextSendsNothing()
{
    QFETCH(QString, texts);
    QFETCH(QString, expected);
    const auto adapter = StartAdapter();
    const CliRun run = RunCli({"upload", "--regs", texts, "--port", DeviceOfAdapter(*adapter)});
    QCOMPARE(run.exitCode, 2);
    const QStringList lines = Lines(run.err);
    QVERIFY(!lines.isEmpty());
    QCOMPARE(lines[0], "skarvelo-cli: --regs: " + expected + "; nothing was sent");
    // Gives a byte sent by mistake time to arrive; checked at once, the empty result would prove
    // little.
    QTest::qWait(200);
    QCOMPARE(Received(*adapter), QByteArray());
}

void CliTest::progressText()
{
    // A line of 11,520 bytes a second (115200 bit/s, 10 bits a byte) carries 0.75 frames a
    // second.
    const auto text = [](int frames, double seconds, double lineBytesPerSecond) {
        return QString::fromStdString(cli::ProgressLine::Text(frames, seconds, lineBytesPerSecond));
    };
    // 10 frames in 2 s are 5 fps, 5 x 15360 = 76800 B/s, and 76800 / 11520 = 666.7 %.
    QCOMPARE(text(10, 2.0, 11520.0), QStringLiteral("10 frames  5.00 fps  76800 B/s  666.7 % of the line"));
    QCOMPARE(text(3, 4.0, 11520.0), QStringLiteral("3 frames  0.75 fps  11520 B/s  100.0 % of the line"));
    // With no time elapsed the rates must read zero rather than the result of a division by zero.
    QCOMPARE(text(0, 0.0, 11520.0), QStringLiteral("0 frames  0.00 fps  0 B/s  0.0 % of the line"));
}

QTEST_GUILESS_MAIN(CliTest)
