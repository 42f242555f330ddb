// SPDX-License-Identifier: MIT
#include "link/SpotStream.h"

#include <algorithm>
#include <cerrno>
#include <cmath>

namespace camlink {

using Clock = std::chrono::steady_clock;

SpotStream::SpotStream(CameraSession& camera, SpotLimits limits) : camera_(camera), limits_(limits) {}

std::size_t SpotBatchSize(const LineSettings& line)
{
    // A speed of zero or less counts as 1, which keeps the division below finite.
    const double speed = line.speed > 0 ? double(line.speed) : 1.0;
    // An exchange is one command byte plus the reply. If it takes 3 ms, 10 / 3 truncates to 3
    // exchanges; at 25 ms the quotient truncates to 0 and the clamp lifts it to 1.
    const double exchangeMs = (1 + adapter::kSpotReplyBytes) * BitsPerByte(line) * 1000.0 / speed;
    return std::clamp<std::size_t>(std::size_t(kSpotBatchMs / exchangeMs), 1, kMostSpotsPerBatch);
}

bool SpotStream::limitReached() const
{
    if (limits_.count && readings_ >= *limits_.count)
        return true;
    return limits_.duration && Clock::now() - started_ >= *limits_.duration;
}

Trailing SpotStream::nextTrailing(Clock::time_point now)
{
    // A glance leaves lastWindow_ alone, so the interval runs from the last full window and steady
    // glances cannot put the next one off.
    if (lastWindow_ && now - *lastWindow_ < std::chrono::milliseconds(kSpotWindowEveryMs))
        return Trailing::Glance;
    lastWindow_ = now;
    return Trailing::Window;
}

std::size_t SpotStream::nextBatchSize() const
{
    std::size_t size = SpotBatchSize(camera_.line());
    if (limits_.count)
        size = std::min(size, *limits_.count - readings_);
    return size;
}

SpotReading SpotStream::takeBuffered()
{
    // The caller makes sure that an untaken reading is left; the index is not checked here.
    const std::size_t i = batchTaken_++;
    ++readings_;
    // The wall clock is read once per stream: its readings keep the monotonic intervals.
    const auto wall = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
        std::chrono::system_clock::time_point(wallOffset_) +
        std::chrono::duration_cast<std::chrono::system_clock::duration>(batch_.completed[i].time_since_epoch()));
    return SpotReading{batch_.values[i], batch_.completed[i], wall};
}

SpotStep SpotStream::next(const WaitControl& wait)
{
    if (started_ == Clock::time_point{}) {
        started_ = Clock::now();
        // The offset is wall time minus monotonic time. With the clocks at 1000 s and 50 s it is
        // 950 s, so a reply completed at 52 s is stamped 1002 s, even if the wall clock is set
        // meanwhile.
        wallOffset_ = std::chrono::system_clock::now().time_since_epoch() -
                      std::chrono::duration_cast<std::chrono::system_clock::duration>(started_.time_since_epoch());
    }
    SpotStep step;
    // Buffered readings go out before the limits are looked at, so a duration that runs out inside
    // a batch loses none of them.
    if (batchTaken_ < batch_.values.size()) {
        step.reading = takeBuffered();
        return step;
    }
    if (limitReached()) {
        step.finished = true;
        return step;
    }
    // Nothing is sent here; the step reports an interrupted write.
    if (stopped_) {
        step.reply = UnsentReply(MakeLinkError(LinkStep::Write, EINTR), adapter::kSpotReplyBytes);
        return step;
    }
    const WaitControl stoppable{[this, &wait] { return stopped_ || (wait.shouldStop && wait.shouldStop()); },
                                wait.sliceMs};
    batch_ = camera_.spots(nextBatchSize(), stoppable, nextTrailing(Clock::now()));
    batchTaken_ = 0;
    step.reply = batch_.reply;
    // The values are already in batch_, so the step carries only the outcome, not the raw bytes.
    step.reply.bytes.clear();
    if (!batch_.complete()) {
        // Emptying the values drops a partial batch whole, and makes the next call start a new
        // exchange instead of handing out leftovers.
        batch_.values.clear();
        return step;
    }
    step.reading = takeBuffered();
    return step;
}

void RunningFigures::add(double value)
{
    ++count_;
    const double delta = value - mean_;
    mean_ += delta / double(count_);
    // One factor uses the old mean, the other the new. After 2 and then 4, delta is 2, the mean 3
    // and the sum 2 * 1 = 2, so the deviation is sqrt(2 / 2) = 1.
    squares_ += delta * (value - mean_);
    minimum_ = std::min(minimum_, value);
    maximum_ = std::max(maximum_, value);
}

double RunningFigures::standardDeviation() const
{
    return count_ < 2 ? 0.0 : std::sqrt(squares_ / double(count_));
}

void SpotFigures::add(const SpotReading& reading)
{
    x_.add(reading.values.xPosition);
    y_.add(reading.values.yPosition);
    brightness_.add(reading.values.brightness);
    last_ = reading.time;
}

double SpotFigures::rateHz() const
{
    const double seconds = std::chrono::duration<double>(last_ - start_).count();
    // All readings count over the time since the start, not the gaps between them: 100 readings in
    // 2 s give 50.
    return readings() < 2 || seconds <= 0 ? 0.0 : double(readings()) / seconds;
}

} // namespace camlink
