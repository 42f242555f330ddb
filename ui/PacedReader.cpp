// SPDX-License-Identifier: MIT
#include "ui/PacedReader.h"

#include "adapter/Protocol.h"
#include "ui/runtime/EventPump.h"
#include "ui/PortRoutines.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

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

// A read returns what is there at once, without waiting (see COMMTIMEOUTS).
constexpr COMMTIMEOUTS kReturnAtOnce{MAXDWORD, 0, 0, 0, 0};
// As SetPortTimeouts sets them.
constexpr COMMTIMEOUTS kCaptureTimeouts{kReadIntervalTimeoutMs, 0, kReadTotalTimeoutMs, 0, 0};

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

PacedReader::PacedReader(std::int32_t lastRead, int refreshMs) : lastRead_(lastRead), refreshMs_(refreshMs)
{
    clock_.start();
}

// Whatever reads the port next finds the time-outs the capture set.
PacedReader::~PacedReader()
{
    if (readsAtOnce_)
        SetCommTimeouts(PortHandle, kCaptureTimeouts);
}

std::uint32_t PacedReader::read(std::uint8_t& buffer)
{
    if (count_ >= kBytesForRate) {
        if (readWaitingByte(buffer) != 0)
            return took();
        if (const int pause = pauseMs(); pause > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(pause));
            // The screen shows what came, a key pressed meanwhile reaches the capture,
            // and the port takes in what gathered.
            LetPendingEventsThrough();
            if (readWaitingByte(buffer) != 0)
                return took();
        }
    }
    return readNextByte(buffer) != 0 ? took() : 0;
}

std::uint32_t PacedReader::readWaitingByte(std::uint8_t& buffer)
{
    if (!readsAtOnce_) {
        // A failure here fails the read that follows, which ends the frame.
        SetCommTimeouts(PortHandle, kReturnAtOnce);
        readsAtOnce_ = true;
    }
    return ReadPortByte(buffer);
}

std::uint32_t PacedReader::readNextByte(std::uint8_t& buffer)
{
    if (readsAtOnce_) {
        SetCommTimeouts(PortHandle, kCaptureTimeouts);
        readsAtOnce_ = false;
    }
    return ReadPortByte(buffer);
}

int PacedReader::pauseMs() const
{
    return PauseMs(count_, (clock_.nsecsElapsed() - firstByteNs_) / 1e6, lastRead_, refreshMs_);
}

std::uint32_t PacedReader::took()
{
    if (++count_ == 1)
        firstByteNs_ = clock_.nsecsElapsed();
    return 1;
}
