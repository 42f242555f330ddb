// SPDX-License-Identifier: MIT
#include "ui/InputPacer.h"

#include "adapter/Protocol.h"
#include "platform/EventPump.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

// A byte that came this long after the one before had to be waited for: the bytes
// before it were all taken.
constexpr qint64 kWaitedNs = 100'000;
// The rate of a frame is guessed from this many of its bytes at least.
constexpr std::int32_t kBytesForRate = 32;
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
// ESC and the window's other input wait no longer than this for the next look.
constexpr double kLongestPauseMs = 50.0;

std::int32_t NextPossibleEnd(std::int32_t count, std::int32_t lastRead)
{
    const std::int32_t bound = lastRead + 1;
    return count < adapter::kFrameBytes && adapter::kFrameBytes < bound ? adapter::kFrameBytes : bound;
}

} // namespace

int PauseMs(std::int32_t count, double sinceFirstByteMs, std::int32_t lastRead, int refreshMs)
{
    if (count < kBytesForRate || sinceFirstByteMs <= 0.0)
        return 0;
    const double bytesPerMs = (count - 1) / sinceFirstByteMs;
    if (bytesPerMs > kFastestPacedBytesPerMs)
        return 0;
    const double untilEndMs = (NextPossibleEnd(count, lastRead) - count) / bytesPerMs - kEndMarginMs;
    const double wanted = std::min(std::max(double(refreshMs), kBytesPerLook / bytesPerMs), kLongestPauseMs);
    const double pause = std::min({wanted, untilEndMs, kMostGatheredBytes / bytesPerMs});
    return pause >= kShortestPauseMs ? static_cast<int>(pause) : 0;
}

InputPacer::InputPacer(std::int32_t lastRead, int refreshMs) : lastRead_(lastRead), refreshMs_(refreshMs)
{
    clock_.start();
}

void InputPacer::byteArrived(std::int32_t count)
{
    const qint64 now = clock_.nsecsElapsed();
    const qint64 sincePrevious = now - previousByteNs_;
    previousByteNs_ = now;
    if (count == 1)
        firstByteNs_ = now;
    if (sincePrevious < kWaitedNs)
        return;
    const int pause = PauseMs(count, (now - firstByteNs_) / 1e6, lastRead_, refreshMs_);
    if (pause == 0)
        return;
    std::this_thread::sleep_for(std::chrono::milliseconds(pause));
    // The screen shows what came, and a key pressed meanwhile reaches the capture.
    LetPendingEventsThrough();
    previousByteNs_ = clock_.nsecsElapsed();
}
