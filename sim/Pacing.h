// SPDX-License-Identifier: MIT
#pragma once

// Pacing of the simulated adapter's replies: bytes go out at the rate of the line the
// program set up, in chunks on absolute deadlines, as a real adapter hands them over.

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>

namespace sim {

using Clock = std::chrono::steady_clock;

// The speed the line starts at, and what an unknown speed counts as.
constexpr int kFallbackBitsPerSecond = 115200;
constexpr int kBitsPerByte = 10; // 8N1: start bit, 8 data bits, stop bit
// A USB serial adapter hands bytes over about once a millisecond (its latency timer), or
// sooner when a full-speed USB packet's 62 bytes of data have come.
constexpr Clock::duration kChunkPeriod = std::chrono::milliseconds(1);
constexpr double kPacketBytes = 62.0;

// Hands out the bytes of one reply tick by tick. Ticks fall on absolute deadlines, so a
// late wake-up is made good on the next tick and the rate does not drift.
class Pacer {
public:
    // `paced` false: everything at once, as fast as the pty takes it. Otherwise at the
    // line's rate, asking `lineBitsPerSecond` at every tick (0 or less: unknown), or,
    // where `oneByteEvery` is given, one byte per that interval whatever the line's rate.
    Pacer(bool paced, std::optional<Clock::duration> oneByteEvery, std::function<int()> lineBitsPerSecond);

    // A reply starts (or resumes after the reader fell behind) at `now`.
    void restart(Clock::time_point now);
    // How many bytes may go out by `now`, of a run of `runLeft` more bytes that goes out
    // without a hold: the first at once, then on every tick what has come off the line
    // since, and the run's last bytes as soon as they have come (a line ends its last
    // character on time, not at the next tick).
    std::size_t allowance(Clock::time_point now, std::size_t runLeft);
    void spend(std::size_t bytes);
    // When the next bytes of such a run fall due: `now` when unpaced.
    Clock::time_point nextDue(Clock::time_point now, std::size_t runLeft) const;

private:
    double bytesPerSecond() const;
    Clock::duration handOverPeriod() const;

    const bool paced_;
    const std::optional<Clock::duration> oneByteEvery_;
    const std::function<int()> lineBitsPerSecond_;
    Clock::duration period_ = kChunkPeriod;
    Clock::time_point nextTick_{};
    Clock::time_point creditedUntil_{};
    bool startedRun_ = false;
    double rate_ = 1.0;   // bytes a second, as the line was set at the last wake-up
    double credit_ = 0.0; // bytes that have come off the line and wait to be handed over
};

} // namespace sim
