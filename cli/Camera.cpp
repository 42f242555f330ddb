// SPDX-License-Identifier: MIT
#include "cli/Camera.h"

#include "link/ExchangeMessages.h"
#include "platform/ComPorts.h"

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

Camera::Camera(const PortSettings& settings)
{
    SetComDevices(settings.comDevices);
    label_ = PortLabel(settings.port);
    const LinkError error = OpenForExchanges(link_, settings.port, settings.line());
    if (error.step == LinkStep::Open)
        throw LineFailure{OpenFailureMessage(label_, error.code, SystemWords(error), error.holders)};
    ThrowIfFailed(error);
}

QByteArray Camera::grabFrame()
{
    requestFrame();
    return receiveFrame();
}

void Camera::requestFrame()
{
    ThrowIfFailed(RequestFrame(link_));
}

QByteArray Camera::receiveFrame(Trailing trailing)
{
    return WholeReply(ReceiveFrame(link_, {}, trailing), QStringLiteral("the frame"));
}

adapter::SpotValues Camera::readSpot()
{
    const SpotResult spot = ReadSpot(link_);
    WholeReply(spot.reply, QStringLiteral("the spot reply"));
    return spot.values;
}

void Camera::upload(const std::array<std::uint8_t, adapter::kRegisterCount>& registers)
{
    ThrowIfFailed(UploadRegisters(link_, registers));
}

} // namespace cli
