// SPDX-License-Identifier: MIT
// The client's records over time, as a user runs it: spot --follow against an adapter
// whose spot moves on a known circle (each format, the ends by count and by Ctrl+C, the
// options that do not go together), and a series' CSV beside its frames, with each
// frame's own spot.
#include "platform/SerialLocks.h"
#include "sim/Scene.h"
#include "sim/SimAdapter.h"
#include "support/Adapter.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <csignal>
#include <memory>

namespace {

// Runs the client against a simulated adapter and checks the records it writes over time. For spot
// --follow the adapter's spot moves on this circle, so each printed reading can be parsed back and
// judged by its distance from the centre, its threshold and its place in time. The summary on
// stderr must agree with the number of readings on stdout. For a series, the CSV rows are compared
// with the saved frames, and the spot is computed anew from each file.
constexpr sim::SpotCircle kCircle{20, 500, 60, 50};

// An exitCode of -1 stands for a run that gave no status of its own: it crashed or did not finish
// in time. No test expects -1, so such a run fails the first check of its status.
struct CliRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

CliRun RunCli(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral(SKARVELO_CLI_PROGRAM), arguments);
    if (!process.waitForFinished(60000)) {
        process.kill();
        // Waits for the killed process to end before the QProcess object is destroyed. The empty
        // result then carries exit code -1.
        process.waitForFinished();
        return {};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
            process.readAllStandardError()};
}

// Unpaced, so hundreds of readings need not wait for a simulated line. Without an argument the
// spot moves on kCircle; std::nullopt turns the circle off, which the series test uses.
std::unique_ptr<sim::SimAdapter> StartAdapter(std::optional<sim::SpotCircle> circle = kCircle)
{
    sim::AdapterOptions options;
    options.paced = false;
    options.spotCircle = circle;
    return StartSimAdapter(options);
}

QStringList Lines(const QByteArray& text)
{
    // Skipping empty parts drops the empty string behind the final line end, so the size of the
    // list is the number of lines with text.
    return QString::fromUtf8(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

struct Reading {
    double time = -1;
    QString wallTime;
    int brightness = -1, y = -1, x = -1, threshold = -1;
};

// One line of spot --follow in any of its formats; time -1 when it does not read.
Reading ParseReading(const QString& line, const QString& format)
{
    Reading reading;
    if (format == "--csv") {
        const QStringList f = line.split(QLatin1Char(','));
        // The columns are time, wall time, brightness, y, x and threshold, with y before x. Any
        // other number of fields leaves the time at -1.
        if (f.size() == 6)
            reading = {f[0].toDouble(), f[1], f[2].toInt(), f[3].toInt(), f[4].toInt(), f[5].toInt()};
    } else if (format == "--json-lines") {
        const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
        // Text that is not a JSON object gives an empty object here, so a broken line has no
        // "time" and keeps the -1.
        if (o.contains("time"))
            reading = {o["time"].toDouble(), o["wall_time"].toString(), o["brightness"].toInt(), o["y"].toInt(),
                       o["x"].toInt(),       o["threshold"].toInt()};
    } else {
        // The text format carries no wall time, so that field stays empty and the order check on
        // it passes trivially.
        static const QRegularExpression text("^time=([0-9.]+) brightness=(\\d+) y=(\\d+) x=(\\d+) threshold=(\\d+)$");
        const QRegularExpressionMatch m = text.match(line);
        if (m.hasMatch())
            reading = {m.captured(1).toDouble(), QString(),
                       m.captured(2).toInt(),    m.captured(3).toInt(),
                       m.captured(4).toInt(),    m.captured(5).toInt()};
    }
    return reading;
}

// Every reading lies on the circle, in time order; returns how many there were.
int CheckReadings(const QStringList& lines, const QString& format)
{
    double last = 0;
    QString lastWall;
    for (const QString& line : lines) {
        const Reading r = ParseReading(line, format);
        if (r.time < 0) {
            qWarning("not a reading: %s", qPrintable(line));
            return -1;
        }
        // Readings are whole numbers, so a point of the circle may be reported slightly off it.
        // Half a step in both x and y moves it by about 0.71 at most, which the tolerance of 1.0
        // covers.
        const double distance = std::hypot(r.x - kCircle.centreX, r.y - kCircle.centreY);
        if (std::abs(distance - kCircle.radius) > 1.0 || r.threshold != sim::kCircleThreshold || r.time < last ||
            r.wallTime < lastWall) {
            qWarning("off the path or out of order: %s", qPrintable(line));
            return -1;
        }
        // The next reading may have the same time but not an earlier one. Wall times are compared
        // as text, which follows time order because their fields have fixed widths and run from
        // year to fraction.
        last = r.time;
        lastWall = r.wallTime;
    }
    return int(lines.size());
}

int SummaryCount(const QByteArray& err)
{
    // The multiline option lets ^ and $ match at line ends, so the head line is found among the
    // other lines on stderr. Without such a line the result is -1, which equals no real count.
    static const QRegularExpression head("^(\\d+) readings in [0-9.]+ s, [0-9.]+ Hz$",
                                         QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = head.match(QString::fromUtf8(err));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// Tries to take the port's lock itself: code 0 means that nothing held it. The lock is given back
// at once, so a successful probe leaves none of its own.
bool NoLockLeft(const sim::SimAdapter& adapter)
{
    const LockRefusal lock = TakeSerialLock(adapter.devicePath());
    ReleaseSerialLock(lock.lockPath);
    return lock.code == 0;
}

} // namespace

// Qt Test runs each test slot once for each row of the _data slot with the same name. The tests
// share no members: those that need an adapter start their own, and the one for options that clash
// names a device that does not exist.
class CliRecordsTest : public QObject {
    Q_OBJECT
private slots:
    void followPrintsReadingsOnThePath_data();
    void followPrintsReadingsOnThePath();
    void followEndsOnCtrlCWithStatusZero();
    void followOnASilentAdapterFailsAfterItsSummary_data();
    void followOnASilentAdapterFailsAfterItsSummary();
    void followOptionsThatDoNotGoTogether_data();
    void followOptionsThatDoNotGoTogether();
    void seriesWritesItsRecordBesideTheFrames_data();
    void seriesWritesItsRecordBesideTheFrames();
};

void CliRecordsTest::followPrintsReadingsOnThePath_data()
{
    QTest::addColumn<QString>("format");
    // An empty format adds no option to the command line, and ParseReading then takes its text
    // branch.
    QTest::newRow("text") << QString();
    QTest::newRow("csv") << QStringLiteral("--csv");
    QTest::newRow("json lines") << QStringLiteral("--json-lines");
}

void CliRecordsTest::followPrintsReadingsOnThePath()
{
    QFETCH(QString, format);
    const auto adapter = StartAdapter();
    QStringList arguments{"spot",    "--follow", "--count", "300",
                          "--speed", "1000000",  "--port",  DeviceOfAdapter(*adapter)};
    if (!format.isEmpty())
        arguments << format;
    const CliRun run = RunCli(arguments);
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QStringList lines = Lines(run.out);
    if (format == "--csv") {
        QVERIFY(!lines.isEmpty());
        // Taking the header off leaves only readings, so the count of 300 below is the same for
        // every format.
        QCOMPARE(lines.takeFirst(), QStringLiteral("time_s,wall_time,brightness,y,x,threshold"));
    }
    QCOMPARE(CheckReadings(lines, format), 300);
    QVERIFY2(SummaryCount(run.err) == 300, run.err.constData());
    // The leading line break requires each figure to begin a line of its own below the first one.
    for (const char* figure : {"\nx: mean ", "\ny: mean ", "\nbrightness: mean "})
        QVERIFY2(run.err.contains(figure), run.err.constData());
}

void CliRecordsTest::followEndsOnCtrlCWithStatusZero()
{
    const auto adapter = StartAdapter();
    QProcess process;
    process.start(QStringLiteral(SKARVELO_CLI_PROGRAM),
                  {"spot", "--follow", "--csv", "--port", DeviceOfAdapter(*adapter)});
    QByteArray out;
    // Readings come before the signal: the stream itself is what Ctrl+C ends.
    while (Lines(out).size() < 20 && process.waitForReadyRead(10000))
        out += process.readAllStandardOutput();
    QVERIFY2(Lines(out).size() >= 20, "no readings came");
    ::kill(pid_t(process.processId()), SIGINT);
    QVERIFY(process.waitForFinished(10000));
    // Readings written between the last read and the end of the process are still waiting here.
    // Without them the count would fall short of the summary.
    out += process.readAllStandardOutput();
    const QByteArray err = process.readAllStandardError();
    // A process that SIGINT simply killed would report CrashExit, so this shows that the client
    // handled the signal and ended by itself.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY2(process.exitCode() == 0, err.constData());
    QStringList lines = Lines(out);
    // The first line is the CSV header. The 20 lines awaited above include it, so at least 19
    // readings remain.
    lines.removeFirst();
    // The summary must count exactly the lines that reached stdout; a reading counted but lost at
    // the end would show here.
    QVERIFY2(SummaryCount(err) == lines.size(), err.constData());
    QCOMPARE(CheckReadings(lines, "--csv"), lines.size());
    QVERIFY2(NoLockLeft(*adapter), "the port's lock file is left");
}

void CliRecordsTest::followOnASilentAdapterFailsAfterItsSummary_data()
{
    QTest::addColumn<QStringList>("line");
    QTest::addColumn<QString>("words");
    // Each spot reply has 4 bytes, so 23 commands sent together wait for 23 x 4 = 92 bytes.
    QTest::newRow("23 spot commands at a time") << QStringList{}
                                                << "skarvelo-cli: time-out: nothing came within 1 s (0 of the 92 "
                                                   "bytes of the spot replies)";
    // A slow line sends one at a time: the session names that reply as every face does.
    QTest::newRow("one at a time") << QStringList{"--speed", "9600"}
                                   << "skarvelo-cli: time-out: nothing came within 1 s (0 of the 4 bytes of the spot "
                                      "reply)";
}

void CliRecordsTest::followOnASilentAdapterFailsAfterItsSummary()
{
    QFETCH(QStringList, line);
    QFETCH(QString, words);
    sim::AdapterOptions options;
    options.paced = false;
    options.fault = sim::Fault::Silent;
    const auto adapter = StartSimAdapter(options);
    const CliRun run = RunCli(QStringList{"spot", "--follow", "--port", DeviceOfAdapter(*adapter)} + line);
    // Status 1 marks a failure while running; options that clash end with status 2 instead.
    QCOMPARE(run.exitCode, 1);
    QVERIFY(run.out.isEmpty());
    const QStringList err = Lines(run.err);
    // value() gives an empty string when the line does not exist, so the comparison fails instead
    // of reading past the list. The summary comes first and the error second, even with no reading
    // at all.
    QCOMPARE(err.value(0), QStringLiteral("0 readings in 0.000 s, 0.0 Hz"));
    QVERIFY2(err.value(1).startsWith(words), run.err.constData());
}

void CliRecordsTest::followOptionsThatDoNotGoTogether_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("message");
    QTest::newRow("count without follow") << QStringList{"--count", "5"} << "--count goes with --follow";
    QTest::newRow("csv without follow") << QStringList{"--csv"} << "--csv goes with --follow";
    QTest::newRow("csv and json lines") << QStringList{"--follow", "--csv", "--json-lines"}
                                        << "give --csv or --json-lines, not both";
    QTest::newRow("json with follow") << QStringList{"--follow", "--json"}
                                      << "--json prints one reading; with --follow give --json-lines";
    QTest::newRow("no reading") << QStringList{"--follow", "--count", "0"} << "--count: 0 is less than one reading";
    QTest::newRow("count and duration") << QStringList{"--follow", "--count", "3", "--duration", "1"}
                                        << "give --count or --duration, not both";
}

void CliRecordsTest::followOptionsThatDoNotGoTogether()
{
    QFETCH(QStringList, options);
    QFETCH(QString, message);
    // The device does not exist, so the expected message can only appear if the options are
    // checked before the port is opened.
    const CliRun run = RunCli(QStringList{"spot", "--port", "/dev/skarvelo-test-no-such-device"} + options);
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(Lines(run.err).value(0), "skarvelo-cli: " + message);
    QVERIFY(run.out.isEmpty());
}

void CliRecordsTest::seriesWritesItsRecordBesideTheFrames_data()
{
    QTest::addColumn<bool>("spot");
    QTest::newRow("frames and times") << false;
    QTest::newRow("with each frame's spot") << true;
}

void CliRecordsTest::seriesWritesItsRecordBesideTheFrames()
{
    QFETCH(bool, spot);
    // Without the circle each frame has a spot that ComputeSpot can find again from the saved
    // pixels, which is what the rows are compared with.
    const auto adapter = StartAdapter(std::nullopt);
    QTemporaryDir dir;
    const QString pattern = dir.filePath("f-%02d.raw");
    const QString csv = dir.filePath("run.csv");
    QStringList arguments{"series",
                          "-o",
                          pattern,
                          "--count",
                          "4",
                          "--csv",
                          csv,
                          "--speed",
                          "1000000",
                          "--port",
                          DeviceOfAdapter(*adapter)};
    if (spot)
        arguments << "--spot";
    const CliRun run = RunCli(arguments);
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QFile file(csv);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QStringList lines = Lines(file.readAll());
    QCOMPARE(lines.takeFirst(), spot ? QStringLiteral("frame,file,time_s,wall_time,brightness,y,x,threshold")
                                     : QStringLiteral("frame,file,time_s,wall_time"));
    QCOMPARE(lines.size(), 4);
    // Starts below zero so that a first frame at time 0 passes; after that each time must be
    // strictly greater than the one before.
    double last = -1;
    for (int i = 0; i < lines.size(); ++i) {
        const QStringList f = lines[i].split(QLatin1Char(','));
        QCOMPARE(f.size(), spot ? 8 : 4);
        QCOMPARE(f[0].toInt(), i + 1);
        // The number is padded to two digits as the pattern's %02d does: row 1 must name f-01.raw,
        // with its full path.
        const QString name = dir.filePath(QStringLiteral("f-%1.raw").arg(i + 1, 2, 10, QLatin1Char('0')));
        QCOMPARE(f[1], name);
        QVERIFY2(f[2].toDouble() > last, qPrintable(lines[i]));
        last = f[2].toDouble();
        // Six decimals and a closing Z: wall time is written in UTC down to the microsecond.
        QVERIFY2(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{6}Z$").match(f[3]).hasMatch(),
                 qPrintable(f[3]));
        if (!spot)
            continue;
        QFile frame(name);
        QVERIFY(frame.open(QIODevice::ReadOnly));
        const QByteArray bytes = frame.readAll();
        // Computed from the saved file and not from the adapter's last frame, so a row holding the
        // spot of a neighbouring frame fails.
        const auto expected = sim::ComputeSpot(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
        // Columns 4 to 7 hold brightness, y, x and threshold, the same order in which ComputeSpot
        // returns them.
        QCOMPARE(f.mid(4), (QStringList{QString::number(expected[0]), QString::number(expected[1]),
                                        QString::number(expected[2]), QString::number(expected[3])}));
    }
    QVERIFY2(run.out.isEmpty(), "with --csv the spots go into the record only");
}

// The main function needs no display. The .moc file is included below because the Q_OBJECT class
// is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(CliRecordsTest)
#include "test_cli_records.moc"
