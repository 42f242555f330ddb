// SPDX-License-Identifier: MIT
#include "cli/Camera.h"

#include "cli/Interrupt.h"
#include "link/ExchangeMessages.h"
#include "link/SessionFailure.h"
#include "platform/ComPorts.h"

#include <utility>

using namespace camlink;

namespace cli {
namespace {

// Gives the client one camera session whose failures arrive as exceptions. Around each exchange a
// method asks for a stop, runs the exchange through session_ or series_, asks again, and only then
// turns the session's result into a LineFailure. The second question comes before the failure
// test, so an exchange given up on request ends as Stopped and not as a line error. A series
// alternates a request with a receive, and reads the frame's spot, if wanted, between the receive
// and the next request.
constexpr std::string_view kPortsHint = "'skarvelo-cli ports' lists the ports";

void ThrowIfFailed(const SessionFailure& failure)
{
    if (failure)
        throw LineFailureOf(failure);
}

} // namespace

LineFailure LineFailureOf(const SessionFailure& failure)
{
    return {failure.messageWith(kPortsHint)};
}

std::string OpenFailureMessage(const std::string& portLabel, int code, const std::string& systemMessage,
                               const std::vector<std::string>& holders)
{
    // The leading :: is needed: inside this namespace the plain name finds the four-parameter
    // function above, which hides the global one.
    return ::OpenFailureMessage(portLabel, code, systemMessage, holders, kPortsHint);
}

Camera::Camera(const PortSettings& settings, WaitControl wait) : wait_(std::move(wait))
{
    const std::string& port = settings.port;
    label_ = PortLabel(port, ComMapping(settings.comDevices));
    throwIfStopped();
    WakeOnStop(&session_);
    try {
        const SessionFailure failure =
            session_.failureOf(session_.open(port, settings.line(), wait_, ComMapping(settings.comDevices)));
        // A port that did not open is reported even when a stop was asked for meanwhile; other
        // failures give way to the stop.
        if (failure.kind == FailureKind::Open)
            ThrowIfFailed(failure);
        // A stopped settling of the line reports no error.
        throwIfStopped();
        ThrowIfFailed(failure);
    } catch (...) {
        WakeOnStop(nullptr); // no destructor runs for a constructor that throws
        throw;
    }
}

Camera::~Camera()
{
    // Runs before the members are destroyed, so the stop hook lets go of session_ while it still
    // exists.
    WakeOnStop(nullptr);
}

void Camera::throwIfStopped() const
{
    // A default WaitControl may hold no shouldStop; the first test keeps it from being called
    // then.
    if (wait_.shouldStop && wait_.shouldStop())
        throw Stopped{};
}

std::vector<std::uint8_t> Camera::grabFrame()
{
    throwIfStopped();
    const ReplyResult frame = session_.grab(wait_);
    throwIfStopped();
    ThrowIfFailed(session_.failureOf(frame));
    return frame.bytes;
}

void Camera::requestNextFrame()
{
    throwIfStopped();
    const LinkError error = series_.request(wait_);
    throwIfStopped();
    ThrowIfFailed(session_.failureOf(error));
}

std::vector<std::uint8_t> Camera::receiveSeriesFrame()
{
    throwIfStopped();
    const ReplyResult frame = series_.receive(wait_);
    throwIfStopped();
    ThrowIfFailed(session_.failureOf(frame));
    return frame.bytes;
}

adapter::SpotValues Camera::readSeriesSpot()
{
    throwIfStopped();
    const SpotResult spot = series_.spotOfFrame(wait_);
    throwIfStopped();
    // The spot of a series frame has its failure read by FrameSeries, not by the session as in
    // readSpot.
    ThrowIfFailed(FrameSeries::failureOf(spot));
    return spot.values;
}

adapter::SpotValues Camera::readSpot()
{
    throwIfStopped();
    const SpotResult spot = session_.spot(wait_);
    throwIfStopped();
    ThrowIfFailed(session_.failureOf(spot.reply));
    return spot.values;
}

void Camera::upload(const RegisterBytes& registers)
{
    throwIfStopped();
    const LinkError error = session_.upload(registers);
    throwIfStopped();
    ThrowIfFailed(session_.failureOf(error));
}

} // namespace cli
