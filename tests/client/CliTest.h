// SPDX-License-Identifier: MIT
#pragma once

// The command-line client as a user runs it: the real skarvelo-cli program against the
// simulated adapter on a pseudo-terminal, every command and every exit status. The cases
// are spread over test_cli.cpp and the files of tests/client/ by what they look at.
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

constexpr int kFrameBytes = 128 * 120;
inline const QString kNoDevice = QStringLiteral("/dev/skarvelo-test-no-such-device");
inline const QString kPlugAdvice =
    QStringLiteral("; is the adapter plugged in? ('skarvelo-cli ports' lists the ports)");

struct CliRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

inline CliRun RunCli(const QStringList& arguments, const QString& directory = QString(), int timeoutMs = 60000)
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
inline std::unique_ptr<sim::SimAdapter> StartAdapter(sim::AdapterOptions options = {.paced = false})
{
    return StartSimAdapter(options);
}

// Frame `index` of a series from an adapter with the default registers and seed.
inline QByteArray RenderedFrame(int index)
{
    return BytesOf(sim::RenderFrame(std::uint64_t(index), sim::kDefaultRegisters, 1, sim::kStandardRows));
}

inline QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The frame bytes a file holds, decoded by its format.
inline QByteArray DecodedFrame(const QString& path)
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
inline CliRun RunCliByShell(const QString& script, const QString& device, const QString& directory)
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
inline QList<QByteArray> NamesIn(const QString& folder)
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
inline QByteArray ReadRawName(const QString& folder, const QByteArray& name)
{
    QFile file;
    const int fd = ::open((QFile::encodeName(folder) + '/' + name).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return {};
    return file.readAll();
}

inline mode_t FileType(const QString& path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? (status.st_mode & S_IFMT) : 0;
}

inline QByteArray Received(const sim::SimAdapter& adapter)
{
    return BytesOf(adapter.receivedBytes());
}

inline QStringList Lines(const QByteArray& text)
{
    return QString::fromLocal8Bit(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

inline QString SpotLine(const std::array<std::uint8_t, 4>& spot)
{
    return QStringLiteral("brightness=%1 threshold=%2 y=%3 x=%4").arg(spot[0]).arg(spot[3]).arg(spot[1]).arg(spot[2]);
}

// The lock file that guards the adapter's device while a program has it open, in the
// lock folder serial programs share: taken and given back while nobody holds the device
// (one left by a program that is gone is taken over, as serial programs do).
inline QByteArray LockFileOf(const sim::SimAdapter& adapter)
{
    const LockRefusal lock = TakeSerialLock(adapter.devicePath());
    ReleaseSerialLock(lock.lockPath);
    return lock.code == 0 ? QByteArray::fromStdString(lock.lockPath) : QByteArray();
}

// A grab given up a few rows in, by a program that closed the port: the adapter goes on
// sending the rest of that frame.
inline bool LeaveAFrameOnTheLine(const sim::SimAdapter& adapter, std::int32_t speed)
{
    camlink::SerialLink link;
    return !link.open(adapter.devicePath(), {.speed = speed}) && GiveUpAGrab(link, 256);
}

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
