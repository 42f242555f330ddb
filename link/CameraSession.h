// SPDX-License-Identifier: MIT
#pragma once

// The camera adapter behind one serial link, as the command-line client, the Python
// module and the C library speak to it: the adapter's exchanges (link/Exchanges.h) plus
// what a session must remember between them.
//
//   CameraSession camera;
//   if (LinkError error = camera.open("/dev/ttyUSB0", {.speed = 115200})) ...
//   ReplyResult frame = camera.grab();          // 15,360 bytes, or an error
//   SpotResult spot = camera.spot();
//   LinkError sent = camera.upload({128, 14, 6, 0, 1, 0, 1, 7});
//
// What it remembers: whether the adapter may still be sending (an exchange stopped or
// failed part way, a frame asked for and left unread), in which case the line is settled
// before the next command; the frame on its way in a series; and the reply's time-outs.
//
// A series sends the next grab the moment a frame is complete, so that it runs at the
// line's rate:
//
//   FrameSeries series(camera);
//   LinkError error = series.request();
//   for (;;) {
//       ReplyResult frame = series.receive();   // the frame on its way
//       if (!frame.complete()) ...
//       // with its own spot: series.spotOfFrame() here, before the next request
//       if (another) series.request();          // before the frame is handled
//       ... handle frame.bytes                  // a command here keeps the frame on its way
//   }                                           // for the next receive (FrameSeries)
//
// The spot over time, reading after reading at the line's rate: link/SpotStream.h.
//
// Threads: one thread at a time, except close() and abandonFrame(), which any thread may
// call at any time (a wait in progress then ends at once).
//
// Opening is fast on a quiet line: what waited is thrown away, and the line need only
// stay quiet for a few characters plus the driver's hand-over (ShortQuietMs) before the
// first command. A line still sending then is settled fully, as is one for which an
// earlier session left a note that it gave a reply up part way (link/UnsettledNotes.h).
// What a short quiet cannot tell, a reply of an earlier program that paused and goes on
// later, the first reply checks: bytes that continue it within the look past it (a
// frame's as long as its own pauses say, ReceiveLoneFrame), or, when its first byte came
// late (the pause may have ended only then), any bytes within the full settling quiet,
// make it an error (EPROTO, step Read, the bytes counted), never a frame; the line is
// then settled, and the next command goes out on a quiet line. The error is reported,
// not retried: a retry would take another frame from the adapter than the one asked for.
// An upload as the first command settles fully first, since it has no reply to check.

#include "adapter/Protocol.h"
#include "link/ExchangeMessages.h"
#include "link/Exchanges.h"
#include "link/LineSettings.h"
#include "link/Link.h"
#include "link/SessionFailure.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace camlink {

using RegisterBytes = std::array<std::uint8_t, adapter::kRegisterCount>;

class FrameSeries;

class CameraSession {
public:
    // Opens `port` (a device, or COM1..COM4 by `comDevices`, SerialLink::open)
    // exclusively with its line, fast when the line is quiet (see the top): whatever an
    // earlier program left on the line is thrown away.
    LinkError open(const std::string& port, const LineSettings& line, const WaitControl& wait = {},
                   const ComMapping& comDevices = ComMapping::System());
    // Any thread; see the top. A reply given up part way leaves a note for the next opener.
    void close();
    ~CameraSession();
    CameraSession() = default;
    CameraSession(const CameraSession&) = delete;
    CameraSession& operator=(const CameraSession&) = delete;
    // Ends the wait in progress at once, to ask its WaitControl (SerialLink::wake).
    void wake() { link_.wake(); }
    bool isOpen() const { return link_.isOpen(); }
    // The device the port stands for, once open.
    std::string device() const { return link_.device(); }
    const LineSettings& line() const { return line_; }

    // How long the first byte of a reply, and each later one, may take: 1000 ms unless
    // set. Longer time-outs make the settling quiet longer too, since a reply may pause
    // that long and still count. `ms` must be positive.
    void setReplyTimeoutMs(std::int64_t ms);
    std::int64_t replyTimeoutMs() const { return reply_.totalMs; }

    // The grab command and exactly one frame; `blocks`, if given, sees its bytes as they
    // come (FrameBlocks), before the frame is known to be exact.
    ReplyResult grab(const WaitControl& wait = {}, const FrameBlocks& blocks = {});
    // The spot command and its four bytes.
    SpotResult spot(const WaitControl& wait = {});
    // The same, looking for bytes past the reply as `trailing` says (a stream glances).
    SpotResult spot(const WaitControl& wait, Trailing trailing);
    // `count` spot exchanges at once (ReadSpots): a stream's readings at the line's rate.
    SpotBatch spots(std::size_t count, const WaitControl& wait, Trailing trailing);
    // The register command and the eight register bytes. Not stopped part way: an
    // adapter given fewer than eight would take the next command's bytes for the rest.
    LinkError upload(const RegisterBytes& registers);

    // The grab command alone. A command while a frame of a FrameSeries is on its way
    // first receives that frame for the series (see FrameSeries); one while a frame
    // asked for here is on its way first settles the line: that frame is lost.
    LinkError requestFrame(const WaitControl& wait = {});
    // The frame on its way; `trailing` as SeriesTrailing says, `blocks` as for grab().
    ReplyResult receiveFrame(const WaitControl& wait = {}, Trailing trailing = Trailing::Window,
                             const FrameBlocks& blocks = {});
    // Frame `index` of a series, with the look after it that `look` says (SeriesLook).
    ReplyResult receiveSeriesFrame(const WaitControl& wait, std::size_t index, SeriesLook& look,
                                   const FrameBlocks& blocks = {});
    bool frameOnItsWay() const { return frameOnItsWay_; }
    // The frame on its way will not be read: the line is settled before the next command.
    // Touches nothing but flags, so any thread may call it.
    void abandonFrame();

    // Settles the line now if an exchange left it unsettled; what every command does
    // first. A stopped wait leaves it unsettled.
    LinkError settleIfNeeded(const WaitControl& wait = {});

    // Each failure of a call, sorted (link/SessionFailure.h): an open's names this port.
    SessionFailure failureOf(const LinkError& error) const { return FailureOf(error, port_, comDevices_); }
    // "COM1 (/dev/ttyUSB0)" or the device as given to open().
    std::string label() const { return PortLabel(port_, comDevices_); }
    // A reply of this session's, named by its length: the frame, the spot reply, a batch.
    SessionFailure failureOf(const ReplyResult& reply) const;

private:
    friend class FrameSeries;
    // What every command does first: the frame a series has on its way is received and
    // kept for that series.
    void keepSeriesFrame(const WaitControl& wait);
    LinkError sendGrab(const WaitControl& wait);
    void noteOutcome(const ReplyResult& reply);
    // Settles fully unless the line stayed quiet for ShortQuietMs; then the first reply
    // is checked (checkFirstReply).
    LinkError settleAtOpen(const WaitControl& wait);
    void checkFirstReply(ReplyResult& reply, const WaitControl& wait);
    void leaveNoteIfUnsettled();

    SerialLink link_;
    std::string port_; // as given to open()
    ComMapping comDevices_ = ComMapping::System();
    LineSettings line_;
    ReadTimeouts reply_ = kAdapterTimeouts;
    std::atomic<bool> unsettled_{false};
    std::atomic<bool> frameOnItsWay_{false};
    FrameSeries* frameOwner_ = nullptr; // the series whose frame is on its way, if any
    // Opened fast: the first reply has yet to show it is not the rest of an earlier one.
    bool firstReplyUnchecked_ = false;
    std::chrono::steady_clock::time_point commandSentAt_{}, firstByteAt_{};
};

// Frame after frame at the line's rate, each looked past before the next grab goes out
// (SeriesLook): how long follows from how many came and from the adapter's pauses in
// this series. A frame followed by bytes ends the series with the error; a new series
// starts afresh, with the full look on its first frame.
//
// The series owns its frame on its way. Any other command on the session while it comes
// (a spot, a grab, an upload, a spot batch, another series' request) first receives that
// frame and keeps it, failure and all, for this series' next receive(); then it does
// its own exchange. So a frame on its way is never lost: a spot asked for then answers
// for that frame (the adapter's last), and a grab returns a frame of its own, sent for
// after it. A series that asks each frame's spot (FrameSpots::Each) has a kept frame's
// spot asked right after it, so that spotOfFrame() still answers for that frame.
// Several series may take turns on one session; each gets its own frames.
enum class FrameSpots { None, Each };
class FrameSeries {
public:
    explicit FrameSeries(CameraSession& camera, FrameSpots spots = FrameSpots::None) : camera_(camera), spots_(spots) {}
    // Ends the series (end()).
    ~FrameSeries();
    FrameSeries(const FrameSeries&) = delete;
    FrameSeries& operator=(const FrameSeries&) = delete;
    // Asks for the next frame. One frame is asked for at a time: while one is on its way
    // or kept, another request asks for nothing more.
    LinkError request(const WaitControl& wait = {});
    // The frame asked for: the one kept for it, or the one on its way; `blocks` as for
    // CameraSession::grab() (a kept frame is handed over as one block). Without a request
    // before it: step Read, EINVAL ("no frame was requested").
    ReplyResult receive(const WaitControl& wait = {}, const FrameBlocks& blocks = {});
    // A frame asked for and not yet received, on its way or kept.
    bool pending() const;
    // Frames that came whole.
    std::size_t received() const { return received_; }
    // When the frame last handed out had come whole.
    std::chrono::steady_clock::time_point arrived() const { return arrived_; }
    // The spot of the frame just received: asked for before the next request, so that it
    // belongs to that frame and to no other. One short exchange per frame; none for a
    // kept frame whose spot was kept with it.
    SpotResult spotOfFrame(const WaitControl& wait = {});
    // The failure of that spot, named as the frame's.
    static SessionFailure failureOf(const SpotResult& frameSpot);
    // The series stops: a frame kept is dropped, one on its way is left to the line,
    // which is settled before the next command. A request after it starts afresh.
    void end();

private:
    friend class CameraSession;
    // The session's call: receive this series' frame on its way and keep it.
    void keep(const WaitControl& wait);
    ReplyResult take(ReplyResult frame, std::chrono::steady_clock::time_point arrived);

    CameraSession& camera_;
    FrameSpots spots_;
    std::size_t received_ = 0;
    SeriesLook look_;
    std::optional<ReplyResult> keptFrame_;
    std::optional<SpotResult> keptSpot_, frameSpot_;
    std::chrono::steady_clock::time_point keptAt_{}, arrived_{};
};

} // namespace camlink
