// SPDX-License-Identifier: MIT
#include "sim/Pacing.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace sim {

int MillisecondsUntil(Clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

Pacer::Pacer(bool paced, std::optional<Clock::duration> oneByteEvery, std::function<int()> lineBitsPerSecond)
    : paced_(paced || oneByteEvery), oneByteEvery_(oneByteEvery), lineBitsPerSecond_(std::move(lineBitsPerSecond))
{
}

void Pacer::restart(Clock::time_point now)
{
    if (oneByteEvery_) {
        period_ = *oneByteEvery_;
        maxCredit_ = 1.0;
    } else {
        period_ = kChunkPeriod;
        maxCredit_ = std::numeric_limits<double>::max();
    }
    nextTick_ = now + period_;
    // The first byte goes out at once, as a line starts sending as soon as it is
    // given a byte; every later one waits for its place at the line's rate.
    credit_ = 1.0;
}

std::size_t Pacer::allowance(Clock::time_point now)
{
    if (!paced_)
        return std::numeric_limits<std::size_t>::max();
    const double perTick = bytesPerTick();
    while (nextTick_ <= now) {
        credit_ = std::min(credit_ + perTick, maxCredit_);
        nextTick_ += period_;
    }
    return static_cast<std::size_t>(credit_);
}

void Pacer::spend(std::size_t bytes)
{
    credit_ -= static_cast<double>(bytes);
}

int Pacer::millisecondsToNextTick() const
{
    return paced_ ? MillisecondsUntil(nextTick_) : 0;
}

double Pacer::bytesPerTick() const
{
    if (oneByteEvery_)
        return 1.0;
    int speed = lineBitsPerSecond_();
    if (speed <= 0)
        speed = kFallbackBitsPerSecond;
    const double seconds = std::chrono::duration<double>(kChunkPeriod).count();
    return speed / static_cast<double>(kBitsPerByte) * seconds;
}

} // namespace sim
