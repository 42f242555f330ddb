// SPDX-License-Identifier: MIT
#include "link/ExchangeMessages.h"

#include "platform/ComPorts.h"
#include "platform/SystemError.h"

#include <QRegularExpression>

#include <cerrno>

namespace {

bool IsComName(const QString& port)
{
    return port.size() == 4 && port.startsWith(QLatin1String("COM")) && port[3] >= QLatin1Char('1') &&
           port[3] <= QLatin1Char('4');
}

// 15360 as "15,360": the way the messages write counts.
QString Count(std::size_t value)
{
    QString digits = QString::number(value);
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char(','));
    return digits;
}

QString UnaskedBefore(const LinkError& error)
{
    return QStringLiteral("%1 bytes waited on the line before the command: the adapter sent them unasked")
        .arg(Count(error.unasked));
}

} // namespace

QString PortLabel(const QString& port)
{
    if (!IsComName(port))
        return port;
    const QString device = ComDevice(port);
    return device.isEmpty() ? port + QStringLiteral(" (no device)") : port + QStringLiteral(" (") + device + ')';
}

QString SystemWords(const LinkError& error)
{
    return QString::fromStdString(TrimSystemMessage(error.message.toStdString()));
}

QString OpenFailureMessage(const QString& portLabel, int code, const QString& systemMessage, const QStringList& holders,
                           const QString& portsHint)
{
    const QString prefix = QStringLiteral("cannot open ") + portLabel + QStringLiteral(": ");
    switch (code) {
    case ENOENT:
        return prefix + QStringLiteral("no such device; is the adapter plugged in? (") + portsHint + ')';
    case EACCES:
        return prefix + QStringLiteral("permission denied; your user needs to be in the dialout group "
                                       "(sudo adduser $USER dialout, then log in again)");
    case EBUSY:
        return prefix + QStringLiteral("the port is busy: ") +
               (holders.isEmpty() ? QStringLiteral("another program holds it") : holders.join(QStringLiteral("; ")));
    default:
        return prefix + systemMessage;
    }
}

QString StepFailureMessage(const LinkError& error)
{
    switch (error.step) {
    case LinkStep::Write:
        return QStringLiteral("cannot write to the adapter: ") + SystemWords(error);
    case LinkStep::Timeouts:
        return QStringLiteral("cannot set the read time-outs: ") + SystemWords(error);
    case LinkStep::Settings:
        return QStringLiteral("cannot set the line: ") + SystemWords(error);
    case LinkStep::Discard:
        if (error.code == EPROTO)
            return UnaskedBefore(error);
        if (error.code == EBUSY)
            return QStringLiteral("the line does not fall quiet: the adapter keeps sending");
        return QStringLiteral("cannot discard what waits on the line: ") + SystemWords(error);
    default:
        return StepName(error.step) + QStringLiteral(": ") + SystemWords(error);
    }
}

QString ReplyFailureMessage(const ReplyResult& reply, const QString& what)
{
    const LinkError& error = reply.error;
    if (error.step != LinkStep::Read)
        return StepFailureMessage(error);
    if (error.code == EPROTO) // "38 bytes more than the frame's 15,360"
        return QStringLiteral("%1 bytes more than %2's %3").arg(Count(error.unasked), what, Count(reply.expected));
    if (error.code == EBADF)
        return QStringLiteral("the port was closed after %1 of the %2 bytes of %3")
            .arg(reply.received)
            .arg(reply.expected)
            .arg(what);
    if (error.code != ETIMEDOUT)
        return QStringLiteral("the line went away after %1 of the %2 bytes of %3: %4")
            .arg(reply.received)
            .arg(reply.expected)
            .arg(what, SystemWords(error));
    if (reply.received == 0)
        return QStringLiteral("time-out: nothing came within 1 s (0 of the %1 bytes of %2)")
            .arg(reply.expected)
            .arg(what);
    return QStringLiteral("short %1: %2 of %3 bytes came, then nothing for 1 s")
        .arg(QString(what).remove(QRegularExpression(QStringLiteral("^the "))))
        .arg(reply.received)
        .arg(reply.expected);
}
