// SPDX-License-Identifier: MIT
// The command-line client as a user runs it: the real skarvelo-cli program against the
// simulated adapter on a pseudo-terminal, every command and every exit status.
#include "cli/Camera.h"
#include "cli/Progress.h"
#include "link/Exchanges.h"
#include "platform/SerialLocks.h"
#include "sim/SimAdapter.h"
#include "support/Adapter.h"
#include "support/Interrupted.h"
#include "support/SmallDisk.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

using Bytes = std::vector<std::uint8_t>;
Q_DECLARE_METATYPE(sim::AdapterOptions)
Q_DECLARE_METATYPE(QList<int>)

namespace {

constexpr int kFrameBytes = 128 * 120;
const QString kNoDevice = QStringLiteral("/dev/skarvelo-test-no-such-device");
const QString kPlugAdvice = QStringLiteral("; is the adapter plugged in? ('skarvelo-cli ports' lists the ports)");

struct CliRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

CliRun RunCli(const QStringList& arguments, const QString& directory = QString(), int timeoutMs = 60000)
{
    QProcess process;
    if (!directory.isEmpty())
        process.setWorkingDirectory(directory);
    process.start(QStringLiteral(SKARVELO_CLI_PROGRAM), arguments);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    CliRun run;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// The client's tests take the adapter's bytes as fast as the line goes, unless they say.
std::unique_ptr<sim::SimAdapter> StartAdapter(sim::AdapterOptions options = {.paced = false})
{
    return StartSimAdapter(options);
}

// Frame `index` of a series from an adapter with the default registers and seed.
QByteArray RenderedFrame(int index)
{
    return BytesOf(sim::RenderFrame(std::uint64_t(index), sim::kDefaultRegisters, 1, sim::kStandardRows));
}

QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The frame bytes a file holds, decoded by its format.
QByteArray DecodedFrame(const QString& path)
{
    const QByteArray contents = FileBytes(path);
    if (path.endsWith(QLatin1String(".raw"), Qt::CaseInsensitive))
        return contents;
    if (path.endsWith(QLatin1String(".pgm"), Qt::CaseInsensitive)) {
        const QByteArray header = QByteArrayLiteral("P5\n128 120\n255\n");
        return contents.startsWith(header) ? contents.mid(header.size()) : QByteArray();
    }
    QImage image;
    if (!image.loadFromData(contents, "PNG") || image.size() != QSize(128, 120) ||
        image.format() != QImage::Format_Grayscale8)
        return {};
    QByteArray bytes;
    for (int row = 0; row < image.height(); ++row)
        bytes.append(reinterpret_cast<const char*>(image.constScanLine(row)), image.width());
    return bytes;
}

// The client started by the shell, whose printf makes arguments of any bytes: "\344" is
// the byte E4, which is no UTF-8 on its own. In `script`, $0 is the client and $1 the
// adapter's device.
CliRun RunCliByShell(const QString& script, const QString& device, const QString& directory)
{
    QProcess process;
    process.setWorkingDirectory(directory);
    process.start(QStringLiteral("/bin/sh"), {"-c", script, QStringLiteral(SKARVELO_CLI_PROGRAM), device});
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

// The names in a folder as the bytes they are.
QList<QByteArray> NamesIn(const QString& folder)
{
    QList<QByteArray> names;
    if (DIR* listing = ::opendir(QFile::encodeName(folder).constData())) {
        while (const dirent* entry = ::readdir(listing))
            if (qstrcmp(entry->d_name, ".") != 0 && qstrcmp(entry->d_name, "..") != 0)
                names << QByteArray(entry->d_name);
        ::closedir(listing);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The contents of the file `name` (bytes) in `folder`.
QByteArray ReadRawName(const QString& folder, const QByteArray& name)
{
    QFile file;
    const int fd = ::open((QFile::encodeName(folder) + '/' + name).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return {};
    return file.readAll();
}

mode_t FileType(const QString& path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? (status.st_mode & S_IFMT) : 0;
}

QByteArray Received(const sim::SimAdapter& adapter)
{
    return BytesOf(adapter.receivedBytes());
}

QStringList Lines(const QByteArray& text)
{
    return QString::fromLocal8Bit(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString SpotLine(const std::array<std::uint8_t, 4>& spot)
{
    return QStringLiteral("brightness=%1 threshold=%2 y=%3 x=%4").arg(spot[0]).arg(spot[3]).arg(spot[1]).arg(spot[2]);
}

// The lock file that guards the adapter's device while a program has it open, in the
// lock folder serial programs share: taken and given back while nobody holds the device
// (one left by a program that is gone is taken over, as serial programs do).
QByteArray LockFileOf(const sim::SimAdapter& adapter)
{
    const LockRefusal lock = TakeSerialLock(adapter.devicePath());
    ReleaseSerialLock(lock.lockPath);
    return lock.code == 0 ? QByteArray::fromStdString(lock.lockPath) : QByteArray();
}

// A grab given up a few rows in, by a program that closed the port: the adapter goes on
// sending the rest of that frame.
bool LeaveAFrameOnTheLine(const sim::SimAdapter& adapter, std::int32_t speed)
{
    SerialLink link;
    return !link.open(adapter.devicePath(), {.speed = speed}) && GiveUpAGrab(link, 256);
}

} // namespace

// What startClientToStop leaves for a test that stops the client.
struct StoppedClient {
    std::unique_ptr<sim::SimAdapter> adapter;
    QByteArray lockFile; // the port's lock file, there while the client holds it
    QByteArray before;   // what the adapter had received before the client started
};

class CliTest : public QObject {
    Q_OBJECT
private slots:
    void init() { QVERIFY(directory_.isValid()); }
    void cleanup()
    {
        // Names that are no UTF-8 are beyond QDir.
        for (const QByteArray& name : NamesIn(directory_.path()))
            ::unlink((QFile::encodeName(directory_.path()) + '/' + name).constData());
        QDir(directory_.path()).removeRecursively();
        QDir().mkpath(directory_.path());
    }

    void grabSavesTheFrameAsItCame_data();
    void grabSavesTheFrameAsItCame();
    void grabToStdout_data();
    void grabToStdout();
    void grabWithSpotAsksAfterTheFrame();
    void grabWithoutNameProposesOne();
    void spotPrintsTheFourValues_data();
    void spotPrintsTheFourValues();
    void seriesWritesNumberedWholeFrames();
    void seriesStreamsRawFramesToStdout();
    void seriesStopsAfterItsDuration();
    void seriesShowsProgressOnlyWhenAsked_data();
    void seriesShowsProgressOnlyWhenAsked();
    void interruptEndsSeriesAfterTheCurrentFrame();
    void stopSignalEndsACommandCleanly_data();
    void stopSignalEndsACommandCleanly();
    void stopSignalsTogetherLeaveNoLockFile_data();
    void stopSignalsTogetherLeaveNoLockFile();
    void fifoNobodyReadsEndsOnTheFirstSignal_data();
    void fifoNobodyReadsEndsOnTheFirstSignal();
    void grabAfterAnInterruptedGrabIsNotSpliced_data();
    void grabAfterAnInterruptedGrabIsNotSpliced();
    void interruptedPipelineEndsQuietly();
    void unplugEndsSeriesKeepingWholeFrames();
    void closedStdoutEndsSeriesWithAnError();
    void fullDiskNamesTheFrameAndKeepsTheFiles();
    void outputThatIsNoFileIsWrittenInPlace_data();
    void outputThatIsNoFileIsWrittenInPlace();
    void outputNamesKeepTheirBytes();
    void argumentBytesReachEveryFormOfAnOption();
    void everySpellingOfAnOptionCounts_data();
    void everySpellingOfAnOptionCounts();
    void lineFailures_data();
    void lineFailures();
    void permissionDeniedNamesTheGroup();
    void busyPortIsNamed();
    void uploadSendsTheRegisterBytes_data();
    void uploadSendsTheRegisterBytes();
    void badRegisterTextSendsNothing_data();
    void badRegisterTextSendsNothing();
    void usageErrors_data();
    void usageErrors();
    void helpForEveryCommand_data();
    void helpForEveryCommand();
    void portsAsTheWindowProgramListsThem();
    void portsSayWhatTheSystemTellsOfEachDevice();
    void needsNoQt();
    void openFailureLines_data();
    void openFailureLines();
    void progressText();

    void initTestCase();

private:
    QString path(const QString& name) const { return directory_.filePath(name); }

    void startClientToStop(StoppedClient& run, QProcess& client, const QStringList& arguments, bool staleLine);

    QTemporaryDir directory_;
    // Where a client stopped inside a reply leaves its note for the next one, so that no
    // note outlives the test.
    QTemporaryDir notes_;
};

void CliTest::initTestCase()
{
    QVERIFY(notes_.isValid());
    qputenv("XDG_RUNTIME_DIR", notes_.path().toUtf8());
}

void CliTest::grabSavesTheFrameAsItCame_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("png") << "frame.png";
    QTest::newRow("pgm") << "frame.pgm";
    QTest::newRow("raw") << "frame.raw";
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
    QCOMPARE(frame, RenderedFrame(0));
    QCOMPARE(Received(*adapter), QByteArray("*"));
}

void CliTest::grabToStdout_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("header");
    QTest::newRow("raw by default") << QStringList{} << QByteArray();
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
    QCOMPARE(run.out, header + BytesOf(adapter->lastFrame()));
}

void CliTest::grabWithSpotAsksAfterTheFrame()
{
    const auto adapter = StartAdapter();
    const CliRun run = RunCli({"grab", "-o", path("f.png"), "--spot", "--port", DeviceOfAdapter(*adapter)});
    QCOMPARE(run.exitCode, 0);
    const Bytes frame = adapter->lastFrame();
    QCOMPARE(Lines(run.out), QStringList{SpotLine(sim::ComputeSpot(frame))});
    QCOMPARE(Received(*adapter), QByteArray("*&"));
    QCOMPARE(DecodedFrame(path("f.png")), BytesOf(frame));

    // With the frame on stdout, the values go to stderr.
    const CliRun piped = RunCli({"grab", "-o", "-", "--spot", "--port", DeviceOfAdapter(*adapter)});
    QCOMPARE(piped.exitCode, 0);
    QCOMPARE(piped.out, BytesOf(adapter->lastFrame()));
    QCOMPARE(Lines(piped.err), QStringList{SpotLine(sim::ComputeSpot(adapter->lastFrame()))});
}

void CliTest::grabWithoutNameProposesOne()
{
    const auto adapter = StartAdapter();
    const CliRun run = RunCli({"grab", "--port", DeviceOfAdapter(*adapter)}, directory_.path());
    QCOMPARE(run.exitCode, 0);
    const QString name = QString::fromLocal8Bit(run.out).trimmed();
    QVERIFY2(QRegularExpression(QStringLiteral("^skarvelo-\\d{4}-\\d\\d-\\d\\d-\\d{6}\\.png$")).match(name).hasMatch(),
             qPrintable(name));
    QCOMPARE(DecodedFrame(path(name)), BytesOf(adapter->lastFrame()));
}

void CliTest::spotPrintsTheFourValues_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("format");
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
    QCOMPARE(Received(*adapter), QByteArray("&"));
}

void CliTest::seriesWritesNumberedWholeFrames()
{
    const auto adapter = StartAdapter();
    const CliRun run =
        RunCli({"series", "-o", path("f-%05d.png"), "--count", "3", "--port", DeviceOfAdapter(*adapter)});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QByteArray()); // no terminal, no --progress: silent
    QCOMPARE(QDir(directory_.path()).entryList(QDir::Files),
             (QStringList{"f-00001.png", "f-00002.png", "f-00003.png"}));
    for (int i = 0; i < 3; ++i)
        QCOMPARE(DecodedFrame(path(QStringLiteral("f-%1.png").arg(i + 1, 5, 10, QLatin1Char('0')))), RenderedFrame(i));
    QCOMPARE(Received(*adapter), QByteArray("***"));
}

void CliTest::seriesStreamsRawFramesToStdout()
{
    const auto adapter = StartAdapter();
    const CliRun run = RunCli({"series", "-o", "-", "--count", "4", "--port", DeviceOfAdapter(*adapter)});
    QCOMPARE(run.exitCode, 0);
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
    QVERIFY2(elapsed >= 500 && elapsed < 5000, qPrintable(QString::number(elapsed)));
    const qsizetype frames = run.out.size() / kFrameBytes;
    QVERIFY(frames >= 1);
    QCOMPARE(run.out.size(), frames * kFrameBytes);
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
        QCOMPARE(match.captured(1).toInt(), i + 1);
    }
}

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
void CliTest::argumentBytesReachEveryFormOfAnOption()
{
    const auto adapter = StartAdapter();
    const QString folder = directory_.path();
    const CliRun joined =
        RunCliByShell(QStringLiteral(R"sh(exec "$0" grab --output="$(printf '\374.raw')" --port "$1")sh"),
                      DeviceOfAdapter(*adapter), folder);
    QVERIFY2(joined.exitCode == 0, joined.err.constData());
    QCOMPARE(NamesIn(folder), QList<QByteArray>{"\xfc.raw"});
    QCOMPARE(ReadRawName(folder, "\xfc.raw"), BytesOf(adapter->lastFrame()));

    const CliRun refused =
        RunCliByShell(QStringLiteral(R"sh(exec "$0" grab -o "$(printf '\344\n.bmp')" --port "$1")sh"),
                      DeviceOfAdapter(*adapter), folder);
    QCOMPARE(refused.exitCode, 2);
    QCOMPARE(refused.err, QByteArray("skarvelo-cli: '\xe4\\n.bmp' ends in none of .png, .pgm, .raw (or give --format)\n"
                                     "Try 'skarvelo-cli grab --help'.\n"));
}

// The forms the client has always taken: the device each reaches is the one the line names.
void CliTest::everySpellingOfAnOptionCounts_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("device");
    const QString other = kNoDevice + "-other";
    QTest::newRow("two dashes") << QStringList{"spot", "--port", kNoDevice} << kNoDevice;
    QTest::newRow("joined by =") << QStringList{"spot", "--port=" + kNoDevice} << kNoDevice;
    QTest::newRow("one dash") << QStringList{"spot", "-port", kNoDevice} << kNoDevice;
    QTest::newRow("one dash, joined") << QStringList{"spot", "-port=" + kNoDevice} << kNoDevice;
    QTest::newRow("before the command") << QStringList{"--port", kNoDevice, "spot"} << kNoDevice;
    QTest::newRow("one dash, before the command") << QStringList{"-port", kNoDevice, "spot"} << kNoDevice;
    QTest::newRow("the last one counts") << QStringList{"spot", "--port", other, "--port", kNoDevice} << kNoDevice;
    QTest::newRow("a value that starts with a dash") << QStringList{"spot", "--port", "-x"} << "-x";
    QTest::newRow("a value that looks like an option") << QStringList{"spot", "--port", "--json"} << "--json";
}

void CliTest::everySpellingOfAnOptionCounts()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, device);
    const CliRun run = RunCli(arguments, directory_.path());
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(Lines(run.err), QStringList{"skarvelo-cli: cannot open " + device + ": no such device" + kPlugAdvice});
}

void CliTest::lineFailures_data()
{
    QTest::addColumn<sim::AdapterOptions>("options");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected");

    const sim::AdapterOptions good{.paced = false};
    const sim::AdapterOptions silent{.paced = false, .fault = sim::Fault::Silent};
    const sim::AdapterOptions shortFrames{.paced = false, .fault = sim::Fault::ShortFrame, .faultBytes = 1000};
    QTest::newRow("missing device") << good << QStringList{"grab", "-o", "f.png", "--port", kNoDevice}
                                    << "cannot open " + kNoDevice + ": no such device" + kPlugAdvice;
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
    QTest::newRow("line break in the file name") << good << QStringList{"grab", "-o", "missing\n/f.png", "--port", "@"}
                                                 << "cannot write missing\\n/f.png: No such file or directory";
    QTest::newRow("short frame in a series")
        << shortFrames << QStringList{"series", "-o", "f-%d.raw", "--count", "2", "--port", "@"}
        << "frame 1: short frame: 1000 of 15360 bytes came, then nothing for 1 s; no frame was taken";
    // A frame that runs long is no frame, and its bytes are no spot reply either.
    const sim::AdapterOptions longFrames{.paced = true, .fault = sim::Fault::ExtraBytes, .faultBytes = 100};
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

void CliTest::lineFailures()
{
    QFETCH(sim::AdapterOptions, options);
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);
    const auto adapter = StartAdapter(options);
    arguments.replaceInStrings(QRegularExpression(QStringLiteral("^@$")), DeviceOfAdapter(*adapter));
    const CliRun run = RunCli(arguments, directory_.path());
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(Lines(run.err), QStringList{"skarvelo-cli: " + expected});
    QCOMPARE(run.out, QByteArray());
    // Nothing written as if it were whole.
    QCOMPARE(QDir(directory_.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void CliTest::permissionDeniedNamesTheGroup()
{
    // The adapter's device belongs to root, readable by nobody else: run as another user.
    if (::geteuid() != 0)
        QSKIP("needs root, to run the client as another user");
    const auto adapter = StartAdapter();
    QProcess process;
    process.start(QStringLiteral("setpriv"),
                  {"--reuid=65534", "--regid=65534", "--clear-groups", QStringLiteral(SKARVELO_CLI_PROGRAM), "spot",
                   "--port", DeviceOfAdapter(*adapter)});
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit)
        QSKIP("setpriv is not available");
    QCOMPARE(process.exitCode(), 1);
    QCOMPARE(Lines(process.readAllStandardError()),
             QStringList{"skarvelo-cli: cannot open " + DeviceOfAdapter(*adapter) +
                         ": permission denied; your user needs to be in the dialout group (sudo adduser $USER "
                         "dialout, then log in again)"});
    QCOMPARE(Received(*adapter), QByteArray());
}

void CliTest::busyPortIsNamed()
{
    const auto adapter = StartAdapter();
    PortHolderProcess holder(QStringLiteral(HOLD_PORT_PATH), {DeviceOfAdapter(*adapter)});
    QVERIFY(holder.holds());

    const CliRun run = RunCli({"spot", "--port", DeviceOfAdapter(*adapter)});
    QCOMPARE(run.exitCode, 1);
    // One line, naming the holder.
    const QStringList lines = Lines(run.err);
    QCOMPARE(lines.size(), 1);
    const QString expected = "skarvelo-cli: cannot open " + DeviceOfAdapter(*adapter) +
                             ": the port is busy: " + DeviceOfAdapter(*adapter) + " is locked by process " +
                             QString::number(holder.pid()) + " (hold_port), lock file ";
    QVERIFY2(lines[0].startsWith(expected), qPrintable(lines[0]));

    holder.letGo();
    QCOMPARE(RunCli({"spot", "--port", DeviceOfAdapter(*adapter)}).exitCode, 0);
}

void CliTest::uploadSendsTheRegisterBytes_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<Bytes>("bytes");
    QTest::newRow("start-up texts") << QStringList{"--regs", "128,14,6,0,1,0,1,7"}
                                    << Bytes{0x2B, 128, 14, 6, 0, 1, 0, 1, 7};
    QTest::newRow("Nacht") << QStringList{"--preset", "Nacht"} << Bytes{0x2B, 160, 14, 255, 255, 1, 0, 1, 71};
    QTest::newRow("preset in any case") << QStringList{"--preset", "extr"} << Bytes{0x2B, 63, 230, 10, 0, 1, 0, 1, 243};
    QTest::newRow("the window's integer rules") << QStringList{"--regs", "256,-1,$1F,0x1f, 12,014,-128,-2147483648"}
                                                << Bytes{0x2B, 0, 255, 31, 31, 12, 14, 128, 0};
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
    QTest::newRow("blank behind") << "128,14,6,12 ,1,0,1,7"
                                  << "Reg 3: '12 ' is not a valid integer value";
    QTest::newRow("empty") << "128,14,6,0,1,,1,7"
                           << "Reg 5: '' is not a valid integer value";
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
    QTest::qWait(200);
    QCOMPARE(Received(*adapter), QByteArray());
}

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
    QTest::newRow("terminal control in a value")
        << QStringList{"spot", "--parity", "\x1b[2J\tx\r"} << "--parity: '\\x1B[2J\\tx\\r' is none of None, Odd, Even"
        << "skarvelo-cli spot --help";
    QTest::newRow("line break in an option") << QStringList{"grab", "--fa\nst"} << "Unknown option 'fa\\nst'."
                                             << "skarvelo-cli grab --help";
    QTest::newRow("unknown option") << QStringList{"grab", "--fast"} << "Unknown option 'fast'."
                                    << "skarvelo-cli grab --help";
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
    QTest::newRow("argument after --") << QStringList{"spot", "--", "--json"} << "unexpected argument '--json'"
                                       << "skarvelo-cli spot --help";
    QTest::newRow("value missing beside an unknown option")
        << QStringList{"spot", "--fast", "--port"} << "Missing value after '--port'."
        << "skarvelo-cli spot --help";
    QTest::newRow("short name after two dashes")
        << QStringList{"grab", "--o", "f.bmp"} << "'f.bmp' ends in none of .png, .pgm, .raw (or give --format)"
        << "skarvelo-cli grab --help";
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
    QTest::newRow("pattern too wide after a percent sign")
        << QStringList{"series", "-o", "%%1-%99d.png"} << "the width in '%%1-%99d.png' is more than 20"
        << "skarvelo-cli series --help";
    QTest::newRow("pattern with a string")
        << QStringList{"series", "-o", "f%s.png"} << "'f%s.png' may hold only %d, %5d or %05d and %% for a percent sign"
        << "skarvelo-cli series --help";
    QTest::newRow("unknown ending") << QStringList{"grab", "-o", "f.bmp"}
                                    << "'f.bmp' ends in none of .png, .pgm, .raw (or give --format)"
                                    << "skarvelo-cli grab --help";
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
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(Lines(run.err), (QStringList{"skarvelo-cli: " + expected, "Try '" + help + "'."}));
    QCOMPARE(run.out, QByteArray());
    QCOMPARE(QDir(directory_.path()).entryList(QDir::Files), QStringList());
}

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
    QVERIFY2(text.startsWith("Usage: skarvelo-cli " + command + ' '), qPrintable(text));
    for (const QString& mention : mentions)
        QVERIFY2(text.contains(mention), qPrintable(mention));

    const CliRun overview = RunCli({"--help"});
    QCOMPARE(overview.exitCode, 0);
    QVERIFY(QString::fromLocal8Bit(overview.out).contains("\n  " + command + ' '));
}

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
    const QList<QStringList> commands{{SKARVELO_CLI_PROGRAM, "ports", "--com2", "/dev/ttyUSB0"},
                                      {SKARVELO_PROGRAM, "--list-ports", "--com2", "/dev/ttyUSB0"}};
    for (const QStringList& command : commands) {
        QProcess program;
        program.start(QStringLiteral(WITH_SYSFS_PATH), command);
        QVERIFY(program.waitForFinished(10000));
        if (program.exitCode() == 77)
            QSKIP(program.readAllStandardError().constData());
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(program.readAllStandardOutput(), expected);
    }
}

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
    QTest::newRow("other") << EIO << "the system's words" << QStringList{} << "cannot open X: the system's words";
}

void CliTest::openFailureLines()
{
    QFETCH(int, code);
    QFETCH(QString, words);
    QFETCH(QStringList, holders);
    QFETCH(QString, expected);
    std::vector<std::string> notes;
    for (const QString& holder : holders)
        notes.push_back(holder.toStdString());
    QCOMPARE(QString::fromStdString(cli::OpenFailureMessage("X", code, words.toStdString(), notes)), expected);
}

void CliTest::progressText()
{
    // A line of 11,520 bytes a second (115200 bit/s, 10 bits a byte) carries 0.75 frames a
    // second.
    const auto text = [](int frames, double seconds, double lineBytesPerSecond) {
        return QString::fromStdString(cli::ProgressLine::Text(frames, seconds, lineBytesPerSecond));
    };
    QCOMPARE(text(10, 2.0, 11520.0), QStringLiteral("10 frames  5.00 fps  76800 B/s  666.7 % of the line"));
    QCOMPARE(text(3, 4.0, 11520.0), QStringLiteral("3 frames  0.75 fps  11520 B/s  100.0 % of the line"));
    QCOMPARE(text(0, 0.0, 11520.0), QStringLiteral("0 frames  0.00 fps  0 B/s  0.0 % of the line"));
}

QTEST_GUILESS_MAIN(CliTest)
#include "test_cli.moc"
