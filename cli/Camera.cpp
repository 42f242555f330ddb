// SPDX-License-Identifier: MIT
#include "cli/Camera.h"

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
    const LinkError error = OpenForExchanges(link_, port, settings.line(), wait_);
    if (error.step == LinkStep::Open)
        throw LineFailure{OpenFailureMessage(PortLabel(port), error.code, SystemWords(error), error.holders)};
    // A stopped settling of the line reports no error.
    throwIfStopped();
    ThrowIfFailed(error);
}

void Camera::throwIfStopped() const
{
    if (wait_.shouldStop && wait_.shouldStop())
        throw Stopped{};
}

std::vector<std::uint8_t> Camera::grabFrame()
{
    requestFrame();
    return receiveFrame();
}

void Camera::requestFrame()
{
    throwIfStopped();
    const LinkError error = RequestFrame(link_, wait_);
    throwIfStopped();
    ThrowIfFailed(error);
}

std::vector<std::uint8_t> Camera::receiveFrame(Trailing trailing)
{
    throwIfStopped();
    const ReplyResult frame = ReceiveFrame(link_, wait_, trailing);
    throwIfStopped();
    return WholeReply(frame, "the frame");
}

adapter::SpotValues Camera::readSpot()
{
    throwIfStopped();
    const SpotResult spot = ReadSpot(link_, wait_);
    throwIfStopped();
    WholeReply(spot.reply, "the spot reply");
    return spot.values;
}

void Camera::upload(const std::array<std::uint8_t, adapter::kRegisterCount>& registers)
{
    throwIfStopped();
    const LinkError error = UploadRegisters(link_, registers, wait_);
    throwIfStopped();
    ThrowIfFailed(error);
}

} // namespace cli
