// SPDX-License-Identifier: MIT
#pragma once

// The adapter's exchanges over a serial link, for scripts and tools (the command-line
// client, the Python module): each command byte is its own write, as the window sends
// it, and a reply must come under the window's time-outs: its first byte within
// 1000 ms of the command, each later one within 1000 ms of the one before.
//
// These are stricter than the window: a frame is exactly kFrameBytes bytes or an error,
// and a line is settled before its first command (SettleLine), so that a frame is never
// spliced from the rest of an earlier one. The protocol has no framing, so the line
// itself is watched: bytes that keep coming after a whole reply, or that wait before a
// command, belong to no reply. Either is an error (EPROTO, LinkError::unasked counts the
// bytes), after which the line is settled; such a reply is never handed out. The window
// only throws away what waits when it connects, and otherwise keeps the line as it is.
//
//   SerialLink link;
//   if (LinkError error = OpenForExchanges(link, "COM1", line)) ...
//   ReplyResult frame = GrabFrame(link);           // frame.bytes: 15,360 bytes, or an error
//   SpotResult spot = ReadSpot(link);              // spot.values.brightness ...
//   LinkError sent = UploadRegisters(link, {128, 14, 6, 0, 1, 0, 1, 7});
//
// A series sends the next grab the moment a frame is complete: RequestFrame, then in a
// loop ReceiveFrame and, while more are wanted, RequestFrame again before handling the
// frame. After an exchange that was stopped or failed part way, the adapter may still be
// sending: call SettleLine before the next command.

#include "adapter/Protocol.h"
#include "link/Link.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace camlink {

// A reply of a known length.
struct ReplyResult {
    std::vector<std::uint8_t> bytes; // the whole reply; empty unless it is complete
    std::size_t received = 0;        // how many of its bytes came
    std::size_t expected = 0;        // how many it has
    // Step Read: ETIMEDOUT when 1000 ms passed without a byte before the reply was whole
    // (`received` says how far it came); otherwise the link's error (the line went away).
    // Step Write: the command did not go out.
    LinkError error;
    bool stopped = false;                         // WaitControl::shouldStop ended it
    std::int64_t timeoutMs = kReadTotalTimeoutMs; // how long it waited for a byte
    // Measured by ReceiveSeriesFrame and ReceiveLoneFrame only, in microseconds, after
    // the reply's first byte: the longest the line stayed quiet between two of its bytes
    // as far as seen (a read's wait less the time its bytes took on the line), and the
    // median wait of a read for its next bytes (how often they are handed over).
    std::int64_t longestGapUs = 0;
    std::int64_t medianWaitUs = 0;
    bool complete() const { return !error && !stopped; }
};

struct SpotResult {
    adapter::SpotValues values; // valid when complete
    ReplyResult reply;
    bool complete() const { return reply.complete(); }
};

// A reply whose command never went out: the command's error, or `stopped` for EINTR (a
// wait its caller ended).
ReplyResult UnsentReply(const LinkError& error, std::size_t expected);

// Opens the port with its line (SerialLink::open) and settles it.
LinkError OpenForExchanges(SerialLink& link, const std::string& port, const LineSettings& line,
                           const WaitControl& wait = {});

// A reply may pause between two bytes for up to the read time-out and still count; a line
// quiet for longer than that carries no reply.
constexpr std::int64_t SettleQuietMs(const ReadTimeouts& reply)
{
    return reply.totalMs + reply.intervalMs;
}
constexpr std::int64_t kSettleQuietMs = SettleQuietMs(kAdapterTimeouts);

// Reads and throws away until the line has been quiet for `quietMs`; `drained`, if given,
// counts the bytes. A line that does not fall quiet within `boundMs` fails with step
// Discard and EBUSY: something keeps sending.
LinkError SettleLine(SerialLink& link, std::int64_t boundMs, const WaitControl& wait = {},
                     std::size_t* drained = nullptr, std::int64_t quietMs = kSettleQuietMs);
// Long enough for the adapter to finish the longest reply at the line's speed, plus the
// quiet: the bound SettleLine is given after an interrupted frame.
std::int64_t SettleBoundMs(const LineSettings& line, std::int64_t quietMs = kSettleQuietMs);

// How long bytes that continue a whole reply take to show: a few characters at the line's
// speed plus the 16 ms within which a USB serial adapter hands over what it holds (the
// usual latency timer). Nothing else comes before the next command, so a correct adapter
// costs only this per reply.
std::int64_t TrailingWindowMs(const LineSettings& line);
// The same for a driver known to hold received bytes for at most `handOverMs`
// (SerialLink::handOverMs: 0 on a pseudo-terminal, 1 on a USB adapter set to low
// latency), never under kSchedulingMarginMs, what a loaded machine may take to pass on
// bytes that are already on their way.
constexpr std::int64_t kSchedulingMarginMs = 8;
std::int64_t TrailingWindowMs(const LineSettings& line, std::int64_t handOverMs);

// The quiet a fast open looks for before its first command: a few characters plus the
// driver's hand-over. Bytes still on their way from an earlier reply show within it, and
// the first reply's own check (CameraSession) catches what it misses.
std::int64_t ShortQuietMs(const LineSettings& line, std::int64_t handOverMs);

// Bytes that come within `windowMs` after a whole reply continue it: EPROTO of step Read
// counting them (LinkError::unasked), once the line has fallen quiet; no error when none
// came. `stopped` tells whether the caller's wait ended the look.
LinkError CheckReplyEnded(SerialLink& link, std::int64_t windowMs, const WaitControl& wait, bool& stopped);

// How a reply looks for bytes past its end: for the trailing window, or only at what
// already waits, which costs nothing.
enum class Trailing { Window, Glance };
// A series sends its next grab command the moment a frame is complete and looked past, so
// a whole window per frame would cost the line's rate. It waits the window on its first
// frame and on every kSeriesWindowEvery-th; in between, SeriesLook says how long.
// SeriesTrailing is that choice for callers that only glance in between.
constexpr std::size_t kSeriesWindowEvery = 128;
Trailing SeriesTrailing(std::size_t frameIndex);

// What a caller that shows a frame while it comes is handed: each block of its bytes as it
// arrives, `offset` bytes into the frame, before the frame is known to be exact (it may
// still fail). Called on the reading thread; it must not wait. Without it a frame is read
// in as few reads as the line allows; with it, in blocks of about kFrameBlockMs each.
using FrameBlocks = std::function<void(std::span<const std::uint8_t> bytes, std::size_t offset)>;
constexpr std::int64_t kFrameBlockMs = 20;

// A series must see a stray that shifts its frames whatever the adapter's timing: an
// adapter that sends in bursts (a gap after every row) may put a stray row or byte into
// any gap, and the bytes after it then run on past where the series thinks a frame ends.
// A glance at what already waits misses them when a gap falls there. So every frame of a
// series is followed by a look before the next grab goes out, long enough for the
// adapter's next bytes to show if its reply went on, the sum of
//   - the longest the line stayed quiet inside the replies of two frames in a row, of
//     the last three (the gap after a row, a late last byte: the adapter's own gaps
//     recur in every frame, a moment the machine was busy does not; the frame a stray
//     shifted may not show its gap, the two before it do), an eighth more; a read's
//     wait counts less the time its bytes took on the line, so a client woken late does
//     not lengthen the look;
//   - how often the bytes are handed over (the median wait of a read: a millisecond
//     from a USB adapter or a pseudo-terminal), since a reply that runs on may do so in
//     the next hand-over, and a gap's end moves by as much;
//   - three character times.
// The first frame of a series, and every kSeriesWindowEvery-th, look at least the whole
// TrailingWindowMs, since nothing is known of the adapter yet; so does a frame that lacks
// the gap the two before it showed, as a frame a stray shifted does. A frame followed by bytes
// is an error (EPROTO, LinkError::unasked) and is never handed out; bytes that wait
// when the next grab goes out are strays too (the command's glance).
//
// The look costs the line its own length: on a quiet machine a little more than one
// hand-over per frame from an adapter that sends without gaps (0.8 ms from a USB adapter
// handing over 62-byte packets at 1 Mbit/s: half a percent of a frame; less at 115200,
// where a frame is nine times longer); a busy machine's stalls count as gaps and make it
// longer, never shorter. From an adapter that pauses after its last row, the look falls
// into that pause.
class SeriesLook {
public:
    // How long to look past frame `index` (from 0) of the series.
    std::chrono::microseconds after(std::size_t index, const LineSettings& line) const;
    // Takes in the gaps and hand-overs of the frame just read.
    void learn(const ReplyResult& frame);

private:
    bool latestLacksTheGap(std::int64_t recurringGapUs) const;

    static constexpr std::int64_t kUnseen = std::numeric_limits<std::int64_t>::max() / 2;
    // A gap this long is the adapter's own pause, not a hand-over's unevenness.
    static constexpr std::int64_t kNotableGapUs = 1000;
    // The last three frames, the latest last.
    std::array<std::int64_t, 3> gapUs_{kUnseen, kUnseen, kUnseen};
    std::array<std::int64_t, 3> waitUs_{};
};

// Frame `index` of a series (the grab command sent by RequestFrame), its pauses measured,
// and the look `look` says after it; `look` learns from it.
ReplyResult ReceiveSeriesFrame(SerialLink& link, std::size_t index, SeriesLook& look, const WaitControl& wait = {},
                               const FrameBlocks& blocks = {});

// A frame outside a series (a grab), its pauses measured as a series' are, and looked
// past for as long as its own reply says, as SeriesLook does with this frame alone: its
// longest quiet an eighth more, plus how often its bytes were handed over (at least the
// driver's hand-over, SerialLink::handOverMs), plus three character times. A busy
// machine's stalls during the frame count as quiet and make the look longer, never
// shorter; an adapter that pauses inside its reply has it looked past for that pause.
// On a pseudo-terminal at 1 Mbit/s that is about a millisecond, where a fixed
// window would wait TrailingWindowMs; a frame that was all waiting when read (its reader
// came late) shows none of the adapter's pauses and is looked past for that whole window.
// `firstByteAt`, if given, is set to when the reply's first bytes were read.
ReplyResult ReceiveLoneFrame(SerialLink& link, const WaitControl& wait = {}, const FrameBlocks& blocks = {},
                             std::chrono::steady_clock::time_point* firstByteAt = nullptr);

// The grab command and exactly one frame. `reply`: the time-outs the reply is read
// under, the adapter's unless a caller asks for others.
ReplyResult GrabFrame(SerialLink& link, const WaitControl& wait = {}, const ReadTimeouts& reply = kAdapterTimeouts);
// The same in halves: the grab command (with the reply's time-outs set), and the frame.
LinkError RequestFrame(SerialLink& link, const WaitControl& wait = {}, const ReadTimeouts& reply = kAdapterTimeouts);
ReplyResult ReceiveFrame(SerialLink& link, const WaitControl& wait = {}, Trailing trailing = Trailing::Window,
                         const FrameBlocks& blocks = {});

// The spot command and its four bytes; `trailing` as for a frame.
SpotResult ReadSpot(SerialLink& link, const WaitControl& wait = {}, const ReadTimeouts& reply = kAdapterTimeouts,
                    Trailing trailing = Trailing::Window);

// `count` spot commands in one write and their replies, each stamped when its last byte
// came. A batch is exact as one reply is: every byte of every reply came, and nothing
// past the last (`trailing`); otherwise none is handed out. Commands queue at the adapter
// and are answered in order, so a batch costs one round trip, not one per reading.
struct SpotBatch {
    std::vector<adapter::SpotValues> values;                      // all `count`, or none
    std::vector<std::chrono::steady_clock::time_point> completed; // when each reply was whole
    ReplyResult reply;                                            // the batch's bytes as one reply
    bool complete() const { return reply.complete(); }
};
SpotBatch ReadSpots(SerialLink& link, std::size_t count, const WaitControl& wait = {},
                    const ReadTimeouts& reply = kAdapterTimeouts, Trailing trailing = Trailing::Window);

// The register command and the eight register bytes, one write each. A write that
// shouldStop ended gives step Write with EINTR, as does the grab command's.
LinkError UploadRegisters(SerialLink& link, const std::array<std::uint8_t, adapter::kRegisterCount>& registers,
                          const WaitControl& wait = {});

// `count` bytes under the adapter's time-outs (set by the caller), as ReceiveFrame reads
// a frame.
// `firstByteAt`, if given, is set to when the reply's first byte was seen; `blocks`, if
// given, gets the bytes as they come (FrameBlocks).
ReplyResult ReceiveExactly(SerialLink& link, std::size_t count, const WaitControl& wait = {},
                           Trailing trailing = Trailing::Window,
                           std::chrono::steady_clock::time_point* firstByteAt = nullptr,
                           const FrameBlocks& blocks = {});

} // namespace camlink
