// SPDX-License-Identifier: MIT
#include "link/CameraSession.h"

#include <cerrno>

namespace {

bool AskedToStop(const WaitControl& wait)
{
    return wait.shouldStop && wait.shouldStop();
}

} // namespace

LinkError CameraSession::open(const std::string& port, const LineSettings& line, const WaitControl& wait)
{
    line_ = line;
    unsettled_ = false;
    frameOnItsWay_ = false;
    if (const LinkError error = link_.open(port, line))
        return error;
    if (const LinkError error = link_.discardInput())
        return error;
    // Whatever an earlier program left coming is taken off before the first command.
    unsettled_ = true;
    const LinkError error = settleIfNeeded(wait);
    // A stopped settling is no failure; the caller asked for the stop.
    return error.code == EINTR ? LinkError{} : error;
}

void CameraSession::setReplyTimeoutMs(std::int64_t ms)
{
    if (ms > 0)
        reply_.totalMs = ms;
}

LinkError CameraSession::settleIfNeeded(const WaitControl& wait)
{
    if (frameOnItsWay_.exchange(false))
        unsettled_ = true;
    if (!unsettled_)
        return {};
    const std::int64_t quietMs = SettleQuietMs(reply_);
    if (const LinkError error = SettleLine(link_, SettleBoundMs(line_, quietMs), wait, nullptr, quietMs))
        return error;
    if (AskedToStop(wait))
        return MakeLinkError(LinkStep::Discard, EINTR);
    unsettled_ = false;
    return {};
}

void CameraSession::noteOutcome(const ReplyResult& reply)
{
    // Bytes that ran past a reply were taken off until the line fell quiet (EPROTO); any
    // other reply cut short may still be coming.
    if (reply.stopped || (reply.error && reply.error.code != EPROTO))
        unsettled_ = true;
}

LinkError CameraSession::requestFrame(const WaitControl& wait)
{
    if (const LinkError error = settleIfNeeded(wait))
        return error;
    const LinkError error = RequestFrame(link_, wait, reply_);
    if (error)
        unsettled_ = true;
    else
        frameOnItsWay_ = true;
    return error;
}

ReplyResult CameraSession::receiveFrame(const WaitControl& wait, Trailing trailing)
{
    if (!frameOnItsWay_.exchange(false))
        return UnsentReply(MakeLinkError(LinkStep::Read, EINVAL), adapter::kFrameBytes);
    ReplyResult frame = ReceiveFrame(link_, wait, trailing);
    noteOutcome(frame);
    return frame;
}

ReplyResult CameraSession::receiveSeriesFrame(const WaitControl& wait, std::size_t index, SeriesLook& look)
{
    if (!frameOnItsWay_.exchange(false))
        return UnsentReply(MakeLinkError(LinkStep::Read, EINVAL), adapter::kFrameBytes);
    ReplyResult frame = ReceiveSeriesFrame(link_, index, look, wait);
    noteOutcome(frame);
    return frame;
}

void CameraSession::abandonFrame()
{
    if (frameOnItsWay_.exchange(false))
        unsettled_ = true;
}

ReplyResult CameraSession::grab(const WaitControl& wait)
{
    if (const LinkError error = requestFrame(wait))
        return UnsentReply(error, adapter::kFrameBytes);
    return receiveFrame(wait);
}

SpotResult CameraSession::spot(const WaitControl& wait)
{
    if (const LinkError error = settleIfNeeded(wait)) {
        SpotResult result;
        result.reply = UnsentReply(error, adapter::kSpotReplyBytes);
        return result;
    }
    SpotResult result = ReadSpot(link_, wait, reply_);
    noteOutcome(result.reply);
    return result;
}

LinkError CameraSession::upload(const RegisterBytes& registers)
{
    if (const LinkError error = settleIfNeeded())
        return error;
    const LinkError error = UploadRegisters(link_, registers);
    if (error)
        unsettled_ = true;
    return error;
}

ReplyResult FrameSeries::receive(const WaitControl& wait)
{
    ReplyResult frame = camera_.receiveSeriesFrame(wait, received_, look_);
    if (frame.complete())
        ++received_;
    return frame;
}
