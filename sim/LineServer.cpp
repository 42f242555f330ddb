// SPDX-License-Identifier: MIT
#include "sim/LineServer.h"

#include "sim/Pty.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include <poll.h>
#include <unistd.h>

namespace sim {
namespace {

// poll() until `due` (none: no limit) with the deadline kept to the nanosecond.
int PollUntil(pollfd* fds, nfds_t count, std::optional<Clock::time_point> due)
{
    if (!due)
        return ppoll(fds, count, nullptr, nullptr);
    const auto left = std::max(Clock::duration::zero(), *due - Clock::now());
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
    const timespec timeout{static_cast<time_t>(seconds.count()),
                           static_cast<long>(std::chrono::nanoseconds(left - seconds).count())};
    return ppoll(fds, count, &timeout, nullptr);
}

} // namespace

LineServer::LineServer(const AdapterOptions& options, Record& record, int masterFd, int slaveFd, int wakeFd)
    : faults_(options), quirks_(options.quirks), record_(record), masterFd_(masterFd), slaveFd_(slaveFd),
      wakeFd_(wakeFd), frames_(options.seed, options.rows, faults_.renderedRows(options.rows)),
      commands_(faults_, frames_, record_),
      pacer_(options.paced, faults_.trickleInterval(), [this] { return LineSpeedOfMaster(masterFd_); })
{
    if (options.spotCircle)
        commands_.followCircle(*options.spotCircle, Clock::now());
}

LineServer::~LineServer()
{
    closeLine();
}

void LineServer::run()
{
    do {
        serveWhatIsDue();
        renderBand();
    } while (waitForEvents());
}

void LineServer::serveWhatIsDue()
{
    if (hangUpSince_) {
        if (hangUpDue(Clock::now()))
            dropLine();
        return;
    }
    for (;;) {
        if (keepingQuiet(Clock::now()))
            return;
        startNextReply();
        if (!reply_ || writeBlocked_)
            return;
        sendDue(Clock::now());
        if (reply_)
            return; // the rest goes out on later ticks
    }
}

// Sleeps until input, room to write, the next moment something is due, or stop(); false
// on stop(). Deadlines are kept to the microsecond: a line's last character ends when it
// ends, not at the next whole millisecond.
bool LineServer::waitForEvents()
{
    pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {masterFd_, POLLIN, 0}};
    const Clock::time_point now = Clock::now();
    std::optional<Clock::time_point> due;
    if (hangUpSince_)
        due = now + std::chrono::milliseconds(1);
    else if (reply_ && writeBlocked_)
        fds[1].events |= POLLOUT;
    else if (pausedUntil_)
        due = *pausedUntil_;
    else if (quietUntil_)
        due = *quietUntil_;
    else if (reply_)
        due = pacer_.nextDue(now, runLeft());
    if (renderWanted())
        due = now;
    const nfds_t count = lineOpen() ? 2 : 1;
    if (PollUntil(fds, count, due) < 0)
        return errno == EINTR;
    if (fds[0].revents != 0)
        return false;
    if (count == 2)
        handleLineEvents(fds[1].revents);
    return true;
}

void LineServer::handleLineEvents(short revents)
{
    if (revents & POLLIN)
        readInput();
    if ((revents & POLLOUT) && writeBlocked_) {
        // The reader fell behind: resume at line rate rather than in a burst.
        writeBlocked_ = false;
        pacer_.restart(Clock::now());
    }
    // Cannot happen while our own slave fd is open; if it does, the line is gone.
    if ((revents & (POLLHUP | POLLERR | POLLNVAL)) && !(revents & POLLIN))
        dropLine();
}

void LineServer::readInput()
{
    std::uint8_t buffer[4096];
    for (;;) {
        const ssize_t count = read(masterFd_, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return;
        record_.noteReceived(buffer, static_cast<std::size_t>(count));
        commands_.receive(buffer, static_cast<std::size_t>(count));
    }
}

bool LineServer::replyFrameUnfinished() const
{
    return reply_ && reply_->frame && !reply_->frame->done();
}

bool LineServer::renderWanted() const
{
    return replyFrameUnfinished() || (lineOpen() && frames_.aheadWanted());
}

// One band of rendering: the frame going out first, then the one the next grab sends.
void LineServer::renderBand()
{
    if (replyFrameUnfinished()) {
        frames_.renderBand(*reply_->frame);
        if (reply_->frame->done())
            record_.noteLastFrame(reply_->frame->picture());
    } else if (lineOpen()) {
        frames_.renderAheadBand();
    }
}

void LineServer::startNextReply()
{
    if (faults_.answersNothing() || !lineOpen() || hangUpSince_) {
        commands_.discardQueued();
        stray_.reset();
    }
    while (!reply_) {
        std::optional<Reply> reply;
        if (stray_)
            reply.swap(stray_);
        else
            reply = commands_.nextReply();
        if (!reply && faults_.chatters() && lineOpen() && !hangUpSince_)
            reply = commands_.chatter();
        if (!reply)
            return;
        beginReply(std::move(*reply));
    }
}

void LineServer::beginReply(Reply reply)
{
    reply_ = std::move(reply);
    heldAt_.reset();
    writeBlocked_ = false;
    pacer_.restart(Clock::now());
    if (reply_->length == 0)
        finishReply();
}

// Writes what the pacing allows now.
void LineServer::sendDue(Clock::time_point now)
{
    if (bytesBeforeHangUp() == 0) {
        beginHangUp();
        return;
    }
    if (pausing(now) || holdsHere(now))
        return;
    const std::size_t allowed = std::min({reply_->ready() - reply_->offset, bytesBeforeHangUp(), bytesBeforePause(),
                                          bytesBeforeHold(), pacer_.allowance(now, runLeft())});
    if (allowed == 0)
        return; // the pacing or the render is not there yet
    const ssize_t written = write(masterFd_, reply_->data() + reply_->offset, allowed);
    if (written < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            writeBlocked_ = true;
        else if (errno != EINTR)
            dropLine();
        return;
    }
    noteWritten(static_cast<std::size_t>(written));
    writeBlocked_ = static_cast<std::size_t>(written) < allowed;
    if (reply_->offset == reply_->length)
        finishReply();
    if (bytesBeforeHangUp() == 0)
        beginHangUp();
}

// The bytes that go out from here without a pause, a hold or the end of the reply.
std::size_t LineServer::runLeft() const
{
    return std::min({reply_->length - reply_->offset, bytesBeforeHangUp(), bytesBeforePause(), bytesBeforeHold()});
}

std::size_t LineServer::bytesBeforePause() const
{
    const std::optional<std::size_t> at = faults_.pauseOffset();
    if (!at || !reply_->frame || reply_->paused || reply_->offset > *at)
        return reply_->length;
    return *at - reply_->offset;
}

// A frame that has sent its bytes up to the pause holds the rest for the pause's length,
// then goes on at the line's rate.
bool LineServer::pausing(Clock::time_point now)
{
    if (pausedUntil_) {
        if (now < *pausedUntil_)
            return true;
        pausedUntil_.reset();
        pacer_.restart(now);
        return false;
    }
    if (bytesBeforePause() != 0 || reply_->offset == reply_->length)
        return false;
    reply_->paused = true;
    pausedUntil_ = now + faults_.pauseLength();
    return true;
}

void LineServer::noteWritten(std::size_t count)
{
    const Clock::time_point now = Clock::now();
    if (reply_->offset == 0)
        reply_->first = now;
    reply_->last = now;
    reply_->offset += count;
    totalSent_ += count;
    pacer_.spend(count);
}

void LineServer::finishReply()
{
    if (replyFrameUnfinished()) { // cut short by a fault or a hang-up: the record still shows all of it
        frames_.renderAll(*reply_->frame);
        record_.noteLastFrame(reply_->frame->picture());
    }
    if (reply_->offset == 0)
        reply_->first = reply_->last = Clock::now();
    if (!reply_->unasked)
        record_.noteReply({reply_->command, reply_->offset, reply_->first, reply_->last});
    const Reply finished = std::move(*reply_);
    reply_.reset();
    pausedUntil_.reset();
    if (lineOpen() && !hangUpSince_)
        quirksAfter(finished);
}

// Nothing goes out until a hold or a gap has passed; then the reply resumes at the line's
// rate, its next byte at once.
bool LineServer::keepingQuiet(Clock::time_point now)
{
    if (!quietUntil_)
        return false;
    if (now < *quietUntil_)
        return true;
    quietUntil_.reset();
    pacer_.restart(now);
    return false;
}

bool LineServer::holdsHere(Clock::time_point now)
{
    const std::size_t offset = reply_->offset;
    if (heldAt_ == offset || offset == reply_->length)
        return false;
    const auto hold = quirks_.holdBefore(*reply_, offset);
    if (hold.count() <= 0)
        return false;
    heldAt_ = offset;
    quietUntil_ = now + hold;
    return true;
}

std::size_t LineServer::bytesBeforeHold() const
{
    return quirks_.nextHold(*reply_, reply_->offset, heldAt_ == reply_->offset) - reply_->offset;
}

// After a frame: the gap after its last row, or the stray's delay and then the stray.
void LineServer::quirksAfter(const Reply& finished)
{
    if (finished.command == kGrab && !finished.unasked) {
        ++framesSent_;
        stray_ = quirks_.strayAfter(framesSent_);
    }
    const auto quiet = quirks_.quietAfter(finished, framesSent_);
    if (quiet.count() > 0)
        quietUntil_ = Clock::now() + quiet;
}

// The hang-up fault: answers stop now, the line goes once the program has read what it
// was sent.
void LineServer::beginHangUp()
{
    if (reply_)
        finishReply();
    hangUpSince_ = Clock::now();
}

bool LineServer::hangUpDue(Clock::time_point now) const
{
    return Faults::hangUpDue(now - *hangUpSince_, [this] { return PendingInput(slaveFd_); });
}

// The line goes away for good; the program sees a hang-up on its end.
void LineServer::dropLine()
{
    if (reply_)
        finishReply();
    commands_.discardQueued();
    hangUpSince_.reset();
    closeLine();
}

void LineServer::closeLine()
{
    CloseFd(masterFd_);
    CloseFd(slaveFd_);
}

} // namespace sim
