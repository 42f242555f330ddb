// SPDX-License-Identifier: MIT
#include "cli/Commands.h"

#include "adapter/FrameImage.h"
#include "cli/Camera.h"
#include "cli/FramePattern.h"
#include "cli/Interrupt.h"
#include "cli/OneLine.h"
#include "cli/Progress.h"
#include "link/PortList.h"
#include "platform/ComPorts.h"
#include "platform/LocalText.h"
#include "platform/SystemError.h"
#include "platform/Terminal.h"

#include <QElapsedTimer>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <span>

namespace cli {
namespace {

const QString kStdout = QStringLiteral("-");

// The reader of stdout went away.
struct StdoutClosed : LineFailure {};

// Device paths in the text go out as the bytes they are.
void Print(std::FILE* stream, const QString& text)
{
    std::fputs(ToLocalBytes(text).constData(), stream);
    std::fflush(stream);
}

void WriteToStdout(std::span<const std::uint8_t> data)
{
    errno = 0;
    const bool written =
        !data.empty() && std::fwrite(data.data(), 1, data.size(), stdout) == data.size() && std::fflush(stdout) == 0;
    if (written)
        return;
    const QString message = QStringLiteral("cannot write to stdout: ") +
                            (errno != 0 ? QString::fromStdString(SystemMessageFor(errno)) : QStringLiteral("the frame did not encode"));
    if (errno == EPIPE)
        throw StdoutClosed{{message}};
    throw LineFailure{message};
}

// Files are written whole or not at all (SaveFrame replaces a file only once the new one
// is complete).
void WriteFrame(std::span<const std::uint8_t> frame, const QString& path, adapter::FrameFormat format)
{
    if (path == kStdout) {
        WriteToStdout(adapter::EncodeFrame(frame, format));
        return;
    }
    std::string error;
    if (!adapter::SaveFrame(frame, ToLocalBytes(path).toStdString(), format, &error))
        throw LineFailure{QStringLiteral("cannot write %1: %2").arg(path, QString::fromLocal8Bit(error))};
}

QString SpotText(const adapter::SpotValues& spot, bool json)
{
    const QString format = json ? QStringLiteral("{\"brightness\": %1, \"threshold\": %2, \"y\": %3, \"x\": %4}\n")
                                : QStringLiteral("brightness=%1 threshold=%2 y=%3 x=%4\n");
    return format.arg(spot.brightness).arg(spot.threshold).arg(spot.yPosition).arg(spot.xPosition);
}

QString KeptFrames(int frames, bool toStdout)
{
    if (frames == 0)
        return QStringLiteral("no frame was taken");
    if (toStdout)
        return QStringLiteral("%1 complete frame(s) went to stdout").arg(frames);
    return frames == 1 ? QStringLiteral("frame 1 is kept") : QStringLiteral("frames 1 to %1 are kept").arg(frames);
}

// The client's waits on the line end when SIGINT or SIGTERM asks to stop.
WaitControl StopOnSignal()
{
    return {[] { return StopRequested(); }};
}

int RunPorts(const Request& request)
{
    SetComDevices(request.port.comDevices);
    Print(stdout, FromLocalBytes(PortMappingText()));
    return kSuccess;
}

int RunGrab(const Request& request)
{
    const QString path = request.output.isEmpty()
                             ? QString::fromStdString(adapter::DefaultFrameName(std::chrono::system_clock::now()))
                             : request.output;
    Camera camera(request.port, StopOnSignal());
    const std::vector<std::uint8_t> frame = camera.grabFrame();
    // The frame is kept before the spot reply is asked for: a spot that does not come
    // loses no frame.
    WriteFrame(frame, path, request.format);
    if (request.output.isEmpty())
        Print(stdout, path + QLatin1Char('\n'));
    if (request.spot)
        Print(path == kStdout ? stderr : stdout, SpotText(camera.readSpot(), false));
    return kSuccess;
}

QString SeriesFailure(const LineFailure& failure, int frames, bool toStdout)
{
    return QStringLiteral("frame %1: %2; %3").arg(frames + 1).arg(failure.message, KeptFrames(frames, toStdout));
}

bool SeriesDone(const Request& request, int frames, const QElapsedTimer& clock)
{
    if (InterruptRequested())
        return true;
    if (request.count && frames >= *request.count)
        return true;
    return request.seconds && clock.nsecsElapsed() >= qint64(*request.seconds * 1e9);
}

// Frame after frame: the next grab command goes out the moment a frame is complete, and
// the frame is saved while the next one comes. Whether to ask for another frame is
// decided then; so Ctrl+C ends the series after the frame on its way.
int RunSeries(const Request& request)
{
    const bool toStdout = request.output == kStdout;
    Camera camera(request.port, StopOnSignal());
    const bool terminal = IsTerminal(stderr);
    const bool showProgress = terminal || request.progress;
    ProgressLine progress(stderr, terminal, request.port.speed, int(BitsPerByte(request.port.line())));
    QElapsedTimer clock;
    clock.start();
    int frames = 0;
    try {
        bool more = !SeriesDone(request, 0, clock);
        if (more)
            camera.requestFrame();
        while (more) {
            const std::vector<std::uint8_t> frame = camera.receiveFrame(SeriesTrailing(std::size_t(frames)));
            more = !SeriesDone(request, frames + 1, clock);
            if (more)
                camera.requestFrame();
            WriteFrame(frame, toStdout ? kStdout : FrameFileName(request.output, frames + 1), request.format);
            ++frames;
            if (showProgress)
                progress.update(frames, double(clock.nsecsElapsed()) / 1e9);
        }
    } catch (const StdoutClosed& closed) {
        // Ctrl+C in a pipeline reaches the reader too, which may go first: that ends the
        // series as asked, not with a failure.
        if (InterruptRequested())
            return kSuccess;
        throw LineFailure{SeriesFailure(closed, frames, toStdout)};
    } catch (const LineFailure& failure) {
        throw LineFailure{SeriesFailure(failure, frames, toStdout)};
    }
    return kSuccess;
}

int RunSpot(const Request& request)
{
    Camera camera(request.port, StopOnSignal());
    Print(stdout, SpotText(camera.readSpot(), request.json));
    return kSuccess;
}

int RunUpload(const Request& request)
{
    Camera camera(request.port, StopOnSignal());
    camera.upload(request.registers);
    return kSuccess;
}

// A command on the port, ended by SIGINT or SIGTERM as a shell expects: by the time this
// returns, the camera has closed the port and so removed its lock file.
int RunUntilStopped(int (*command)(const Request&), const Request& request)
{
    CatchStopSignals(request.command == Command::Series);
    try {
        const int status = command(request);
        return StopRequested() ? StopStatus() : status;
    } catch (const Stopped&) {
        return StopStatus();
    } catch (const LineFailure&) {
        // The signal reaches the rest of a pipeline too: a reader gone since is no failure.
        if (!StopRequested())
            throw;
        return StopStatus();
    }
}

} // namespace

int RunRequest(const Request& request)
{
    UseBinaryStandardOutput();
    ReportBrokenPipesAsErrors();
    try {
        switch (request.command) {
        case Command::Help:
        case Command::Version:
            Print(stdout, request.text);
            return kSuccess;
        case Command::Ports:
            return RunPorts(request);
        case Command::Grab:
            return RunUntilStopped(RunGrab, request);
        case Command::Series:
            return RunUntilStopped(RunSeries, request);
        case Command::Spot:
            return RunUntilStopped(RunSpot, request);
        case Command::Upload:
            return RunUntilStopped(RunUpload, request);
        }
    } catch (const LineFailure& failure) {
        Print(stderr, QStringLiteral("skarvelo-cli: ") + OneLine(failure.message) + QLatin1Char('\n'));
        return kLineFailure;
    }
    return kSuccess;
}

} // namespace cli
