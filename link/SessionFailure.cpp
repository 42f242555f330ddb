// SPDX-License-Identifier: MIT
#include "link/SessionFailure.h"

#include "link/ExchangeMessages.h"

#include <cerrno>

namespace camlink {

namespace {

// The order of the tests decides the kind. A stop comes first, so an open cut short by EINTR is
// Stopped, not Open, and any other failed open is Open even when its code is ETIMEDOUT. What no
// test claims becomes Line.
FailureKind KindOf(const LinkError& error, bool stopped)
{
    if (stopped || error.code == EINTR)
        return FailureKind::Stopped;
    if (error.step == LinkStep::Open)
        return FailureKind::Open;
    if (error.code == ETIMEDOUT)
        return FailureKind::Timeout;
    if (error.code == EPROTO)
        return FailureKind::Protocol;
    // EINVAL means a frame nobody requested only on the read step; from another step it falls
    // through to Line.
    if (error.step == LinkStep::Read && error.code == EINVAL)
        return FailureKind::State;
    return FailureKind::Line;
}

std::string MessageOf(FailureKind kind, const LinkError& error, const std::string& port, const ComMapping& comDevices)
{
    switch (kind) {
    case FailureKind::Stopped:
        return "stopped";
    case FailureKind::State:
        return "no frame was requested";
    case FailureKind::Open:
        return OpenFailureMessage(PortLabel(port, comDevices), error.code, SystemWords(error), error.holders, {});
    default:
        return StepFailureMessage(error);
    }
}

} // namespace

std::string SessionFailure::messageWith(std::string_view hint) const
{
    // With the message "no port" and the hint "see ports" this gives "no port (see ports)".
    return portsHint && !hint.empty() ? message + " (" + std::string(hint) + ")" : message;
}

SessionFailure FailureOf(const LinkError& error, const std::string& port, const ComMapping& comDevices)
{
    SessionFailure failure;
    // The default kind is None, so the result converts to false.
    if (!error)
        return failure;
    failure.kind = KindOf(error, false);
    failure.error = error;
    failure.message = MessageOf(failure.kind, error, port, comDevices);
    failure.portsHint = failure.kind == FailureKind::Open && error.code == ENOENT;
    return failure;
}

SessionFailure FailureOf(const ReplyResult& reply, std::string_view what)
{
    SessionFailure failure;
    if (reply.complete())
        return failure;
    // The reply's own stop flag is passed on, so it counts as Stopped whatever its error code is.
    failure.kind = KindOf(reply.error, reply.stopped);
    failure.error = reply.error;
    failure.received = reply.received;
    failure.expected = reply.expected;
    if (failure.kind == FailureKind::Stopped || failure.kind == FailureKind::State)
        failure.message = MessageOf(failure.kind, reply.error, {}, ComMapping::System());
    else
        failure.message = ReplyFailureMessage(reply, what);
    return failure;
}

} // namespace camlink
