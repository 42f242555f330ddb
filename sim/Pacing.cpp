// SPDX-License-Identifier: MIT
#include "sim/Pacing.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace sim {

Pacer::Pacer(bool paced, std::optional<Clock::duration> oneByteEvery, std::function<int()> lineBitsPerSecond)
    : paced_(paced || oneByteEvery), oneByteEvery_(oneByteEvery), lineBitsPerSecond_(std::move(lineBitsPerSecond))
{
}

void Pacer::restart(Clock::time_point now)
{
    rate_ = bytesPerSecond();
    period_ = oneByteEvery_ ? *oneByteEvery_ : handOverPeriod();
    nextTick_ = now + period_;
    creditedUntil_ = now;
    startedRun_ = false;
    // The first byte goes out at once, as a line starts sending as soon as it is
    // given a byte; every later one waits for its place at the line's rate.
    credit_ = 1.0;
}

std::size_t Pacer::allowance(Clock::time_point now, std::size_t runLeft)
{
    if (!paced_)
        return std::numeric_limits<std::size_t>::max();
    if (oneByteEvery_) {
        while (nextTick_ <= now) {
            credit_ = 1.0;
            nextTick_ += period_;
        }
    } else {
        // Bytes come off the line all the time; they are handed over tick by tick, and
        // the last of a run as soon as it has come.
        // The line's speed is asked once a wake-up; a change takes effect from here on.
        rate_ = bytesPerSecond();
        credit_ += std::chrono::duration<double>(now - creditedUntil_).count() * rate_;
        creditedUntil_ = now;
        const bool ticked = nextTick_ <= now;
        while (nextTick_ <= now)
            nextTick_ += period_;
        if (!ticked && startedRun_ && credit_ < static_cast<double>(runLeft))
            return 0;
    }
    return static_cast<std::size_t>(std::max(credit_, 0.0));
}

void Pacer::spend(std::size_t bytes)
{
    credit_ -= static_cast<double>(bytes);
    startedRun_ = startedRun_ || bytes > 0;
}

Clock::time_point Pacer::nextDue(Clock::time_point now, std::size_t runLeft) const
{
    if (!paced_)
        return now;
    if (oneByteEvery_ || runLeft == 0)
        return nextTick_;
    const double missing = std::max(static_cast<double>(runLeft) - credit_, 0.0);
    const std::chrono::duration<double> untilRunEnds(missing / rate_);
    return std::min(nextTick_, creditedUntil_ + std::chrono::duration_cast<Clock::duration>(untilRunEnds));
}

Clock::duration Pacer::handOverPeriod() const
{
    const std::chrono::duration<double> packetFull(kPacketBytes / rate_);
    return std::min(kChunkPeriod, std::chrono::duration_cast<Clock::duration>(packetFull));
}

double Pacer::bytesPerSecond() const
{
    int speed = lineBitsPerSecond_();
    if (speed <= 0)
        speed = kFallbackBitsPerSecond;
    return speed / static_cast<double>(kBitsPerByte);
}

} // namespace sim
