// SPDX-License-Identifier: MIT
#include "cli/Camera.h"

#include "link/ExchangeMessages.h"
#include "platform/ComPorts.h"

#include <utility>

namespace cli {
namespace {

QByteArray WholeReply(const ReplyResult& reply, const QString& what)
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

QString OpenFailureMessage(const QString& portLabel, int code, const QString& systemMessage, const QStringList& holders)
{
    return ::OpenFailureMessage(portLabel, code, systemMessage, holders,
                                QStringLiteral("'skarvelo-cli ports' lists the ports"));
}

Camera::Camera(const PortSettings& settings, WaitControl wait) : wait_(std::move(wait))
{
    SetComDevices(settings.comDevices);
    label_ = PortLabel(settings.port);
    throwIfStopped();
    const LinkError error = OpenForExchanges(link_, settings.port, settings.line(), wait_);
    if (error.step == LinkStep::Open)
        throw LineFailure{OpenFailureMessage(label_, error.code, SystemWords(error), error.holders)};
    // A stopped settling of the line reports no error.
    throwIfStopped();
    ThrowIfFailed(error);
}

void Camera::throwIfStopped() const
{
    if (wait_.shouldStop && wait_.shouldStop())
        throw Stopped{};
}

QByteArray Camera::grabFrame()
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

QByteArray Camera::receiveFrame(Trailing trailing)
{
    throwIfStopped();
    const ReplyResult frame = ReceiveFrame(link_, wait_, trailing);
    throwIfStopped();
    return WholeReply(frame, QStringLiteral("the frame"));
}

adapter::SpotValues Camera::readSpot()
{
    throwIfStopped();
    const SpotResult spot = ReadSpot(link_, wait_);
    throwIfStopped();
    WholeReply(spot.reply, QStringLiteral("the spot reply"));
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
