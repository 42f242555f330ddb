// SPDX-License-Identifier: MIT
#pragma once

// What the simulated adapter does with each command byte: "*" sends a frame, "&" the
// spot of the frame sent last, "+" takes the next 8 bytes as the registers; anything
// else is ignored. Commands queue up and are answered one at a time, in order.

#include "sim/Faults.h"
#include "sim/Prerender.h"
#include "sim/Record.h"
#include "sim/SpotPath.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace sim {

constexpr std::uint8_t kGrab = '*';
constexpr std::uint8_t kSpot = '&';
constexpr std::uint8_t kSetRegisters = '+';

// One answer on its way out.
struct Reply {
    std::uint8_t command;
    std::vector<std::uint8_t> bytes; // for a grab, the bytes are those of `frame`
    std::size_t length = 0;          // what the reply sends in all
    std::optional<FrameRender> frame;
    std::size_t offset = 0; // sent so far
    std::chrono::steady_clock::time_point first{}, last{};
    bool unasked = false; // chatter: no command asked for it, and the record leaves it out
    bool paused = false;  // the pause fault has held this reply once

    const std::uint8_t* data() const { return frame ? frame->bytes.data() : bytes.data(); }

    // A grab's rows go out as they are rendered; its last byte waits for the whole frame,
    // so the frame is on record before the program can have all of its reply.
    std::size_t ready() const
    {
        if (!frame || frame->done())
            return length;
        return std::min(frame->bytes.size(), length == 0 ? 0 : length - 1);
    }
};

class Commands {
public:
    Commands(const Faults& faults, Prerender& frames, Record& record);

    void receive(const std::uint8_t* bytes, std::size_t count);
    // Forgets what has not been taken yet.
    void discardQueued();
    // Takes queued commands until one needs an answer; a "+" waits for its 8 data bytes.
    std::optional<Reply> nextReply();
    // A few bytes nobody asked for (the chatter fault), counting up across calls.
    Reply chatter();
    // From now on the spot follows `circle`, its time counted from `start`.
    void followCircle(const SpotCircle& circle, std::chrono::steady_clock::time_point start);

private:
    Reply grab();
    Reply spot();
    void takeRegisters();

    const Faults& faults_;
    Prerender& frames_;
    Record& record_;
    std::deque<std::uint8_t> pending_;
    std::uint8_t chatterByte_ = 0;
    std::optional<SpotCircle> circle_;
    std::chrono::steady_clock::time_point circleStart_{};
};

} // namespace sim
