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

using namespace camlink;

namespace py = pybind11;

namespace {

constexpr std::string_view kPortsHint = "skarvelo.ports() lists the ports";

py::list HolderList(const std::vector<std::string>& holders)
{
    py::list list;
    for (const std::string& holder : holders)
        list.append(PathText(holder));
    return list;
}

// One (pid, program, lock file) tuple per holding, in that order; the two texts go through
// PathText because they may not be valid UTF-8.
py::list HoldingList(const std::vector<PortHolding>& holding)
{
    py::list list;
    for (const PortHolding& one : holding)
        list.append(py::make_tuple(one.pid, PathText(one.program), PathText(one.lockFile)));
    return list;
}

// Raises skarvelo.LineError: the session's failure in Python's terms; `received` and
// `expected` only for a reply.
[[noreturn]] void RaiseLineError(const SessionFailure& failure, const std::string& device, bool reply)
{
    const LinkError& error = failure.error;
    // Looked up by name at the time of the failure, as the class belongs to the Python package and
    // not to this module. The GIL must be held from here on.
    const py::object lineError = py::module_::import("skarvelo").attr("LineError");
    const py::object received = reply ? py::object(py::int_(failure.received)) : py::object(py::none());
    const py::object expected = reply ? py::object(py::int_(failure.expected)) : py::object(py::none());
    const py::object exception =
        lineError(error.code, SystemWords(error), device.empty() ? py::object(py::none()) : PathText(device),
                  py::arg("step") = StepKey(error.step), py::arg("message") = PathText(failure.messageWith(kPortsHint)),
                  py::arg("received") = received, py::arg("expected") = expected,
                  py::arg("holders") = HolderList(error.holders), py::arg("held_by") = HoldingList(error.holding));
    // The error must be set first: error_already_set takes over the Python error that is current
    // when it is constructed.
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
        // The order matters here and in the calls below: Interruption is built while the GIL is
        // still held, and as locals go in reverse, the GIL is back before it is destroyed.
        Interruption interruption;
        py::gil_scoped_release released;
        error = session_.open(port_, line, interruption.wait());
    }
    // Stored before anything is raised, so that an error can name the device if the session
    // already knows it.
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
    // The wait runs without the GIL, so no Python object may be touched in the block. The reply is
    // judged in frameOf, once the GIL is back.
    ReplyResult reply;
    {
        Interruption interruption;
        py::gil_scoped_release released;
        reply = session_.grab(interruption.wait());
    }
    return frameOf(reply);
}

std::unique_ptr<FrameSeries> CameraLink::newSeries(bool spots)
{
    // The series works on this link's session, so the link must outlive it; the module's
    // keep_alive on FrameSeries sees to that for Python callers.
    return std::make_unique<FrameSeries>(session_, spots ? FrameSpots::Each : FrameSpots::None);
}

void CameraLink::requestSeriesFrame(FrameSeries& series)
{
    LinkError error;
    {
        Interruption interruption;
        py::gil_scoped_release released;
        error = series.request(interruption.wait());
    }
    // Asked before `error` is looked at: a wait stopped by Ctrl+C must surface as
    // KeyboardInterrupt and not as a LineError, and an exception already set must not be left
    // behind by a normal return.
    Interruption::raiseIfPending();
    if (error)
        raise(error);
}

py::tuple CameraLink::receiveSeriesFrame(FrameSeries& series)
{
    ReplyResult reply;
    {
        Interruption interruption;
        py::gil_scoped_release released;
        reply = series.receive(interruption.wait());
    }
    // Measured before the frame is copied, but after the GIL is taken back, so time spent waiting
    // for the GIL counts as age. For an incomplete reply the value goes unused, since frameOf
    // raises.
    const double age = std::chrono::duration<double>(std::chrono::steady_clock::now() - series.arrived()).count();
    return py::make_tuple(frameOf(reply), age);
}

py::tuple CameraLink::spotOfFrame(FrameSeries& series)
{
    SpotResult spot;
    {
        Interruption interruption;
        py::gil_scoped_release released;
        spot = series.spotOfFrame(interruption.wait());
    }
    // The failure comes from FrameSeries and not from session_.failureOf as in spot(), because
    // this result belongs to a series; from there on both take the same path.
    if (!spot.complete())
        raiseForReply(FrameSeries::failureOf(spot));
    const adapter::SpotValues& values = spot.values;
    return py::make_tuple(values.brightness, values.yPosition, values.xPosition, values.threshold);
}

py::array_t<std::uint8_t> CameraLink::frameOf(const ReplyResult& reply)
{
    if (!reply.complete())
        raiseForReply(session_.failureOf(reply));
    // A new array of NumPy's own, so that the frame outlives the camera.
    py::array_t<std::uint8_t> frame({adapter::kFrameRows, adapter::kFrameWidth});
    // Copies as many bytes as the reply holds, so it relies on a complete frame reply being
    // exactly kFrameRows * kFrameWidth bytes, the size of the array.
    std::memcpy(frame.mutable_data(), reply.bytes.data(), reply.bytes.size());
    return frame;
}

// Like grab(), but the caller chooses how the session treats bytes after the reply: `window` true
// waits out the trailing window, false only glances.
py::tuple CameraLink::spot(bool window)
{
    SpotResult spot;
    {
        Interruption interruption;
        py::gil_scoped_release released;
        spot = session_.spot(interruption.wait(), window ? Trailing::Window : Trailing::Glance);
    }
    if (!spot.complete())
        raiseForReply(session_.failureOf(spot.reply));
    const adapter::SpotValues& values = spot.values;
    return py::make_tuple(values.brightness, values.yPosition, values.xPosition, values.threshold);
}

py::tuple CameraLink::spots(std::size_t most, bool window)
{
    SpotBatch batch;
    {
        Interruption interruption;
        py::gil_scoped_release released;
        // At least one reading and at most what SpotBatchSize allows for this line: with a batch
        // size of 20, `most` 0 asks for 1, 12 for 12 and 500 for 20.
        const std::size_t count = std::clamp<std::size_t>(most, 1, SpotBatchSize(session_.line()));
        batch = session_.spots(count, interruption.wait(), window ? Trailing::Window : Trailing::Glance);
    }
    if (!batch.complete())
        raiseForReply(session_.failureOf(batch.reply));
    // One clock reading serves the whole batch, so the ages differ only by the times between the
    // replies.
    const auto now = std::chrono::steady_clock::now();
    std::string bytes;
    py::list ages;
    // values[i] and completed[i] describe the same reading, so both must have the same length.
    // Reading i fills bytes 4 * i to 4 * i + 3 of the result and entry i of `ages`.
    for (std::size_t i = 0; i < batch.values.size(); ++i) {
        const adapter::SpotValues& v = batch.values[i];
        bytes += {char(v.brightness), char(v.yPosition), char(v.xPosition), char(v.threshold)};
        ages.append(std::chrono::duration<double>(now - batch.completed[i]).count());
    }
    return py::make_tuple(py::bytes(bytes), ages);
}

void CameraLink::upload(const py::bytes& registers)
{
    // A copy of the Python bytes, made while the GIL is held, so the upload below touches no
    // Python object.
    const std::string bytes = registers;
    // Checked before the copy, which reads values.size() bytes; a wrong count is the caller's
    // mistake and raises ValueError before anything is sent.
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
    // Until the port has opened there may be no device name, so the port as the caller gave it
    // stands in. No byte counts are passed, as no reply is involved.
    RaiseLineError(session_.failureOf(error), device_.empty() ? port_ : device_, false);
}

// Sorts out why a reply is incomplete. An exception from a signal handler comes first, as it is
// what stopped the wait; then a failure at a step other than Read, which has no counts to show;
// last a failed read, raised with the received and expected byte counts.
void CameraLink::raiseForReply(const SessionFailure& failure)
{
    Interruption::raiseIfPending();
    if (failure.error.step != LinkStep::Read)
        RaiseLineError(failure, device_.empty() ? port_ : device_, false);
    RaiseLineError(failure, device_, true);
}
