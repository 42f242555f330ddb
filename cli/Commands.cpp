// SPDX-License-Identifier: MIT
#include "cli/Commands.h"

#include "adapter/FrameImage.h"
#include "adapter/FramePattern.h"
#include "adapter/Records.h"
#include "cli/Camera.h"
#include "cli/Interrupt.h"
#include "cli/OneLine.h"
#include "cli/Progress.h"
#include "cli/SpotFollow.h"
#include "link/PortList.h"
#include "platform/ComPorts.h"
#include "platform/FileOutput.h"
#include "platform/SystemError.h"
#include "platform/Terminal.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <optional>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

using namespace camlink;

namespace cli {
namespace {

const std::string kStdout = "-";

// The reader of stdout went away.
struct StdoutClosed : LineFailure {};

// Device paths in the text go out as the bytes they are.
void Print(std::FILE* stream, const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

void WriteToStdout(std::span<const std::uint8_t> data)
{
    errno = 0;
    const bool written =
        !data.empty() && std::fwrite(data.data(), 1, data.size(), stdout) == data.size() && std::fflush(stdout) == 0;
    if (written)
        return;
    const std::string message =
        "cannot write to stdout: " + (errno != 0 ? SystemMessageFor(errno) : std::string("the frame did not encode"));
    if (errno == EPIPE)
        throw StdoutClosed{{message}};
    if (errno == EINTR && (StopRequested() || InterruptRequested()))
        throw Stopped{}; // as for a file (WriteFrame)
    throw LineFailure{message};
}

// Files are written whole or not at all (SaveFrame replaces a file only once the new one
// is complete).
void WriteFrame(std::span<const std::uint8_t> frame, const std::string& path, adapter::FrameFormat format)
{
    if (path == kStdout) {
        WriteToStdout(adapter::EncodeFrame(frame, format));
        return;
    }
    std::string error;
    if (adapter::SaveFrame(frame, path, format, &error))
        return;
    // A signal ends a wait to write (a FIFO that nobody reads), even a series' first Ctrl+C:
    // the frame on its way cannot be kept, so that is a stop too.
    if (StopRequested() || InterruptRequested())
        throw Stopped{};
    throw LineFailure{"cannot write " + path + ": " + error};
}

// The values in the order a person reads them: brightness, threshold, then the position.
nlohmann::ordered_json SpotObject(const adapter::SpotValues& spot)
{
    return {
        {"brightness", spot.brightness}, {"threshold", spot.threshold}, {"y", spot.yPosition}, {"x", spot.xPosition}};
}

// One line, a blank after each colon and comma, as scripts already read it.
std::string OneLineJson(const nlohmann::ordered_json& object)
{
    std::string text = "{";
    for (const auto& [key, value] : object.items()) {
        if (text.size() > 1)
            text += ", ";
        text += nlohmann::json(key).dump() + ": " + value.dump();
    }
    return text + "}";
}

std::string SpotText(const adapter::SpotValues& spot, bool json)
{
    const nlohmann::ordered_json object = SpotObject(spot);
    if (json)
        return OneLineJson(object) + "\n";
    std::string text;
    for (const auto& [key, value] : object.items())
        text += (text.empty() ? "" : " ") + key + "=" + value.dump();
    return text + "\n";
}

std::string KeptFrames(int frames, bool toStdout)
{
    if (frames == 0)
        return "no frame was taken";
    if (toStdout)
        return std::to_string(frames) + " complete frame(s) went to stdout";
    return frames == 1 ? "frame 1 is kept" : "frames 1 to " + std::to_string(frames) + " are kept";
}

// The client's waits on the line end when SIGINT or SIGTERM asks to stop.
WaitControl StopOnSignal()
{
    return {[] { return StopRequested(); }};
}

int RunPorts(const Request& request)
{
    SetComDevices(request.port.comDevices);
    const std::string ports = PortMappingText();
    Print(stdout, ports);
    if (ports.empty())
        Print(stderr, "skarvelo-cli: the system lists no serial port\n");
    return kSuccess;
}

int RunGrab(const Request& request)
{
    const std::string path =
        request.output.empty() ? adapter::DefaultFrameName(std::chrono::system_clock::now()) : request.output;
    Camera camera(request.port, StopOnSignal());
    const std::vector<std::uint8_t> frame = camera.grabFrame();
    // The frame is kept before the spot reply is asked for: a spot that does not come
    // loses no frame.
    WriteFrame(frame, path, request.format);
    if (request.output.empty())
        Print(stdout, path + '\n');
    if (request.spot)
        Print(path == kStdout ? stderr : stdout, SpotText(camera.readSpot(), false));
    return kSuccess;
}

std::string SeriesFailure(const LineFailure& failure, int frames, bool toStdout)
{
    return "frame " + std::to_string(frames + 1) + ": " + failure.message + "; " + KeptFrames(frames, toStdout);
}

// Time since the series began.
class SeriesClock {
public:
    double seconds() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count(); }

private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

bool SeriesDone(const Request& request, int frames, const SeriesClock& clock)
{
    if (InterruptRequested())
        return true;
    if (request.count && frames >= *request.count)
        return true;
    return request.seconds && clock.seconds() >= *request.seconds;
}

// The series' record beside its frames (--csv): a row per kept frame, written whole once
// the series ends, however it ends.
class SeriesRecord {
public:
    explicit SeriesRecord(const Request& request) : path_(request.csv), text_(adapter::SeriesCsvHeader(request.spot)) {}
    ~SeriesRecord()
    {
        if (!written_ && !path_.empty())
            write(nullptr);
    }
    void add(int frame, const std::string& file, double seconds, std::chrono::system_clock::time_point wall,
             const std::optional<adapter::SpotValues>& spot)
    {
        text_ += adapter::SeriesCsvRow(frame, file, seconds, wall, spot);
    }
    // Throws LineFailure when the file cannot be written.
    void write() { write(&failure_); }

private:
    void write(std::string* reason)
    {
        written_ = true;
        if (path_.empty())
            return;
        const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text_.data()), text_.size());
        if (!WriteFileWhole(path_, bytes, reason) && reason)
            throw LineFailure{"cannot write " + path_ + ": " + *reason};
    }

    std::string path_;
    std::string text_;
    std::string failure_;
    bool written_ = false;
};

// Frame after frame: the next grab command goes out the moment a frame is complete (and
// its spot, when asked, has come), and the frame is saved while the next one comes.
// Whether to ask for another frame is decided then; so Ctrl+C ends the series after the
// frame on its way.
int RunSeries(const Request& request)
{
    const bool toStdout = request.output == kStdout;
    SeriesRecord record(request);
    Camera camera(request.port, StopOnSignal());
    const bool terminal = IsTerminal(stderr);
    const bool showProgress = terminal || request.progress;
    ProgressLine progress(stderr, terminal, request.port.speed, int(BitsPerByte(request.port.line())));
    const SeriesClock clock;
    int frames = 0;
    try {
        bool more = !SeriesDone(request, 0, clock);
        if (more)
            camera.requestNextFrame();
        while (more) {
            const std::vector<std::uint8_t> frame = camera.receiveSeriesFrame();
            const double seconds = clock.seconds();
            const auto wall = std::chrono::system_clock::now();
            std::optional<adapter::SpotValues> spot;
            if (request.spot)
                spot = camera.readSeriesSpot();
            more = !SeriesDone(request, frames + 1, clock);
            if (more)
                camera.requestNextFrame();
            const std::string file = toStdout ? kStdout : adapter::FrameFileName(request.output, frames + 1);
            WriteFrame(frame, file, request.format);
            ++frames;
            record.add(frames, file, seconds, wall, spot);
            if (spot && request.csv.empty())
                Print(toStdout ? stderr : stdout, "frame=" + std::to_string(frames) + " " + SpotText(*spot, false));
            if (showProgress)
                progress.update(frames, clock.seconds());
        }
        record.write();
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
        // A series' first Ctrl+C that found its frame unwritable stopped it all the same.
        return StopRequested() ? StopStatus() : kInterruptedStatus;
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
            return request.follow ? RunSpotFollow(request) : RunUntilStopped(RunSpot, request);
        case Command::Upload:
            return RunUntilStopped(RunUpload, request);
        }
    } catch (const LineFailure& failure) {
        Print(stderr, "skarvelo-cli: " + OneLine(failure.message) + '\n');
        return kLineFailure;
    }
    return kSuccess;
}

} // namespace cli
