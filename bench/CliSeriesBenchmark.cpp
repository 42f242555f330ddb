// SPDX-License-Identifier: MIT
#include "bench/CliSeriesBenchmark.h"

#include "bench/Child.h"
#include "bench/Stats.h"

#include <cerrno>
#include <vector>

#include <unistd.h>

namespace {

// Measures the frame rate of a program that writes raw frames to its stdout while it grabs them
// from a simulated adapter. Both public functions only build a command line. MeasureSeriesOnStdout
// starts it, stamps each frame's arrival, waits for the end, and then checks the exit code, the
// byte count and the adapter's own record of its replies. The rate is filled in only after the
// exit code and the counts have passed.
constexpr std::size_t kFrameBytes = 128 * 120;

// Reads the client's stdout to its end, noting when each frame's last byte arrived.
std::vector<BenchClock::time_point> FrameArrivals(int fd, std::string& bytes)
{
    std::vector<BenchClock::time_point> arrivals;
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return arrivals;
        // Frame ends are found by counting whole frames before and after the append, since a read
        // need not stop at a frame's edge. With 15,000 bytes held and 16,000 more read, the count
        // goes from 0 to 2, so two arrivals are noted for that one read.
        const std::size_t before = bytes.size() / kFrameBytes;
        bytes.append(buffer, static_cast<std::size_t>(got));
        for (std::size_t frame = before; frame < bytes.size() / kFrameBytes; ++frame)
            arrivals.push_back(BenchClock::now());
    }
}

// The i-th command is paired with the i-th reply. The shorter list sets the length, so a command
// left without a reply is not counted.
double MedianAdapterLead(sim::SimAdapter& adapter)
{
    const auto commands = adapter.received();
    const auto replies = adapter.sent();
    std::vector<double> seconds;
    for (std::size_t i = 0; i < replies.size() && i < commands.size(); ++i)
        seconds.push_back(SecondsBetween(commands[i].at, replies[i].first));
    return Median(seconds);
}

// Runs `argv`, which writes `frames` frames to its stdout, against the adapter at `speed`.
CliSeriesFigures MeasureSeriesOnStdout(std::unique_ptr<sim::SimAdapter> adapter, const std::vector<std::string>& argv,
                                       int speed, int frames)
{
    CliSeriesFigures figures;
    figures.speed = speed;
    // Set before the first check, so that a failed run still carries its speed and limit.
    figures.limitFramesPerSecond = WireBytesPerSecond(speed) / kFrameBytes;
    if (!adapter) {
        figures.problem = "the simulated adapter did not start";
        return figures;
    }
    ChildProcess child;
    if (!SpawnWithOutputPipe(argv, child)) {
        figures.problem = argv.front() + " did not start";
        return figures;
    }
    std::string bytes;
    // Reading to the end here leaves FinishChild only the stderr text and the exit status to
    // collect.
    const std::vector<BenchClock::time_point> arrivals = FrameArrivals(child.outputFd, bytes);
    int exitCode = -1;
    std::string errors;
    FinishChild(child, &exitCode, &errors);

    figures.frames = static_cast<int>(arrivals.size());
    figures.adapterLeadSeconds = MedianAdapterLead(*adapter);
    // The byte count is compared as well as the frames: a partial frame at the end adds no arrival
    // but does change the total.
    if (exitCode != 0 || figures.frames != frames || bytes.size() != frames * kFrameBytes) {
        figures.problem =
            "exit " + std::to_string(exitCode) + ", " + std::to_string(bytes.size()) + " bytes: " + errors;
        return figures;
    }
    // The total on stdout says nothing of single replies, so the adapter's record is searched for
    // one of another length.
    for (const sim::SentReply& reply : adapter->sent())
        if (reply.bytes != kFrameBytes)
            figures.problem = "a reply was not a whole frame";
    figures.complete = figures.problem.empty();
    // The clock starts at the end of the first frame, which leaves out the program's start-up, so
    // one period fewer than the frames is counted. For example, 16 frames with first and last ends
    // 10 s apart give 15 / 10 = 1.5 fps.
    figures.framesPerSecond = (frames - 1) / SecondsBetween(arrivals.front(), arrivals.back());
    return figures;
}

} // namespace

CliSeriesFigures MeasureCliSeries(std::unique_ptr<sim::SimAdapter> adapter, const std::string& program, int speed,
                                  int frames)
{
    // The path is copied out before the adapter is moved into the call. A null adapter gives an
    // empty path that is never used, because MeasureSeriesOnStdout reports the problem before it
    // starts anything.
    const std::string device = adapter ? adapter->devicePath() : std::string();
    return MeasureSeriesOnStdout(std::move(adapter),
                                 {program, "series", "-o", "-", "--count", std::to_string(frames), "--port", device,
                                  "--speed", std::to_string(speed)},
                                 speed, frames);
}

CliSeriesFigures MeasurePythonSeries(std::unique_ptr<sim::SimAdapter> adapter, const std::string& python,
                                     const std::string& script, const std::string& moduleDir, int speed, int frames)
{
    // Taken before the move, as in MeasureCliSeries. The script gets its arguments by position, so
    // their order here must match what it expects.
    const std::string device = adapter ? adapter->devicePath() : std::string();
    return MeasureSeriesOnStdout(std::move(adapter),
                                 {python, script, moduleDir, device, std::to_string(speed), std::to_string(frames)},
                                 speed, frames);
}
