// SPDX-License-Identifier: MIT
// A client stopped from outside: an interrupt, stop signals alone and together, a FIFO
// nobody reads, and what the next client finds on the line.
#include "client/CliTest.h"

void CliTest::interruptEndsSeriesAfterTheCurrentFrame()
{
    const auto adapter = StartAdapter({.paced = true});
    const QByteArray lockFile = LockFileOf(*adapter);
    QVERIFY(!lockFile.isEmpty());
    QProcess process;
    process.start(QStringLiteral(SKARVELO_CLI_PROGRAM),
                  {"series", "-o", path("f-%03d.raw"), "--speed", "1000000", "--port", DeviceOfAdapter(*adapter)});
    QVERIFY(process.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path("f-002.raw")), 20000);
    ::kill(pid_t(process.processId()), SIGINT);
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(process.readAllStandardError(), QByteArray());
    QVERIFY(!QFile::exists(lockFile));

    // The frame on its way when Ctrl+C came was taken and kept; no grab followed it.
    const QStringList files = QDir(directory_.path()).entryList(QDir::Files);
    QVERIFY(files.size() >= 2);
    QCOMPARE(Received(*adapter), QByteArray(files.size(), '*'));
    for (int i = 0; i < files.size(); ++i) {
        QCOMPARE(files[i], QStringLiteral("f-%1.raw").arg(i + 1, 3, 10, QLatin1Char('0')));
        QCOMPARE(FileBytes(path(files[i])), RenderedFrame(i));
    }
}

void CliTest::stopSignalEndsACommandCleanly_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QList<int>>("signalsSent");
    // Waiting for the rest of an interrupted frame to pass (at 9600 bit/s, some 15 s),
    // or, at once, for a reply that comes a byte every half second.
    QTest::addColumn<bool>("staleLine");
    QTest::addColumn<int>("status");
    const QStringList grab{"grab", "-o", "f.raw"};
    const QStringList series{"series", "-o", "f-%d.raw"};
    const QStringList upload{"upload", "--preset", "Tag"};
    const QList<int> interrupt{SIGINT}, terminate{SIGTERM};
    QTest::newRow("grab, Ctrl+C while the line settles") << grab << interrupt << true << 130;
    QTest::newRow("grab, SIGTERM while the frame comes") << grab << terminate << false << 143;
    QTest::newRow("spot, Ctrl+C while the reply comes") << QStringList{"spot"} << interrupt << false << 130;
    QTest::newRow("spot, SIGTERM while the line settles") << QStringList{"spot"} << terminate << true << 143;
    QTest::newRow("upload, Ctrl+C while the line settles") << upload << interrupt << true << 130;
    QTest::newRow("upload, SIGTERM while the line settles") << upload << terminate << true << 143;
    QTest::newRow("series, SIGTERM while a frame comes") << series << terminate << false << 143;
    QTest::newRow("series, a second Ctrl+C while the frame comes")
        << series << QList<int>{SIGINT, SIGINT} << false << 130;
}

// A client started with `arguments` on an adapter that trickles its frame or, with
// `staleLine`, on a line an earlier grab left sending (at 9600, so that the client is still
// settling it), returned once the client holds the port and waits.
void CliTest::startClientToStop(StoppedClient& run, QProcess& client, const QStringList& arguments, bool staleLine)
{
    run.adapter =
        StartAdapter(staleLine ? sim::AdapterOptions{.paced = true}
                               : sim::AdapterOptions{.paced = false, .fault = sim::Fault::Trickle, .trickleMs = 500});
    run.lockFile = LockFileOf(*run.adapter);
    QVERIFY(!run.lockFile.isEmpty());
    const QString speed = staleLine ? "9600" : "115200";
    if (staleLine)
        QVERIFY(LeaveAFrameOnTheLine(*run.adapter, speed.toInt()));
    run.before = Received(*run.adapter);
    client.setWorkingDirectory(directory_.path());
    client.start(QStringLiteral(SKARVELO_CLI_PROGRAM),
                 arguments + QStringList{"--speed", speed, "--port", DeviceOfAdapter(*run.adapter)});
    QVERIFY(client.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(run.lockFile), 10000);
    if (!staleLine)
        QVERIFY(run.adapter->waitForReceived(run.before.size() + 1, std::chrono::seconds(10)));
}

// Whatever it waits for, the command stops at once: the port closed, its lock file gone,
// nothing written, and the status a shell gives for the signal.
void CliTest::stopSignalEndsACommandCleanly()
{
    QFETCH(QStringList, arguments);
    QFETCH(QList<int>, signalsSent);
    QFETCH(bool, staleLine);
    QFETCH(int, status);
    StoppedClient run;
    QProcess client;
    startClientToStop(run, client, arguments, staleLine);
    if (QTest::currentTestFailed())
        return;
    const auto& adapter = run.adapter;
    const QByteArray& lockFile = run.lockFile;
    const QByteArray& before = run.before;
    QElapsedTimer clock;
    for (const int signal : signalsSent) {
        // A series goes on with the frame on its way after its first Ctrl+C.
        QVERIFY(!client.waitForFinished(300));
        clock.start();
        ::kill(pid_t(client.processId()), signal);
    }
    QVERIFY(client.waitForFinished(10000));
    QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(client.exitStatus(), QProcess::NormalExit);
    QCOMPARE(client.exitCode(), status);
    QCOMPARE(client.readAllStandardError(), QByteArray());
    QCOMPARE(client.readAllStandardOutput(), QByteArray());
    QVERIFY(!QFile::exists(lockFile));
    QCOMPARE(QDir(directory_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    // A command stopped while the line settled sent nothing.
    if (staleLine)
        QCOMPARE(Received(*adapter), before);
}

void CliTest::stopSignalsTogetherLeaveNoLockFile_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QList<int>>("signalsSent");
    QTest::addColumn<bool>("staleLine"); // as in stopSignalEndsACommandCleanly
    QTest::addColumn<int>("status");
    const QStringList grab{"grab", "-o", "f.raw"};
    const QStringList series{"series", "-o", "f-%d.raw"};
    const QStringList upload{"upload", "--preset", "Tag"};
    QTest::newRow("grab, SIGHUP while the frame comes") << grab << QList<int>{SIGHUP} << false << 129;
    QTest::newRow("grab, SIGTERM twice") << grab << QList<int>{SIGTERM, SIGTERM} << false << 143;
    QTest::newRow("grab, SIGTERM and SIGHUP while the line settles")
        << grab << QList<int>{SIGTERM, SIGHUP} << true << 143;
    QTest::newRow("spot, Ctrl+C three times")
        << QStringList{"spot"} << QList<int>{SIGINT, SIGINT, SIGINT} << false << 130;
    QTest::newRow("upload, Ctrl+C and SIGTERM while the line settles")
        << upload << QList<int>{SIGINT, SIGTERM} << true << 143;
    QTest::newRow("upload, SIGHUP and Ctrl+C while the line settles")
        << upload << QList<int>{SIGHUP, SIGINT} << true << 129;
    QTest::newRow("series, Ctrl+C and SIGTERM while the line settles")
        << series << QList<int>{SIGINT, SIGTERM} << true << 143;
    QTest::newRow("series, SIGHUP twice while a frame comes") << series << QList<int>{SIGHUP, SIGHUP} << false << 129;
}

// Signals back to back, as a desktop's logout or an impatient user sends them: each only
// asks the client to stop, and it ends by its own way out, its lock file removed, with the
// status of the strongest signal: SIGTERM's, then SIGHUP's, then SIGINT's. (Ctrl+C sent
// twice at once may arrive as one: a series would take it as its gentle first.)
void CliTest::stopSignalsTogetherLeaveNoLockFile()
{
    QFETCH(QStringList, arguments);
    QFETCH(QList<int>, signalsSent);
    QFETCH(bool, staleLine);
    QFETCH(int, status);
    StoppedClient run;
    QProcess client;
    startClientToStop(run, client, arguments, staleLine);
    if (QTest::currentTestFailed())
        return;
    const QByteArray& lockFile = run.lockFile;
    for (const int signal : signalsSent)
        ::kill(pid_t(client.processId()), signal);
    QVERIFY2(client.waitForFinished(10000), "the client did not end");
    QCOMPARE(client.exitStatus(), QProcess::NormalExit); // not killed by a later signal
    QCOMPARE(client.exitCode(), status);
    QCOMPARE(client.readAllStandardError(), QByteArray());
    QVERIFY2(!QFile::exists(lockFile), lockFile.constData());
    QCOMPARE(QDir(directory_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

void CliTest::fifoNobodyReadsEndsOnTheFirstSignal_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("fifo");
    QTest::addColumn<int>("signalSent");
    QTest::addColumn<int>("status");
    QTest::newRow("grab, SIGTERM") << QStringList{"grab", "-o", "f.raw"} << "f.raw" << SIGTERM << 143;
    QTest::newRow("grab, SIGHUP") << QStringList{"grab", "-o", "f.raw"} << "f.raw" << SIGHUP << 129;
    QTest::newRow("series, SIGTERM") << QStringList{"series", "-o", "f-%d.raw"} << "f-1.raw" << SIGTERM << 143;
    // The gentle first Ctrl+C of a series: the frame on its way cannot be kept.
    QTest::newRow("series, Ctrl+C") << QStringList{"series", "-o", "f-%d.raw"} << "f-1.raw" << SIGINT << 130;
}

// A FIFO opens only once someone reads it: the client waits there, and one signal ends
// that wait, the port closed and its lock file removed.
void CliTest::fifoNobodyReadsEndsOnTheFirstSignal()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, fifo);
    QFETCH(int, signalSent);
    QFETCH(int, status);
    const auto adapter = StartAdapter();
    const QByteArray lockFile = LockFileOf(*adapter);
    QVERIFY(!lockFile.isEmpty());
    QVERIFY(::mkfifo(QFile::encodeName(path(fifo)).constData(), 0600) == 0);
    QProcess client;
    client.setWorkingDirectory(directory_.path());
    client.start(QStringLiteral(SKARVELO_CLI_PROGRAM), arguments + QStringList{"--port", DeviceOfAdapter(*adapter)});
    QVERIFY(client.waitForStarted());
    QVERIFY(adapter->waitForReceived(1, std::chrono::seconds(20)));
    // The frame comes at once; then the client waits for a reader.
    QVERIFY(!client.waitForFinished(1500));
    QVERIFY(QFile::exists(lockFile));
    ::kill(pid_t(client.processId()), signalSent);
    const bool ended = client.waitForFinished(10000);
    if (!ended) {
        client.kill();
        client.waitForFinished();
    }
    QVERIFY2(ended, "one signal did not end the client");
    QCOMPARE(client.exitStatus(), QProcess::NormalExit);
    QCOMPARE(client.exitCode(), status);
    QVERIFY2(!QFile::exists(lockFile), lockFile.constData());
    // QDir::System: a FIFO is no file to QDir.
    QCOMPARE(QDir(directory_.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{fifo});
}

void CliTest::grabAfterAnInterruptedGrabIsNotSpliced_data()
{
    QTest::addColumn<sim::AdapterOptions>("options");
    QTest::addColumn<int>("interruptAfterMs");
    // Ctrl+C a few rows into a grab; the adapter goes on sending the rest of that frame.
    QTest::newRow("the rest comes at once") << sim::AdapterOptions{.paced = true} << 300;
    // Each frame pauses 600 ms after 4,096 bytes, and Ctrl+C comes inside that pause:
    // the next grab must not take the pause for the end of the old frame.
    QTest::newRow("the rest comes after a pause")
        << sim::AdapterOptions{.paced = true, .fault = sim::Fault::Pause, .faultBytes = 4096, .pauseMs = 600} << 450;
}

// The next grab keeps nothing of the interrupted one: its file is the next frame, whole.
void CliTest::grabAfterAnInterruptedGrabIsNotSpliced()
{
    QFETCH(sim::AdapterOptions, options);
    QFETCH(int, interruptAfterMs);
    const auto adapter = StartAdapter(options);
    QProcess first;
    first.start(QStringLiteral(SKARVELO_CLI_PROGRAM),
                {"grab", "-o", path("a.raw"), "--port", DeviceOfAdapter(*adapter)});
    QVERIFY(first.waitForStarted());
    QVERIFY(adapter->waitForReceived(1, std::chrono::seconds(10)));
    QTest::qWait(interruptAfterMs);
    ::kill(pid_t(first.processId()), SIGINT);
    QVERIFY(first.waitForFinished(10000));
    QVERIFY(!QFile::exists(path("a.raw")));

    const CliRun second = RunCli({"grab", "-o", path("b.raw"), "--port", DeviceOfAdapter(*adapter)});
    QCOMPARE(second.exitCode, 0);
    QCOMPARE(FileBytes(path("b.raw")), RenderedFrame(1));
}

void CliTest::interruptedPipelineEndsQuietly()
{
    // Ctrl+C in a shell reaches every program of the pipeline: the reader ends too, and the
    // frame on its way meets a closed pipe.
    const auto adapter = StartAdapter({.paced = true});
    QProcess process, reader;
    process.setStandardOutputProcess(&reader);
    reader.setStandardOutputFile(QProcess::nullDevice());
    reader.start(QStringLiteral("cat"));
    process.start(QStringLiteral(SKARVELO_CLI_PROGRAM),
                  {"series", "-o", "-", "--speed", "1000000", "--port", DeviceOfAdapter(*adapter)});
    QVERIFY(process.waitForStarted() && reader.waitForStarted());
    QVERIFY(adapter->waitForReceived(2, std::chrono::seconds(20)));
    ::kill(pid_t(process.processId()), SIGINT);
    ::kill(pid_t(reader.processId()), SIGINT);
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.readAllStandardError(), QByteArray());
    QCOMPARE(process.exitCode(), 0);
}
