// SPDX-License-Identifier: MIT
#pragma once

#include "adapter/Protocol.h"
#include "link/CameraSession.h"
#include "link/LineSettings.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace web {

// A frame as the camera sent it, numbered in the order frames came.
struct Frame {
    std::uint64_t number = 0;
    std::vector<std::uint8_t> bytes; // exactly adapter::kFrameBytes
    std::chrono::system_clock::time_point when;
    std::string note; // the JSON text every viewer gets just before the frame's bytes
};
using FramePtr = std::shared_ptr<const Frame>;

// Bytes of the frame on its way, as they came: shown at once, before the frame is known to
// be exact. The whole frame follows if it is; a failure otherwise.
struct FrameBlock {
    std::size_t offset = 0; // into the frame
    std::vector<std::uint8_t> bytes;
};
using FrameBlockPtr = std::shared_ptr<const FrameBlock>;

// A failure as scripts get it: an HTTP status and one line.
struct Failure {
    int status = 0; // 0: none
    std::string message;
    explicit operator bool() const { return status != 0; }
};

// The one camera every viewer shares: one session, on one thread of its own, carrying
// out commands one at a time in the order they came. What it does and what fails goes to
// every viewer through the listener, called on the camera's thread; it must not wait.
class CameraService {
public:
    struct Listener {
        std::function<void(std::string json)> text;
        std::function<void(FramePtr)> frame;
        std::function<void(FrameBlockPtr)> block; // may be empty: whole frames only
    };
    // `port` and `line`: what the command line chose; `otherPort` a device it named, which
    // the page may choose beside COM1..COM4.
    CameraService(std::string port, camlink::LineSettings line, Listener listener);
    ~CameraService();
    CameraService(const CameraService&) = delete;
    CameraService& operator=(const CameraService&) = delete;

    // The viewers' commands. A port must be one the page offers (portsJson()).
    void connect(const std::string& port, const camlink::LineSettings& line);
    void disconnect();
    void grab(); // a frame, then the spot values
    void startSeries();
    void stopSeries();
    // The eight texts are converted by the integer rules first: one that does not
    // convert stops the upload before anything is sent.
    void upload(const std::array<std::string, adapter::kRegisterCount>& texts);

    // For scripts: the next frame that comes (during a series) or a fresh one; the port
    // chosen last is opened first if it is not. `reply` runs on the camera's thread.
    void frameFor(std::function<void(FramePtr, Failure)> reply);
    void spotFor(std::function<void(adapter::SpotValues, Failure)> reply);

    // What a viewer that joins is told first.
    std::string stateJson() const;
    std::string portsJson() const;
    // A frame that came lately, by its number; null once it has gone.
    FramePtr recentFrame(std::uint64_t number) const;

    // The frames per second a line can carry at most.
    static double LineLimit(const camlink::LineSettings& line);

private:
    using Job = std::function<void()>;
    void post(Job job);
    void run();
    void seriesStep();
    void endSeries();
    Failure ensureOpen();
    Failure openPort(const std::string& port, const camlink::LineSettings& line);
    void publishState();
    void publishError(const Failure& failure, const std::string& code = {});
    void publishFrame(std::vector<std::uint8_t> bytes, bool inSeries);
    // Hands each block of a frame on its way to the listener.
    camlink::FrameBlocks blockPublisher();
    // A frame whose blocks were shown failed: every viewer is told to show the last exact
    // frame again.
    void withdrawBlocks();
    void failWaiters(const Failure& failure);
    Failure refuseDuringSeries() const;
    bool offers(const std::string& port) const;

    Listener listener_;
    camlink::CameraSession session_;
    camlink::WaitControl wait_;
    std::unique_ptr<camlink::FrameSeries> series_;
    std::size_t seriesFrames_ = 0;
    std::chrono::steady_clock::time_point seriesFirst_;
    std::vector<std::function<void(FramePtr, Failure)>> frameWaiters_; // camera thread only
    // Camera thread only.
    bool blocksShown_ = false;

    mutable std::mutex mutex_; // guards what follows
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    std::string port_; // the port chosen last
    std::string commandLinePort_;
    camlink::LineSettings line_;
    bool connected_ = false;
    bool seriesRunning_ = false;
    std::string label_;
    std::uint64_t frameCount_ = 0;
    std::deque<FramePtr> recent_;

    std::atomic<bool> quitting_{false};
    std::atomic<bool> stopSeries_{false};
    std::atomic<bool> disconnecting_{false};
    std::thread thread_;
};

} // namespace web
