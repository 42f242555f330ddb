// SPDX-License-Identifier: MIT
#pragma once

#include "adapter/Protocol.h"
#include "cli/CommandLine.h"
#include "link/CameraSession.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace cli {

// A device or line failure, in one line for stderr; the client ends with exit status 1.
struct LineFailure {
    std::string message;
};

// The caller's WaitControl::shouldStop said to stop: the exchange under way was given up.
struct Stopped {};

// A failure of the camera session in the client's terms: the session's line, with where
// the client lists the ports where the session says that belongs.
LineFailure LineFailureOf(const camlink::SessionFailure& failure);

// The line for a port that did not open, by the system's error code: a missing device,
// a denied permission (naming the group that grants it), a port another program holds
// (named by `holders`, the link's notes, where it knows them), or the system's own words.
std::string OpenFailureMessage(const std::string& portLabel, int code, const std::string& systemMessage,
                               const std::vector<std::string>& holders = {});

// The camera session (link/CameraSession.h) in the client's terms: the window's
// time-outs, a byte must come within 1000 ms however long the reply, and a line settled
// before the first command. Every failure is thrown as a LineFailure. Every wait on the line asks `wait`, and once it
// says to stop, every call throws Stopped: before it starts, and as soon as its wait ends.
class Camera {
public:
    // Opens the port with its line; throws LineFailure when it does not open.
    explicit Camera(const PortSettings& settings, camlink::WaitControl wait = {});
    ~Camera();
    Camera(const Camera&) = delete;
    Camera& operator=(const Camera&) = delete;

    // "COM1 (/dev/ttyUSB0)" or the device as given.
    const std::string& label() const { return label_; }

    // The grab command and the whole frame, exactly kFrameBytes bytes. Throws LineFailure
    // on a time-out (with the count of bytes that came) or a line that went away; the
    // bytes of a frame cut short are never handed out.
    std::vector<std::uint8_t> grabFrame();
    // A series, in two halves, so that it can send the next grab command the moment a
    // frame is complete and save that frame while the next one comes.
    void requestNextFrame();
    std::vector<std::uint8_t> receiveSeriesFrame();
    // The spot of the series frame just received, before the next is asked for.
    adapter::SpotValues readSeriesSpot();

    // The spot command and its reply.
    adapter::SpotValues readSpot();

    // The register command and the eight register bytes, one write each.
    void upload(const camlink::RegisterBytes& registers);

    // The session itself, for a spot stream (link/SpotStream.h), which reports as values.
    camlink::CameraSession& session() { return session_; }

private:
    void throwIfStopped() const;

    std::string label_;
    camlink::WaitControl wait_;
    camlink::CameraSession session_;
    camlink::FrameSeries series_{session_};
};

} // namespace cli
