// SPDX-License-Identifier: MIT
#include "link/CameraSession.h"

#include "link/UnsettledNotes.h"

#include <cerrno>
#include <utility>

namespace camlink {

namespace {

bool AskedToStop(const WaitControl& wait)
{
    return wait.shouldStop && wait.shouldStop();
}

} // namespace

LinkError CameraSession::open(const std::string& port, const LineSettings& line, const WaitControl& wait,
                              const ComMapping& comDevices)
{
    port_ = port;
    comDevices_ = comDevices;
    frameOwner_ = nullptr;
    line_ = line;
    unsettled_ = false;
    frameOnItsWay_ = false;
    firstReplyUnchecked_ = false;
    if (const LinkError error = link_.open(port, line, comDevices))
        return error;
    if (const LinkError error = link_.discardInput())
        return error;
    const LinkError error = settleAtOpen(wait);
    // A stopped settling is no failure; the caller asked for the stop.
    return error.code == EINTR ? LinkError{} : error;
}

LinkError CameraSession::settleAtOpen(const WaitControl& wait)
{
    // Whatever an earlier program left coming is taken off before the first command.
    unsettled_ = true;
    if (TakeUnsettledNote(link_.device()))
        return settleIfNeeded(wait);
    std::size_t drained = 0;
    const std::int64_t quietMs = ShortQuietMs(line_, link_.handOverMs());
    if (const LinkError error = SettleLine(link_, SettleBoundMs(line_, quietMs), wait, &drained, quietMs))
        return error;
    if (AskedToStop(wait))
        return MakeLinkError(LinkStep::Discard, EINTR);
    if (drained > 0)
        return settleIfNeeded(wait);
    unsettled_ = false;
    firstReplyUnchecked_ = true;
    return {};
}

void CameraSession::checkFirstReply(ReplyResult& reply, const WaitControl& wait)
{
    if (!std::exchange(firstReplyUnchecked_, false) || !reply.complete())
        return;
    // What a loaded machine or an adapter's own start may add to a prompt first byte.
    constexpr std::int64_t kPromptMarginMs = 50;
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(firstByteAt_ - commandSentAt_).count();
    const std::int64_t prompt = TrailingWindowMs(line_, link_.handOverMs()) + kPromptMarginMs;
    if (took <= prompt)
        return;
    // Late: its head may be the rest of an earlier reply whose pause ended after the
    // command, and the reply's own tail may pause as long. Whatever continues it within
    // the time a reply may pause shows it.
    bool stopped = false;
    const LinkError more = CheckReplyEnded(link_, SettleQuietMs(reply_), wait, stopped);
    if (more || stopped) {
        reply.error = more;
        reply.stopped = stopped && !more;
        reply.bytes.clear();
    }
}

void CameraSession::leaveNoteIfUnsettled()
{
    if (!link_.isOpen() || !(unsettled_ || frameOnItsWay_))
        return;
    // The rest of the longest reply, after a pause as long as a reply may make.
    LeaveUnsettledNote(link_.device(), SettleBoundMs(line_, 2 * SettleQuietMs(reply_)));
}

void CameraSession::close()
{
    leaveNoteIfUnsettled();
    link_.close();
}

CameraSession::~CameraSession()
{
    leaveNoteIfUnsettled();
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

SessionFailure CameraSession::failureOf(const ReplyResult& reply) const
{
    if (reply.expected == adapter::kFrameBytes)
        return FailureOf(reply, "the frame");
    return FailureOf(reply, reply.expected == adapter::kSpotReplyBytes ? "the spot reply" : "the spot replies");
}

void CameraSession::noteOutcome(const ReplyResult& reply)
{
    // Bytes that ran past a reply were taken off until the line fell quiet (EPROTO); any
    // other reply cut short may still be coming.
    if (reply.stopped || (reply.error && reply.error.code != EPROTO))
        unsettled_ = true;
}

void CameraSession::keepSeriesFrame(const WaitControl& wait)
{
    if (frameOwner_ != nullptr && frameOnItsWay_)
        std::exchange(frameOwner_, nullptr)->keep(wait);
    frameOwner_ = nullptr;
}

LinkError CameraSession::requestFrame(const WaitControl& wait)
{
    keepSeriesFrame(wait);
    return sendGrab(wait);
}

LinkError CameraSession::sendGrab(const WaitControl& wait)
{
    if (const LinkError error = settleIfNeeded(wait))
        return error;
    const LinkError error = RequestFrame(link_, wait, reply_);
    commandSentAt_ = std::chrono::steady_clock::now();
    if (error)
        unsettled_ = true;
    else
        frameOnItsWay_ = true;
    return error;
}

ReplyResult CameraSession::receiveFrame(const WaitControl& wait, Trailing trailing, const FrameBlocks& blocks)
{
    if (!frameOnItsWay_.exchange(false))
        return UnsentReply(MakeLinkError(LinkStep::Read, EINVAL), adapter::kFrameBytes);
    // A lone frame is looked past as long as its own gaps say; a glance needs none.
    const auto firstByteAt = firstReplyUnchecked_ ? &firstByteAt_ : nullptr;
    ReplyResult frame = trailing == Trailing::Window
                            ? ReceiveLoneFrame(link_, wait, blocks, firstByteAt)
                            : ReceiveExactly(link_, adapter::kFrameBytes, wait, trailing, firstByteAt, blocks);
    checkFirstReply(frame, wait);
    noteOutcome(frame);
    return frame;
}

ReplyResult CameraSession::receiveSeriesFrame(const WaitControl& wait, std::size_t index, SeriesLook& look,
                                              const FrameBlocks& blocks)
{
    if (!frameOnItsWay_.exchange(false))
        return UnsentReply(MakeLinkError(LinkStep::Read, EINVAL), adapter::kFrameBytes);
    ReplyResult frame = ReceiveSeriesFrame(link_, index, look, wait, blocks);
    noteOutcome(frame);
    return frame;
}

void CameraSession::abandonFrame()
{
    if (frameOnItsWay_.exchange(false))
        unsettled_ = true;
}

ReplyResult CameraSession::grab(const WaitControl& wait, const FrameBlocks& blocks)
{
    if (const LinkError error = requestFrame(wait))
        return UnsentReply(error, adapter::kFrameBytes);
    return receiveFrame(wait, Trailing::Window, blocks);
}

SpotResult CameraSession::spot(const WaitControl& wait)
{
    return spot(wait, Trailing::Window);
}

SpotResult CameraSession::spot(const WaitControl& wait, Trailing trailing)
{
    keepSeriesFrame(wait);
    if (const LinkError error = settleIfNeeded(wait)) {
        SpotResult result;
        result.reply = UnsentReply(error, adapter::kSpotReplyBytes);
        return result;
    }
    commandSentAt_ = std::chrono::steady_clock::now();
    SpotResult result = ReadSpot(link_, wait, reply_, trailing);
    // Four bytes: their last came about when their first did.
    firstByteAt_ = std::chrono::steady_clock::now();
    checkFirstReply(result.reply, wait);
    noteOutcome(result.reply);
    return result;
}

SpotBatch CameraSession::spots(std::size_t count, const WaitControl& wait, Trailing trailing)
{
    keepSeriesFrame(wait);
    if (const LinkError error = settleIfNeeded(wait)) {
        SpotBatch batch;
        batch.reply = UnsentReply(error, count * adapter::kSpotReplyBytes);
        return batch;
    }
    // A batch that came whole within the prompt bound had its first byte within it too.
    commandSentAt_ = std::chrono::steady_clock::now();
    SpotBatch batch = ReadSpots(link_, count, wait, reply_, trailing);
    firstByteAt_ = std::chrono::steady_clock::now();
    checkFirstReply(batch.reply, wait);
    if (!batch.complete()) {
        batch.values.clear();
        batch.completed.clear();
    }
    noteOutcome(batch.reply);
    return batch;
}

LinkError CameraSession::upload(const RegisterBytes& registers)
{
    keepSeriesFrame({});
    // No reply to check: the line is settled fully before it, as before any first command
    // once.
    if (std::exchange(firstReplyUnchecked_, false))
        unsettled_ = true;
    if (const LinkError error = settleIfNeeded())
        return error;
    const LinkError error = UploadRegisters(link_, registers);
    if (error)
        unsettled_ = true;
    return error;
}

} // namespace camlink
