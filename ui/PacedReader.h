// SPDX-License-Identifier: MIT
#pragma once

#include <QElapsedTimer>

#include <cstdint>

// Reads the bytes of a frame for the capture, one at a time, under the time-outs that
// SetPortTimeouts set.
//
// A paced line brings a frame in small bursts: at 115,200 bit/s a dozen bytes about
// once a millisecond. Waking up for each burst costs the GUI thread far more than
// painting the bytes it brings. So while a frame flows and its end is not near, the
// reader takes only what is there already, and when that is used up it pauses, lets the
// bytes gather in the driver and the window's events through, and goes on with what
// came: about as often as the screen refreshes, which is as often as anyone can see the
// frame grow. Near the frame's possible end, and whenever the line falls silent, it
// waits for each byte as it comes, so the last block is painted as soon as it arrives
// and silence ends the frame after the read time-out.
class PacedReader {
public:
    // `lastRead`: the frame loop's bound, as ReceiveFrame takes it; `refreshMs`: how
    // often the screen that shows the frame refreshes.
    PacedReader(std::int32_t lastRead, int refreshMs);
    ~PacedReader();
    PacedReader(const PacedReader&) = delete;
    PacedReader& operator=(const PacedReader&) = delete;

    // One byte into `buffer`; how many came (0 or 1), as ReadPortByte.
    std::uint32_t read(std::uint8_t& buffer);

private:
    std::uint32_t readWaitingByte(std::uint8_t& buffer);
    std::uint32_t readNextByte(std::uint8_t& buffer);
    int pauseMs() const;
    std::uint32_t took();

    std::int32_t lastRead_;
    int refreshMs_;
    std::int32_t count_ = 0;
    bool readsAtOnce_ = false; // the port's time-outs are set to return what is there
    QElapsedTimer clock_;
    qint64 firstByteNs_ = 0;
};

// How long to pause after the `count`th byte of a frame, whose first byte came
// `sinceFirstByteMs` ago, when the frame loop reads at most `lastRead` + 1 bytes and the
// screen refreshes every `refreshMs`: 0 for no pause. The frame may end after a whole
// 128 x 120 frame or at the loop's bound; the pause ends well before either is due at
// the rate the bytes came so far, and lets no more bytes gather than a driver keeps.
int PauseMs(std::int32_t count, double sinceFirstByteMs, std::int32_t lastRead, int refreshMs);
