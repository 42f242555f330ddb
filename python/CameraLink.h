// SPDX-License-Identifier: MIT
#pragma once

#include "link/CameraSession.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <memory>
#include <string>
#include <string_view>

// skarvelo._skarvelo.Link: the camera session (link/CameraSession.h) in Python's terms.
// Every wait on the line runs with the GIL released and ends early for Ctrl+C
// (Interruption.h); every failure is raised as skarvelo.LineError. The package's Camera
// gives it its Python shape.
class CameraLink {
public:
    // Opens `port` (a device, or COM1..COM4) exclusively with its line and settles it.
    // `timeoutMs`: the reply's time-out.
    CameraLink(const pybind11::str& port, std::int32_t speed, int dataBits, int parity, std::int64_t timeoutMs);

    // The grab command and the whole frame, as a new (rows, width) uint8 array.
    pybind11::array_t<std::uint8_t> grab();
    // A series of this link's (FrameSeries, link/CameraSession.h): the session keeps its
    // frame on its way when another call comes first. `spots`: each frame's spot is asked.
    std::unique_ptr<camlink::FrameSeries> newSeries(bool spots);
    // Asks for the series' next frame (nothing more while one is asked for).
    void requestSeriesFrame(camlink::FrameSeries& series);
    // The frame asked for and its age: seconds from when it had come whole to now.
    pybind11::tuple receiveSeriesFrame(camlink::FrameSeries& series);
    // The spot of the frame just received: brightness, Y, X, threshold.
    pybind11::tuple spotOfFrame(camlink::FrameSeries& series);
    // The spot reply as it comes: brightness, Y, X, threshold. `window`: wait the trailing
    // window for bytes past it, or only glance (the spot of a series frame).
    pybind11::tuple spot(bool window = true);
    // A batch of spot readings (link/SpotStream.h): at most `most`, as many as fill about
    // kSpotBatchMs of the line. Returns (bytes: brightness, Y, X, threshold per reading,
    // ages: seconds from each reply's completion to the return, newest last).
    pybind11::tuple spots(std::size_t most, bool window);
    // The register command and the eight bytes.
    void upload(const pybind11::bytes& registers);

    void close();
    bool isOpen() const { return session_.isOpen(); }
    // The device behind the port, as Python holds paths.
    pybind11::object device() const;

private:
    pybind11::array_t<std::uint8_t> frameOf(const camlink::ReplyResult& reply);
    [[noreturn]] void raise(const camlink::LinkError& error) const;
    [[noreturn]] void raiseForReply(const camlink::SessionFailure& failure);

    camlink::CameraSession session_;
    std::string port_;   // as given, bytes
    std::string device_; // the device it stands for, once open
};
