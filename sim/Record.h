// SPDX-License-Identifier: MIT
#pragma once

// The simulated adapter's record of its traffic, for tests: written on the adapter's
// thread as bytes arrive and replies go out, read from any thread.

#include "sim/Scene.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <vector>

namespace sim {

struct ReceivedByte {
    std::uint8_t value;
    std::chrono::steady_clock::time_point at;
};

// One answered command: how many bytes went out, and when the first and the last did.
struct SentReply {
    std::uint8_t command;
    std::size_t bytes;
    std::chrono::steady_clock::time_point first, last;
};

class Record {
public:
    // Called on the adapter's thread as each byte arrives and as each reply ends; set
    // before that thread starts.
    void observe(std::function<void(std::uint8_t)> onReceived, std::function<void(const SentReply&)> onReplied);

    // The adapter's side.
    void noteReceived(const std::uint8_t* bytes, std::size_t count);
    void noteReply(const SentReply& reply);
    void noteLastFrame(std::span<const std::uint8_t> picture);
    void noteRegisters(const Registers& registers);

    // Anyone's side.
    std::vector<ReceivedByte> received() const;
    std::vector<std::uint8_t> receivedBytes() const;
    std::vector<SentReply> sent() const;
    std::vector<std::uint8_t> lastFrame() const;
    Registers registers() const;
    // Forgets the traffic; the last frame and the registers stay.
    void clear();

    // True once the record holds `count` received bytes / `count` finished replies.
    bool waitForReceived(std::size_t count, std::chrono::milliseconds timeout) const;
    bool waitForReplies(std::size_t count, std::chrono::milliseconds timeout) const;

private:
    // Everything below under `mutex_`, except the observers.
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<ReceivedByte> received_;
    std::vector<SentReply> sent_;
    std::vector<std::uint8_t> lastFrame_;
    Registers registers_ = kDefaultRegisters;
    // Set before the adapter's thread starts, then only called.
    std::function<void(std::uint8_t)> onReceived_;
    std::function<void(const SentReply&)> onReplied_;
};

} // namespace sim
