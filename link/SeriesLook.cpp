// SPDX-License-Identifier: MIT
// A series' frames: each read with its gaps noted, and the look past it before the next
// grab goes out (SeriesLook, link/Exchanges.h); a lone frame, looked past as its own gaps
// say (ReceiveLoneFrame).
#include "link/Exchanges.h"

#include "link/ExchangeParts.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace camlink {

using namespace exchange_parts;

namespace {

using TimePoint = std::chrono::steady_clock::time_point;

// CheckNothingMore for `look`, which may be shorter than a millisecond or end between
// two: whole milliseconds are waited in reads, the rest in one sleep and a glance at its
// end. Bytes that come meanwhile stay queued, so the glance sees them as well as a read
// would have; a sleep ends on time, a read's wait only to the millisecond.
LinkError LookPastReply(SerialLink& link, std::chrono::microseconds look, const WaitControl& wait, bool& stopped)
{
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + look;
    for (;;) {
        const auto left = duration_cast<microseconds>(deadline - steady_clock::now());
        const std::int64_t wholeMs = std::max<std::int64_t>(duration_cast<milliseconds>(left).count(), 0);
        if (wholeMs == 0 && left.count() > 0)
            std::this_thread::sleep_for(left);
        if (const LinkError error = CheckNothingMore(link, wholeMs, LinkStep::Read, wait, stopped))
            return error;
        if (stopped || wholeMs == 0)
            return {};
    }
}

// The gaps of one reply as its reads see them. A read that had to wait starts a hand-over,
// and the reads right after it that found bytes waiting belong to it; the hand-over's
// wait less the time its bytes took on the line is how long the line was quiet before
// it (a client woken late gets more bytes and waits no longer).
class ReplyGaps {
public:
    explicit ReplyGaps(double characterUs) : characterUs_(characterUs) {}

    void noteRead(std::int64_t waitedUs, std::size_t count)
    {
        constexpr std::int64_t kFoundWaitingUs = 300;
        if (waitedUs >= kFoundWaitingUs)
            ++waited_;
        if (waitedUs >= kFoundWaitingUs || waits_.empty()) {
            close();
            waits_.push_back(waitedUs);
            handOverWaitUs_ = waitedUs;
            handOverBytes_ = 0;
        }
        handOverBytes_ += count;
    }

    // Fills in the gaps and the median wait; returns how many reads after the first had
    // to wait for their bytes (none when the reply was waiting, all but its head, as soon
    // as it was read).
    std::size_t fill(ReplyResult& result)
    {
        close();
        result.longestGapUs = longestUs_;
        if (!waits_.empty()) {
            std::nth_element(waits_.begin(), waits_.begin() + waits_.size() / 2, waits_.end());
            result.medianWaitUs = waits_[waits_.size() / 2];
        }
        return waited_;
    }

private:
    void close()
    {
        if (handOverBytes_ == 0)
            return;
        const auto onLineUs = std::int64_t(double(handOverBytes_ - 1) * characterUs_);
        longestUs_ = std::max(longestUs_, handOverWaitUs_ - onLineUs);
        handOverBytes_ = 0;
    }

    const double characterUs_;
    std::vector<std::int64_t> waits_;
    std::int64_t handOverWaitUs_ = 0;
    std::size_t handOverBytes_ = 0;
    std::int64_t longestUs_ = 0;
    std::size_t waited_ = 0;
};

// Reads the rest of `bytes` under the link's time-outs, one arrival at a time, noting the
// reply's gaps (ReplyGaps) after its first byte; the median wait of a read that had to
// wait is how often the driver hands bytes over. Returns how many reads after the first
// had to wait (ReplyGaps::fill); `firstByteAt`, if given, is set to when the first bytes
// were read.
std::size_t ReadArrivals(SerialLink& link, std::vector<std::uint8_t>& bytes, ReplyResult& result,
                         const WaitControl& wait, const FrameBlocks& blocks, TimePoint* firstByteAt = nullptr)
{
    using namespace std::chrono;
    const ReadTimeouts before = link.timeouts();
    if (const LinkError error = link.setTimeouts({before.totalMs, 0})) {
        result.error = error;
        return 0;
    }
    ReplyGaps gaps(CharacterMs(CurrentLine(link)) * 1000.0);
    const std::size_t readLimit = ReadLimit(link, bytes.size(), blocks);
    while (result.received < bytes.size()) {
        const auto start = steady_clock::now();
        const std::size_t most = std::min(readLimit, bytes.size() - result.received);
        const ReadResult got = link.read(bytes.data() + result.received, most, wait);
        const auto now = steady_clock::now();
        if (got.count > 0 && result.received > 0)
            gaps.noteRead(duration_cast<microseconds>(now - start).count(), got.count);
        else if (got.count > 0 && firstByteAt)
            *firstByteAt = now;
        if (blocks && got.count > 0)
            blocks({bytes.data() + result.received, got.count}, result.received);
        result.received += got.count;
        if (got.error) {
            result.error = got.error;
            break;
        }
        if (got.stopped) {
            result.stopped = true;
            break;
        }
        if (got.count == 0) {
            result.error = MakeLinkError(LinkStep::Read, ETIMEDOUT);
            break;
        }
    }
    link.setTimeouts(before);
    return gaps.fill(result);
}

// How long bytes may still come after a reply: its longest quiet an eighth more, plus
// how often its bytes are handed over, plus three character times.
std::chrono::microseconds LookAfter(std::int64_t gapUs, std::int64_t handOverUs, const LineSettings& line)
{
    const auto characters = std::int64_t(std::ceil(3.0 * CharacterMs(line) * 1000.0));
    return std::chrono::microseconds(gapUs + gapUs / 8 + handOverUs + characters);
}

// A frame read with its gaps noted (ReadArrivals), then looked past for as long as
// `lookFor(frame, waited)` says; handed out only when nothing more came.
template <typename LookFor>
ReplyResult ReadFrameAndLook(SerialLink& link, const WaitControl& wait, const FrameBlocks& blocks,
                             TimePoint* firstByteAt, LookFor lookFor)
{
    ReplyResult result;
    result.expected = adapter::kFrameBytes;
    result.timeoutMs = link.timeouts().totalMs;
    std::vector<std::uint8_t> bytes(result.expected);
    const std::size_t waited = ReadArrivals(link, bytes, result, wait, blocks, firstByteAt);
    if (!result.complete())
        return result;
    if (const LinkError more = LookPastReply(link, lookFor(result, waited), wait, result.stopped))
        result.error = more;
    else if (!result.stopped)
        result.bytes = std::move(bytes);
    return result;
}

} // namespace

Trailing SeriesTrailing(std::size_t frameIndex)
{
    return frameIndex % kSeriesWindowEvery == 0 ? Trailing::Window : Trailing::Glance;
}

std::chrono::microseconds SeriesLook::after(std::size_t index, const LineSettings& line) const
{
    // A gap counts once two frames in a row showed it: the adapter's own recur, a
    // moment the machine was busy does not. Frames not seen yet count as any gap.
    std::int64_t gapUs = 0;
    for (std::size_t i = 1; i < gapUs_.size(); ++i)
        if (const std::int64_t both = std::min(gapUs_[i - 1], gapUs_[i]); both < kUnseen)
            gapUs = std::max(gapUs, both);
    const std::int64_t waitUs = *std::max_element(waitUs_.begin(), waitUs_.end());
    const std::chrono::microseconds look = LookAfter(gapUs, waitUs, line);
    if (index % kSeriesWindowEvery != 0 && !latestLacksTheGap(gapUs))
        return look;
    return std::max<std::chrono::microseconds>(look, std::chrono::milliseconds(TrailingWindowMs(line)));
}

// The adapter's recurring gap missing from the frame just read means its bytes no longer
// fall where they did: a stray has shifted them, and the frame's true end is still to
// come. The look covers the gap itself, but a machine that is late to see the bytes after
// it would miss them, and a shifted series then shows no gap at all and looks ever
// shorter. So such a frame is looked past for the whole trailing window.
bool SeriesLook::latestLacksTheGap(std::int64_t recurringGapUs) const
{
    return recurringGapUs >= kNotableGapUs && gapUs_[2] < recurringGapUs / 2;
}

void SeriesLook::learn(const ReplyResult& frame)
{
    gapUs_ = {gapUs_[1], gapUs_[2], std::max<std::int64_t>(frame.longestGapUs, 0)};
    waitUs_ = {waitUs_[1], waitUs_[2], frame.medianWaitUs};
}

ReplyResult ReceiveSeriesFrame(SerialLink& link, std::size_t index, SeriesLook& look, const WaitControl& wait,
                               const FrameBlocks& blocks)
{
    return ReadFrameAndLook(link, wait, blocks, nullptr, [&](const ReplyResult& frame, std::size_t) {
        look.learn(frame);
        return look.after(index, CurrentLine(link));
    });
}

ReplyResult ReceiveLoneFrame(SerialLink& link, const WaitControl& wait, const FrameBlocks& blocks,
                             std::chrono::steady_clock::time_point* firstByteAt)
{
    return ReadFrameAndLook(link, wait, blocks, firstByteAt, [&](const ReplyResult& frame, std::size_t waited) {
        const LineSettings line = CurrentLine(link);
        // A frame that was all waiting when read showed nothing of the adapter's pauses.
        if (waited == 0)
            return std::chrono::microseconds(std::chrono::milliseconds(TrailingWindowMs(line, link.handOverMs())));
        // A driver may hold the last bytes for its whole hand-over time, however often it
        // handed over while the frame came.
        const std::int64_t handOverUs = std::max(frame.medianWaitUs, link.handOverMs() * 1000);
        return LookAfter(std::max<std::int64_t>(frame.longestGapUs, 0), handOverUs, line);
    });
}

} // namespace camlink
