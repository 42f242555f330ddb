// SPDX-License-Identifier: MIT
#include "bench/CaptureBenchmarks.h"

#include "bench/Session.h"
#include "bench/Stats.h"
#include "ui/main/Capture.h"
#include "ui/view/FrameView.h"
#include "ui/main/MainWindow.h"

#include <QEvent>

#include <cstdint>

#include <sys/resource.h>

namespace {

constexpr int kSingleFrameBytes = 128 * 120;
// Any speed will do: an unpaced adapter sends as fast as the pty takes it.
constexpr int kUnpacedSpeed = 230400;
// A read time-out inside a frame costs a whole second; anything near it means one fired.
constexpr double kTimeOutSuspectSeconds = 0.9;

double Seconds(const timeval& time)
{
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) * 1e-6;
}

// This thread's CPU time in the kernel, which the total above includes.
double ThreadSystemSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return Seconds(usage.ru_stime);
}

// Counts the paint events a widget receives, to tell how often the view repaints.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int count() const { return count_; }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++count_;
        return false;
    }

private:
    int count_ = 0;
};

// One call of the capture loop; returns its wall time.
double TimedFrame(std::int32_t lastRead)
{
    const auto start = BenchClock::now();
    ReceiveFrame(*Form1, lastRead);
    return SecondsBetween(start, BenchClock::now());
}

// The view holds the adapter's last frame as far as it reaches: 120 rows of 2 x 2 blocks.
bool ViewShowsLastFrame(sim::SimAdapter& adapter)
{
    const std::vector<std::uint8_t> frame = adapter.lastFrame();
    const std::size_t shown = std::min<std::size_t>(frame.size(), kSingleFrameBytes);
    for (std::size_t k = 0; k < shown; ++k) {
        const int column = static_cast<int>(k % sim::kColumns);
        const int row = static_cast<int>(k / sim::kColumns);
        if (Form1->frameView->pixel(2 * column, 2 * row) != qRgb(frame[k], frame[k], frame[k]))
            return false;
    }
    return shown > 0;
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

enum class ReplyEnd { FirstByte, LastByte };

// Per reply, from the grab command's arrival to its first byte (the adapter preparing
// its answer) or its last byte (the adapter's own share of a frame's time).
std::vector<double> AdapterSeconds(sim::SimAdapter& adapter, ReplyEnd end)
{
    const auto commands = adapter.received();
    const auto replies = adapter.sent();
    std::vector<double> seconds;
    for (std::size_t i = 0; i < replies.size() && i < commands.size(); ++i)
        seconds.push_back(
            SecondsBetween(commands[i].at, end == ReplyEnd::FirstByte ? replies[i].first : replies[i].last));
    return seconds;
}

} // namespace

PacedFrameFigures MeasurePacedFrames(std::unique_ptr<sim::SimAdapter> adapter, int speed, int frames)
{
    PacedFrameFigures figures;
    figures.speed = speed;
    figures.wireSeconds = kSingleFrameBytes / WireBytesPerSecond(speed);
    Session session(std::move(adapter), speed);
    if (!session.connected())
        return figures;
    std::vector<double> seconds;
    for (int i = 0; i < frames; ++i)
        seconds.push_back(TimedFrame(kSingleFrameBytes - 1));
    session.adapter().waitForReplies(static_cast<std::size_t>(frames), std::chrono::seconds(2));
    figures.frames = frames;
    figures.medianSeconds = Median(seconds);
    figures.adapterMedianSeconds = Median(AdapterSeconds(session.adapter(), ReplyEnd::LastByte));
    figures.complete = AllRepliesFull(session.adapter(), kSingleFrameBytes, frames) &&
                       ViewShowsLastFrame(session.adapter()) &&
                       *std::max_element(seconds.begin(), seconds.end()) < figures.wireSeconds + kTimeOutSuspectSeconds;
    return figures;
}

ThroughputFigures MeasureCaptureThroughput(std::unique_ptr<sim::SimAdapter> adapter, double seconds)
{
    ThroughputFigures figures;
    Session session(std::move(adapter), kUnpacedSpeed);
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
    figures.adapterLeadSeconds = Median(AdapterSeconds(session.adapter(), ReplyEnd::FirstByte));
    figures.complete = AllRepliesFull(session.adapter(), kSeriesFrameBytes, figures.frames) &&
                       ViewShowsLastFrame(session.adapter()) && longest < kTimeOutSuspectSeconds;
    return figures;
}

CpuFigures MeasureSeriesCpu(std::unique_ptr<sim::SimAdapter> adapter, int speed, int frames)
{
    CpuFigures figures;
    Session session(std::move(adapter), speed);
    if (!session.connected())
        return figures;
    PaintCounter paints(Form1->frameView);
    const double systemStart = ThreadSystemSeconds();
    const double cpuStart = ThreadCpuSeconds();
    const auto wallStart = BenchClock::now();
    for (int i = 0; i < frames; ++i)
        ReceiveFrame(*Form1, kLastSeriesFrameRead);
    figures.wallSeconds = SecondsBetween(wallStart, BenchClock::now());
    figures.cpuSeconds = ThreadCpuSeconds() - cpuStart;
    figures.systemSeconds = ThreadSystemSeconds() - systemStart;
    figures.viewPaints = paints.count();
    figures.frames = frames;
    session.adapter().waitForReplies(static_cast<std::size_t>(frames), std::chrono::seconds(2));
    const double wirePerFrame = kSeriesFrameBytes / WireBytesPerSecond(speed);
    figures.complete = AllRepliesFull(session.adapter(), kSeriesFrameBytes, frames) &&
                       ViewShowsLastFrame(session.adapter()) &&
                       figures.wallSeconds < frames * wirePerFrame + kTimeOutSuspectSeconds;
    return figures;
}
