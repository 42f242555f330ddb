// SPDX-License-Identifier: MIT
#include "link/SpotStream.h"

#include <algorithm>
#include <cerrno>
#include <cmath>

using Clock = std::chrono::steady_clock;

SpotStream::SpotStream(CameraSession& camera, SpotLimits limits) : camera_(camera), limits_(limits) {}

bool SpotStream::limitReached() const
{
    if (limits_.count && readings_ >= *limits_.count)
        return true;
    return limits_.duration && Clock::now() - started_ >= *limits_.duration;
}

Trailing SpotStream::nextTrailing(Clock::time_point now)
{
    if (lastWindow_ && now - *lastWindow_ < std::chrono::milliseconds(kSpotWindowEveryMs))
        return Trailing::Glance;
    lastWindow_ = now;
    return Trailing::Window;
}

SpotStep SpotStream::next(const WaitControl& wait)
{
    if (started_ == Clock::time_point{})
        started_ = Clock::now();
    SpotStep step;
    if (limitReached()) {
        step.finished = true;
        return step;
    }
    const WaitControl stoppable{[this, &wait] { return stopped_ || (wait.shouldStop && wait.shouldStop()); },
                                wait.sliceMs};
    if (stopped_) {
        step.reply = UnsentReply(MakeLinkError(LinkStep::Write, EINTR), adapter::kSpotReplyBytes);
        return step;
    }
    const SpotResult spot = camera_.spot(stoppable, nextTrailing(Clock::now()));
    step.reply = spot.reply;
    if (!spot.complete())
        return step;
    ++readings_;
    step.reading = SpotReading{spot.values, Clock::now(), std::chrono::system_clock::now()};
    return step;
}

void RunningFigures::add(double value)
{
    ++count_;
    const double delta = value - mean_;
    mean_ += delta / double(count_);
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
    return readings() < 2 || seconds <= 0 ? 0.0 : double(readings()) / seconds;
}
