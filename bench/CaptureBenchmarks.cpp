#include "bench/CaptureBenchmarks.h"

#include "bench/Session.h"
#include "bench/Stats.h"
#include "ui/Capture.h"

#include <cstdint>
#include <ctime>

namespace {

constexpr int kSingleFrameBytes = 128 * 120;
// A read time-out inside a frame costs a whole second; anything near it means one fired.
constexpr double kTimeOutSuspectSeconds = 0.9;

double ThreadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// One call of the capture loop; returns its wall time.
double TimedFrame(std::int32_t lastRead)
{
    std::uint8_t buffer = 0;
    const auto start = BenchClock::now();
    ReceiveFrame(buffer, lastRead);
    return SecondsBetween(start, BenchClock::now());
}

// Each grab answered in full by the adapter.
bool AllRepliesFull(sim::SimAdapter& adapter, std::size_t frameBytes, int frames)
{
    const auto replies = adapter.sent();
    if (replies.size() != static_cast<std::size_t>(frames))
        return false;
    for (const sim::SentReply& reply : replies)
        if (reply.bytes != frameBytes)
            return false;
    return true;
}

// From the grab command's arrival to the last byte written, per reply: the adapter's
// own share of a frame's time.
std::vector<double> AdapterReplySeconds(sim::SimAdapter& adapter)
{
    const auto commands = adapter.received();
    const auto replies = adapter.sent();
    std::vector<double> seconds;
    for (std::size_t i = 0; i < replies.size() && i < commands.size(); ++i)
        seconds.push_back(SecondsBetween(commands[i].at, replies[i].last));
    return seconds;
}

} // namespace

PacedFrameFigures MeasurePacedFrames(int speed, int frames)
{
    PacedFrameFigures figures;
    figures.speed = speed;
    figures.wireSeconds = kSingleFrameBytes / WireBytesPerSecond(speed);
    Session session({.paced = true, .rows = 120}, speed);
    if (!session.connected())
        return figures;
    std::vector<double> seconds;
    for (int i = 0; i < frames; ++i)
        seconds.push_back(TimedFrame(kSingleFrameBytes - 1));
    session.adapter().waitForReplies(static_cast<std::size_t>(frames), std::chrono::seconds(2));
    figures.frames = frames;
    figures.medianSeconds = Median(seconds);
    figures.adapterMedianSeconds = Median(AdapterReplySeconds(session.adapter()));
    figures.complete = AllRepliesFull(session.adapter(), kSingleFrameBytes, frames) &&
                       *std::max_element(seconds.begin(), seconds.end()) < figures.wireSeconds + kTimeOutSuspectSeconds;
    return figures;
}

ThroughputFigures MeasureCaptureThroughput(double seconds)
{
    ThroughputFigures figures;
    Session session({.paced = false, .rows = 128}, 230400);
    if (!session.connected())
        return figures;
    double total = 0.0;
    double longest = 0.0;
    while (total < seconds) {
        const double frame = TimedFrame(kLastSeriesFrameRead);
        total += frame;
        longest = std::max(longest, frame);
        ++figures.frames;
    }
    session.adapter().waitForReplies(static_cast<std::size_t>(figures.frames), std::chrono::seconds(2));
    figures.bytes = static_cast<long long>(figures.frames) * kSeriesFrameBytes;
    figures.bytesPerSecond = static_cast<double>(figures.bytes) / total;
    figures.complete =
        AllRepliesFull(session.adapter(), kSeriesFrameBytes, figures.frames) && longest < kTimeOutSuspectSeconds;
    return figures;
}

CpuFigures MeasureSeriesCpu(int speed, int frames)
{
    CpuFigures figures;
    Session session({.paced = true, .rows = 128}, speed);
    if (!session.connected())
        return figures;
    std::uint8_t buffer = 0;
    const double cpuStart = ThreadCpuSeconds();
    const auto wallStart = BenchClock::now();
    for (int i = 0; i < frames; ++i)
        ReceiveFrame(buffer, kLastSeriesFrameRead);
    figures.wallSeconds = SecondsBetween(wallStart, BenchClock::now());
    figures.cpuSeconds = ThreadCpuSeconds() - cpuStart;
    figures.frames = frames;
    session.adapter().waitForReplies(static_cast<std::size_t>(frames), std::chrono::seconds(2));
    const double wirePerFrame = kSeriesFrameBytes / WireBytesPerSecond(speed);
    figures.complete = AllRepliesFull(session.adapter(), kSeriesFrameBytes, frames) &&
                       figures.wallSeconds < frames * wirePerFrame + kTimeOutSuspectSeconds;
    return figures;
}
