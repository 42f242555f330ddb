// SPDX-License-Identifier: MIT
#include "link/FrameRead.h"

#include "adapter/Protocol.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>

namespace camlink {

namespace {

using Clock = std::chrono::steady_clock;

// The rate of a frame is guessed from this many of its bytes at least.
constexpr std::size_t kBytesForRate = 32;
// Time kept free before the frame may end: a pause may end late on a busy machine.
constexpr double kEndMarginMs = 10.0;
// Bytes a pause may let gather: a small part of what a serial driver keeps for a reader.
constexpr double kMostGatheredBytes = 2048.0;
// On a faster line the reader, not the line, sets the pace: a pause would only slow it.
constexpr double kFastestPacedBytesPerMs = 100.0; // about 1 Mbit/s
// A shorter pause saves less than it costs.
constexpr int kShortestPauseMs = 2;
// Each look at the line brings two camera rows or more: the frame grows in visible steps.
constexpr double kBytesPerLook = 2.0 * adapter::kFrameWidth;
// The caller's input waits no longer than this for the next look.
constexpr double kLongestPauseMs = 50.0;
// The most one read takes: more than a pseudo-terminal or a USB adapter hands over at once.
constexpr std::size_t kLargestBlock = 4096;

std::size_t NextPossibleEnd(std::size_t count, std::size_t most)
{
    const auto whole = std::size_t(adapter::kFrameBytes);
    return count < whole && whole < most ? whole : most;
}

std::int64_t MillisecondsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

class FrameReading {
public:
    FrameReading(SerialLink& link, std::size_t most, std::int64_t silenceMs, const FrameReadControl& control)
        : link_(link), most_(most), silenceMs_(silenceMs), control_(control)
    {
    }

    FrameReadResult run()
    {
        const ReadTimeouts before = link_.timeouts();
        lastArrival_ = Clock::now();
        last_ = endWanted();
        while (result_.received < most_ && !result_.error && !result_.stopped) {
            const ReadResult got = nextArrival();
            handOn(got.count);
            if (got.error)
                result_.error = got.error;
            else if (got.stopped)
                result_.stopped = true;
            else if (got.count == 0)
                result_.timedOut = true;
            else if (last_ || endWanted())
                result_.ended = true;
            if (result_.timedOut || result_.ended)
                break;
        }
        link_.setTimeouts(before);
        return result_;
    }

private:
    bool endWanted() const { return control_.endAfterNextByte && control_.endAfterNextByte(); }

    bool stopWanted() const { return control_.wait.shouldStop && control_.wait.shouldStop(); }

    std::size_t want() const { return last_ ? 1 : std::min(kLargestBlock, most_ - result_.received); }

    // While bytes flow, what waits now or after a pause; otherwise the next arrival.
    ReadResult nextArrival()
    {
        if (!last_ && result_.received >= kBytesForRate) {
            ReadResult got = readWaiting();
            if (got.count > 0 || got.error)
                return got;
            if (const int pause = pauseMs(); pause > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(pause));
                if (stopWanted())
                    return {0, {}, true};
                last_ = endWanted();
                got = readWaiting();
                if (got.count > 0 || got.error)
                    return got;
            }
        }
        return awaitArrival();
    }

    ReadResult readWaiting()
    {
        if (const LinkError error = link_.setTimeouts({0, ReadTimeouts::kNoLimit}))
            return {0, error, false};
        return link_.read(block_.data(), want(), {});
    }

    // Waits for the next bytes until `silenceMs` after the last arrival. An end asked for
    // meanwhile makes it wait for one byte alone.
    ReadResult awaitArrival()
    {
        bool endAsked = false;
        const WaitControl watching{[this, &endAsked] {
                                       if (stopWanted())
                                           return true;
                                       endAsked = !last_ && endWanted();
                                       return endAsked;
                                   },
                                   control_.wait.sliceMs};
        ReadResult got = readWithin(watching);
        if (got.count > 0 || got.error || !endAsked)
            return got;
        last_ = true;
        const WaitControl stopOnly{[this] { return stopWanted(); }, control_.wait.sliceMs};
        return readWithin(stopOnly);
    }

    ReadResult readWithin(const WaitControl& wait)
    {
        const std::int64_t left = std::max<std::int64_t>(silenceMs_ - MillisecondsSince(lastArrival_), 0);
        if (const LinkError error = link_.setTimeouts({left, 0}))
            return {0, error, false};
        return link_.read(block_.data(), want(), wait);
    }

    void handOn(std::size_t count)
    {
        if (count == 0)
            return;
        lastArrival_ = Clock::now();
        if (result_.received == 0)
            firstByte_ = lastArrival_;
        if (control_.blocks)
            control_.blocks({block_.data(), count}, result_.received);
        result_.received += count;
    }

    int pauseMs() const
    {
        const double sinceFirstMs = std::chrono::duration<double, std::milli>(Clock::now() - firstByte_).count();
        return LookPauseMs(result_.received, sinceFirstMs, most_, control_.lookEveryMs);
    }

    SerialLink& link_;
    const std::size_t most_;
    const std::int64_t silenceMs_;
    const FrameReadControl& control_;
    FrameReadResult result_;
    // The next read takes one byte, and the frame ends after it.
    bool last_ = false;
    Clock::time_point firstByte_{}, lastArrival_{};
    std::array<std::uint8_t, kLargestBlock> block_{};
};

} // namespace

int LookPauseMs(std::size_t count, double sinceFirstByteMs, std::size_t most, int lookEveryMs)
{
    if (count < kBytesForRate || sinceFirstByteMs <= 0.0)
        return 0;
    const double bytesPerMs = double(count - 1) / sinceFirstByteMs;
    if (bytesPerMs > kFastestPacedBytesPerMs)
        return 0;
    const double untilEndMs = double(NextPossibleEnd(count, most)) - double(count);
    const double pauseToEnd = untilEndMs / bytesPerMs - kEndMarginMs;
    const double wanted = std::min(std::max(double(lookEveryMs), kBytesPerLook / bytesPerMs), kLongestPauseMs);
    const double pause = std::min({wanted, pauseToEnd, kMostGatheredBytes / bytesPerMs});
    return pause >= kShortestPauseMs ? static_cast<int>(pause) : 0;
}

FrameReadResult ReadFrameAsItComes(SerialLink& link, std::size_t most, std::int64_t silenceMs,
                                   const FrameReadControl& control)
{
    return FrameReading(link, most, silenceMs, control).run();
}

} // namespace camlink
