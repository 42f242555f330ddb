// SPDX-License-Identifier: MIT
#pragma once

// The simulated adapter's side of the line, run on its own thread: reads commands as
// they arrive and sends their answers, one at a time, in order. Owns the pty's fds.

#include "sim/Commands.h"
#include "sim/Faults.h"
#include "sim/Pacing.h"
#include "sim/Prerender.h"
#include "sim/Quirks.h"
#include "sim/Record.h"
#include "sim/SimAdapter.h"

#include <optional>

namespace sim {

class LineServer {
public:
    // Serves `masterFd`, holding `slaveFd` open, until `wakeFd` becomes readable.
    LineServer(const AdapterOptions& options, Record& record, int masterFd, int slaveFd, int wakeFd);
    ~LineServer();
    LineServer(const LineServer&) = delete;
    LineServer& operator=(const LineServer&) = delete;

    void run();

private:
    bool lineOpen() const { return masterFd_ != -1; }

    void serveWhatIsDue();
    bool waitForEvents();
    void handleLineEvents(short revents);
    void readInput();

    bool replyFrameUnfinished() const;
    bool renderWanted() const;
    void renderBand();

    void startNextReply();
    void beginReply(Reply reply);
    void sendDue(Clock::time_point now);
    void noteWritten(std::size_t count);
    // The pause fault: how many bytes may go out before the pause, and whether it holds now.
    std::size_t bytesBeforePause() const;
    std::size_t runLeft() const;
    bool pausing(Clock::time_point now);
    void finishReply();
    // The timing quirks: whether the line must stay quiet now, and how many bytes may go
    // before the reply's next hold.
    bool keepingQuiet(Clock::time_point now);
    bool holdsHere(Clock::time_point now);
    std::size_t bytesBeforeHold() const;
    void quirksAfter(const Reply& finished);

    std::size_t bytesBeforeHangUp() const { return faults_.bytesBeforeHangUp(totalSent_); }
    void beginHangUp();
    bool hangUpDue(Clock::time_point now) const;
    void dropLine();
    void closeLine();

    const Faults faults_;
    const QuirkTiming quirks_;
    Record& record_;
    int masterFd_;
    int slaveFd_;
    const int wakeFd_;
    Prerender frames_;
    Commands commands_;
    Pacer pacer_;
    std::optional<Reply> reply_;
    std::optional<Clock::time_point> hangUpSince_;
    std::optional<Clock::time_point> pausedUntil_;
    std::optional<Clock::time_point> quietUntil_;
    std::optional<std::size_t> heldAt_; // the offset of the reply going out the last hold was at
    std::optional<Reply> stray_;        // goes out before the next answer
    std::size_t framesSent_ = 0;
    bool writeBlocked_ = false;
    std::size_t totalSent_ = 0;
};

} // namespace sim
