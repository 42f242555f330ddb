// SPDX-License-Identifier: MIT
#include "cli/Camera.h"

#include "cli/Interrupt.h"
#include "link/ExchangeMessages.h"
#include "platform/ComPorts.h"

#include <utility>

namespace cli {
namespace {

std::vector<std::uint8_t> WholeReply(const ReplyResult& reply, std::string_view what)
{
    if (!reply.complete())
        throw LineFailure{ReplyFailureMessage(reply, what)};
    return reply.bytes;
}

void ThrowIfFailed(const LinkError& error)
{
    if (error)
        throw LineFailure{StepFailureMessage(error)};
}

} // namespace

std::string OpenFailureMessage(const std::string& portLabel, int code, const std::string& systemMessage,
                               const std::vector<std::string>& holders)
{
    return ::OpenFailureMessage(portLabel, code, systemMessage, holders, "'skarvelo-cli ports' lists the ports");
}

Camera::Camera(const PortSettings& settings, WaitControl wait) : wait_(std::move(wait))
{
    SetComDevices(settings.comDevices);
    const std::string& port = settings.port;
    label_ = PortLabel(port);
    throwIfStopped();
    WakeOnStop(&session_);
    try {
        const LinkError error = session_.open(port, settings.line(), wait_);
        if (error.step == LinkStep::Open)
            throw LineFailure{OpenFailureMessage(PortLabel(port), error.code, SystemWords(error), error.holders)};
        // A stopped settling of the line reports no error.
        throwIfStopped();
        ThrowIfFailed(error);
    } catch (...) {
        WakeOnStop(nullptr); // no destructor runs for a constructor that throws
        throw;
    }
}

Camera::~Camera()
{
    WakeOnStop(nullptr);
}

void Camera::throwIfStopped() const
{
    if (wait_.shouldStop && wait_.shouldStop())
        throw Stopped{};
}

std::vector<std::uint8_t> Camera::grabFrame()
{
    throwIfStopped();
    const ReplyResult frame = session_.grab(wait_);
    throwIfStopped();
    return WholeReply(frame, "the frame");
}

void Camera::requestNextFrame()
{
    throwIfStopped();
    const LinkError error = series_.request(wait_);
    throwIfStopped();
    ThrowIfFailed(error);
}

std::vector<std::uint8_t> Camera::receiveSeriesFrame()
{
    throwIfStopped();
    const ReplyResult frame = series_.receive(wait_);
    throwIfStopped();
    return WholeReply(frame, "the frame");
}

adapter::SpotValues Camera::readSeriesSpot()
{
    throwIfStopped();
    const SpotResult spot = series_.spotOfFrame(wait_);
    throwIfStopped();
    WholeReply(spot.reply, "the frame's spot reply");
    return spot.values;
}

adapter::SpotValues Camera::readSpot()
{
    throwIfStopped();
    const SpotResult spot = session_.spot(wait_);
    throwIfStopped();
    WholeReply(spot.reply, "the spot reply");
    return spot.values;
}

void Camera::upload(const RegisterBytes& registers)
{
    throwIfStopped();
    const LinkError error = session_.upload(registers);
    throwIfStopped();
    ThrowIfFailed(error);
}

} // namespace cli
