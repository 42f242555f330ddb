// SPDX-License-Identifier: MIT
#pragma once

#include "link/CameraSession.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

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
    // The same in halves, for a series: the next grab goes out before a frame is handed on.
    void requestFrame();
    // `window`: wait the trailing window for bytes past the frame, or only glance
    // (SeriesTrailing, link/Exchanges.h).
    pybind11::array_t<std::uint8_t> receiveFrame(bool window);
    // The spot reply as it comes: brightness, Y, X, threshold. `window`: wait the trailing
    // window for bytes past it, or only glance (the spot of a series frame).
    pybind11::tuple spot(bool window = true);
    // A batch of spot readings (link/SpotStream.h): at most `most`, as many as fill about
    // kSpotBatchMs of the line. Returns (bytes: brightness, Y, X, threshold per reading,
    // ages: seconds from each reply's completion to the return, newest last).
    pybind11::tuple spots(std::size_t most, bool window);
    // Frame `index` of the series `look` belongs to, looked past as it says (SeriesLook).
    pybind11::array_t<std::uint8_t> receiveSeriesFrame(SeriesLook& look, std::size_t index);
    // The register command and the eight bytes.
    void upload(const pybind11::bytes& registers);

    // A frame was asked for and will not be read: the line is settled before the next
    // command. Touches nothing but a flag, so a series may call it from any thread.
    void abandonFrame() { session_.abandonFrame(); }

    void close();
    bool isOpen() const { return session_.isOpen(); }
    // The device behind the port, as Python holds paths.
    pybind11::object device() const;

private:
    pybind11::array_t<std::uint8_t> frameOf(const ReplyResult& reply);
    [[noreturn]] void raise(const LinkError& error) const;
    [[noreturn]] void raiseForReply(const ReplyResult& reply, std::string_view what);

    CameraSession session_;
    std::string port_;   // as given, bytes
    std::string device_; // the device it stands for, once open
};
