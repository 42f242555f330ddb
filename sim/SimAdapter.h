// SPDX-License-Identifier: MIT
#pragma once

// The simulated camera adapter: serves the master end of a pseudo-terminal on its own
// thread, so that the program can open the slave end like the real serial port. Shares
// nothing with the program but the line; keeps a record of the traffic for tests.

#include "sim/Record.h"
#include "sim/Scene.h"
#include "sim/SpotPath.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace sim {

// Misbehaviours for tests; one at a time.
enum class Fault {
    None,
    Silent,     // records everything, answers nothing
    ShortFrame, // every frame has only faultBytes bytes
    ExtraBytes, // faultBytes more bytes after each frame: the picture's rows below it
    HangUp,     // after faultBytes bytes sent in all, the line goes away for good
    Trickle,    // replies go out one byte every trickleMs milliseconds
    DeafToGrab, // records a grab but never answers it; answers everything else
    Pause,      // every frame stops for pauseMs after its first faultBytes bytes
    Chatter,    // while no answer goes out, sends bytes nobody asked for, at the line's rate
};

// The timing of an adapter that sends in bursts, and bytes it sends unasked once, for the
// series tests; each on its own and beside a fault (sim/Quirks.h tells what they do).
struct Quirks {
    int burstGapMs = 0;      // a gap after every row of a frame, and after a stray
    int lateLastMs = 0;      // every frame's last byte this late
    int strayAfterFrame = 0; // after this frame (counting from 1), unasked bytes; 0 never
    int strayBytes = 0;      // how many: a row (128) or a byte
    int strayDelayMs = 0;    // how long after the frame's last byte; 0 at the line's rate right after it
};

struct AdapterOptions {
    bool paced = true; // at the line speed the program set (8N1), else as fast as the pty takes
    int rows = kStandardRows;
    std::uint32_t seed = 1;
    Fault fault = Fault::None;
    int faultBytes = 0;
    int trickleMs = 0;
    int pauseMs = 0;
    // The spot follows this circle in time instead of the picture (SpotPath.h).
    std::optional<SpotCircle> spotCircle = std::nullopt;
    Quirks quirks = {};
};

class SimAdapter {
public:
    explicit SimAdapter(AdapterOptions options = {});
    ~SimAdapter();
    SimAdapter(const SimAdapter&) = delete;
    SimAdapter& operator=(const SimAdapter&) = delete;

    // Called on the adapter's thread as each byte arrives and as each reply ends; set
    // before start().
    void observe(std::function<void(std::uint8_t)> onReceived, std::function<void(const SentReply&)> onReplied);

    // Opens the pty pair and starts serving it; once per adapter.
    bool start(std::string* error = nullptr);
    // Returns promptly; the record stays readable.
    void stop();

    // The slave path the program opens; empty before start().
    const std::string& devicePath() const { return devicePath_; }

    std::vector<ReceivedByte> received() const;
    std::vector<std::uint8_t> receivedBytes() const;
    std::vector<SentReply> sent() const;
    // The picture of the last grab, all of it even where a fault cut the reply short.
    std::vector<std::uint8_t> lastFrame() const;
    Registers registers() const;
    void clearRecord();

    // True once the record holds `count` received bytes / `count` finished replies.
    bool waitForReceived(std::size_t count, std::chrono::milliseconds timeout) const;
    bool waitForReplies(std::size_t count, std::chrono::milliseconds timeout) const;

private:
    AdapterOptions options_;
    Record record_;
    std::string devicePath_;
    std::thread thread_;
    int wakeReadFd_ = -1;
    int wakeWriteFd_ = -1;
    bool started_ = false;
};

} // namespace sim
