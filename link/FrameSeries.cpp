// SPDX-License-Identifier: MIT
// The series' side of CameraSession (CameraSession.h): its frame on its way, kept when
// another command comes first.
#include "link/CameraSession.h"

#include <cerrno>
#include <utility>

namespace camlink {

FrameSeries::~FrameSeries()
{
    end();
}

bool FrameSeries::pending() const
{
    return keptFrame_.has_value() || (camera_.frameOwner_ == this && camera_.frameOnItsWay());
}

LinkError FrameSeries::request(const WaitControl& wait)
{
    if (pending())
        return {};
    camera_.keepSeriesFrame(wait);
    const LinkError error = camera_.sendGrab(wait);
    if (!error)
        camera_.frameOwner_ = this;
    return error;
}

void FrameSeries::keep(const WaitControl& wait)
{
    keptFrame_ = camera_.receiveSeriesFrame(wait, received_, look_);
    keptAt_ = std::chrono::steady_clock::now();
    keptSpot_.reset();
    // The adapter's last frame is this one until the next grab: its spot is asked now.
    if (spots_ == FrameSpots::Each && keptFrame_->complete())
        keptSpot_ = camera_.spot(wait, Trailing::Glance);
}

ReplyResult FrameSeries::take(ReplyResult frame, std::chrono::steady_clock::time_point arrived)
{
    if (frame.complete()) {
        ++received_;
        arrived_ = arrived;
    }
    return frame;
}

ReplyResult FrameSeries::receive(const WaitControl& wait, const FrameBlocks& blocks)
{
    frameSpot_.reset();
    if (keptFrame_) {
        ReplyResult frame = *std::exchange(keptFrame_, std::nullopt);
        frameSpot_ = std::exchange(keptSpot_, std::nullopt);
        if (blocks && frame.complete())
            blocks(frame.bytes, 0);
        return take(std::move(frame), keptAt_);
    }
    if (camera_.frameOwner_ != this || !camera_.frameOnItsWay())
        return UnsentReply(MakeLinkError(LinkStep::Read, EINVAL), adapter::kFrameBytes);
    camera_.frameOwner_ = nullptr;
    ReplyResult frame = camera_.receiveSeriesFrame(wait, received_, look_, blocks);
    return take(std::move(frame), std::chrono::steady_clock::now());
}

SpotResult FrameSeries::spotOfFrame(const WaitControl& wait)
{
    if (frameSpot_)
        return *std::exchange(frameSpot_, std::nullopt);
    // The frame's own trailing check already looked at the line; the spot glances.
    return camera_.spot(wait, Trailing::Glance);
}

SessionFailure FrameSeries::failureOf(const SpotResult& frameSpot)
{
    return FailureOf(frameSpot.reply, "the frame's spot reply");
}

void FrameSeries::end()
{
    keptFrame_.reset();
    keptSpot_.reset();
    frameSpot_.reset();
    if (camera_.frameOwner_ == this) {
        camera_.frameOwner_ = nullptr;
        camera_.abandonFrame();
    }
}

} // namespace camlink
