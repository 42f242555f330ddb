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
//       ... handle frame.bytes
//   }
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
// later, the first reply checks: bytes that continue it within the trailing window, or,
// when its first byte came late (the pause may have ended only then), any bytes within
// the full settling quiet, make it an error (EPROTO, step Read, the bytes
// counted), never a frame; the line is then settled, and the next command goes out on a
// quiet line. The error is reported, not retried: a retry would take another frame from
// the adapter than the one asked for. An upload as the first command settles fully first,
// since it has no reply to check.

#include "adapter/Protocol.h"
#include "link/Exchanges.h"
#include "link/LineSettings.h"
#include "link/Link.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

using RegisterBytes = std::array<std::uint8_t, adapter::kRegisterCount>;

class CameraSession {
public:
    // Opens `port` (a device, or COM1..COM4) exclusively with its line, fast when the
    // line is quiet (see the top): whatever an earlier program left on the line is thrown
    // away.
    LinkError open(const std::string& port, const LineSettings& line, const WaitControl& wait = {});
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

    // The grab command alone (FrameSeries uses these halves). A command while a frame is
    // on its way first settles the line: that frame is lost.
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

private:
    void noteOutcome(const ReplyResult& reply);
    // Settles fully unless the line stayed quiet for ShortQuietMs; then the first reply
    // is checked (checkFirstReply).
    LinkError settleAtOpen(const WaitControl& wait);
    void checkFirstReply(ReplyResult& reply, const WaitControl& wait);
    void leaveNoteIfUnsettled();

    SerialLink link_;
    LineSettings line_;
    ReadTimeouts reply_ = kAdapterTimeouts;
    std::atomic<bool> unsettled_{false};
    std::atomic<bool> frameOnItsWay_{false};
    // Opened fast: the first reply has yet to show it is not the rest of an earlier one.
    bool firstReplyUnchecked_ = false;
    std::chrono::steady_clock::time_point commandSentAt_{}, firstByteAt_{};
};

// Frame after frame at the line's rate, each looked past before the next grab goes out
// (SeriesLook): how long follows from how many came and from the adapter's pauses in
// this series. A frame followed by bytes ends the series with the error; a new series
// starts afresh, with the full look on its first frame.
class FrameSeries {
public:
    explicit FrameSeries(CameraSession& camera) : camera_(camera) {}
    // Asks for the next frame.
    LinkError request(const WaitControl& wait = {}) { return camera_.requestFrame(wait); }
    // The frame on its way; `blocks` as for CameraSession::grab().
    ReplyResult receive(const WaitControl& wait = {}, const FrameBlocks& blocks = {});
    // Frames that came whole.
    std::size_t received() const { return received_; }
    // The spot of the frame just received: asked for before the next request, so that it
    // belongs to that frame and to no other. One short exchange per frame.
    SpotResult spotOfFrame(const WaitControl& wait = {});

private:
    CameraSession& camera_;
    std::size_t received_ = 0;
    SeriesLook look_;
};
