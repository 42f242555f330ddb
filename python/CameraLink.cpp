// SPDX-License-Identifier: MIT
#include "python/CameraLink.h"

#include "link/ExchangeMessages.h"
#include "link/SpotStream.h"
#include "python/Interruption.h"
#include "python/PathText.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

namespace py = pybind11;

namespace {

constexpr std::string_view kFrame = "the frame";
constexpr std::string_view kSpotReply = "the spot reply";
constexpr std::string_view kPortsHint = "skarvelo.ports() lists the ports";

py::list HolderList(const std::vector<std::string>& holders)
{
    py::list list;
    for (const std::string& holder : holders)
        list.append(PathText(holder));
    return list;
}

// Raises skarvelo.LineError; `received` and `expected` only for a reply.
[[noreturn]] void RaiseLineError(const LinkError& error, const std::string& device, const std::string& message,
                                 py::object received = py::none(), py::object expected = py::none())
{
    const py::object lineError = py::module_::import("skarvelo").attr("LineError");
    const py::object exception = lineError(
        error.code, SystemWords(error), device.empty() ? py::object(py::none()) : PathText(device),
        py::arg("step") = StepKey(error.step), py::arg("message") = PathText(message), py::arg("received") = received,
        py::arg("expected") = expected, py::arg("holders") = HolderList(error.holders));
    PyErr_SetObject(lineError.ptr(), exception.ptr());
    throw py::error_already_set();
}

} // namespace

CameraLink::CameraLink(const py::str& port, std::int32_t speed, int dataBits, int parity, std::int64_t timeoutMs)
    : port_(PathOfText(port))
{
    LineSettings line;
    line.speed = speed;
    line.dataBits = dataBits;
    line.parity = static_cast<decltype(line.parity)>(parity);
    session_.setReplyTimeoutMs(timeoutMs);
    LinkError error;
    {
        Interruption interruption;
        py::gil_scoped_release released;
        error = session_.open(port_, line, interruption.wait());
    }
    device_ = session_.device();
    // Ctrl+C while the line settles: the object is not made, and the port closes with it.
    Interruption::raiseIfPending();
    if (error)
        raise(error);
}

py::object CameraLink::device() const
{
    return device_.empty() ? py::object(py::none()) : py::object(PathText(device_));
}

// Any thread: a call waiting on the line in another thread ends at once, and the close
// waits for it without the GIL, which that call needs to return.
void CameraLink::close()
{
    py::gil_scoped_release released;
    session_.close();
}

py::array_t<std::uint8_t> CameraLink::grab()
{
    ReplyResult reply;
    {
        Interruption interruption;
        py::gil_scoped_release released;
        reply = session_.grab(interruption.wait());
    }
    return frameOf(reply);
}

void CameraLink::requestFrame()
{
    LinkError error;
    {
        Interruption interruption;
        py::gil_scoped_release released;
        error = session_.requestFrame(interruption.wait());
    }
    Interruption::raiseIfPending();
    if (error)
        raise(error);
}

py::array_t<std::uint8_t> CameraLink::receiveFrame(bool window)
{
    ReplyResult reply;
    {
        Interruption interruption;
        py::gil_scoped_release released;
        reply = session_.receiveFrame(interruption.wait(), window ? Trailing::Window : Trailing::Glance);
    }
    return frameOf(reply);
}

py::array_t<std::uint8_t> CameraLink::receiveSeriesFrame(SeriesLook& look, std::size_t index)
{
    ReplyResult reply;
    {
        Interruption interruption;
        py::gil_scoped_release released;
        reply = session_.receiveSeriesFrame(interruption.wait(), index, look);
    }
    return frameOf(reply);
}

py::array_t<std::uint8_t> CameraLink::frameOf(const ReplyResult& reply)
{
    if (!reply.complete())
        raiseForReply(reply, kFrame);
    // A new array of NumPy's own, so that the frame outlives the camera.
    py::array_t<std::uint8_t> frame({adapter::kFrameRows, adapter::kFrameWidth});
    std::memcpy(frame.mutable_data(), reply.bytes.data(), reply.bytes.size());
    return frame;
}

py::tuple CameraLink::spot(bool window)
{
    SpotResult spot;
    {
        Interruption interruption;
        py::gil_scoped_release released;
        spot = session_.spot(interruption.wait(), window ? Trailing::Window : Trailing::Glance);
    }
    if (!spot.complete())
        raiseForReply(spot.reply, kSpotReply);
    const adapter::SpotValues& values = spot.values;
    return py::make_tuple(values.brightness, values.yPosition, values.xPosition, values.threshold);
}

py::tuple CameraLink::spots(std::size_t most, bool window)
{
    SpotBatch batch;
    {
        Interruption interruption;
        py::gil_scoped_release released;
        const std::size_t count = std::clamp<std::size_t>(most, 1, SpotBatchSize(session_.line()));
        batch = session_.spots(count, interruption.wait(), window ? Trailing::Window : Trailing::Glance);
    }
    if (!batch.complete())
        raiseForReply(batch.reply, "the spot replies");
    const auto now = std::chrono::steady_clock::now();
    std::string bytes;
    py::list ages;
    for (std::size_t i = 0; i < batch.values.size(); ++i) {
        const adapter::SpotValues& v = batch.values[i];
        bytes += {char(v.brightness), char(v.yPosition), char(v.xPosition), char(v.threshold)};
        ages.append(std::chrono::duration<double>(now - batch.completed[i]).count());
    }
    return py::make_tuple(py::bytes(bytes), ages);
}

void CameraLink::upload(const py::bytes& registers)
{
    const std::string bytes = registers;
    if (bytes.size() != std::size_t(adapter::kRegisterCount))
        throw py::value_error("the camera has eight registers");
    RegisterBytes values{};
    std::memcpy(values.data(), bytes.data(), values.size());
    LinkError error;
    {
        py::gil_scoped_release released;
        error = session_.upload(values);
    }
    if (error)
        raise(error);
}

void CameraLink::raise(const LinkError& error) const
{
    const std::string message =
        error.step == LinkStep::Open
            ? OpenFailureMessage(PortLabel(port_), error.code, SystemWords(error), error.holders, kPortsHint)
            : StepFailureMessage(error);
    RaiseLineError(error, device_.empty() ? port_ : device_, message);
}

void CameraLink::raiseForReply(const ReplyResult& reply, std::string_view what)
{
    Interruption::raiseIfPending();
    if (reply.error.step != LinkStep::Read)
        raise(reply.error);
    RaiseLineError(reply.error, device_, ReplyFailureMessage(reply, what), py::int_(reply.received),
                   py::int_(reply.expected));
}
