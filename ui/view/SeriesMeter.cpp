// SPDX-License-Identifier: MIT
#include "ui/view/SeriesMeter.h"

#include "adapter/Protocol.h"

using namespace camlink;

// Resets the count and restarts the clock that frameDone() reads; a line without a positive speed
// gets a limit of 0.
void SeriesMeter::start(const LineSettings& line)
{
    running_ = true;
    frames_ = 0;
    lastFrameNs_ = 0;
    lineLimit_ = line.speed > 0 ? line.speed / BitsPerByte(line) / adapter::kFrameBytes : 0.0;
    clock_.start();
    emit changed();
}

void SeriesMeter::frameDone()
{
    ++frames_;
    lastFrameNs_ = clock_.nsecsElapsed();
    emit changed();
}

void SeriesMeter::stop()
{
    running_ = false;
    emit changed();
}

double SeriesMeter::framesPerSecond() const
{
    // Divides by the time of the last frame, not the present, so the rate holds still after
    // stop(): 10 frames, the last at 4 s, give 2.5.
    return frames_ > 0 && lastFrameNs_ > 0 ? frames_ / (lastFrameNs_ / 1e9) : 0.0;
}
