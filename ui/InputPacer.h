// SPDX-License-Identifier: MIT
#pragma once

#include <QElapsedTimer>

#include <cstdint>

// A paced line brings a frame in small bursts: at 115,200 bit/s a dozen bytes about
// once a millisecond. Waking up for each burst costs the GUI thread far more than
// painting the bytes it brings. So while a frame flows and its end is not near, the
// capture pauses after a read that had to wait, lets the bytes gather in the driver and
// takes them in one go afterwards: about as often as the screen refreshes, which is as
// often as anyone can see the frame grow. Near the frame's possible end it reads each
// burst as it comes, so the last block is painted as soon as it arrives.
class InputPacer {
public:
    // `lastRead`: the frame loop's bound, as ReceiveFrame takes it; `refreshMs`: how
    // often the screen that shows the frame refreshes.
    InputPacer(std::int32_t lastRead, int refreshMs);

    // After each byte painted, with the count of bytes this frame has brought.
    void byteArrived(std::int32_t count);

private:
    std::int32_t lastRead_;
    int refreshMs_;
    QElapsedTimer clock_;
    qint64 previousByteNs_ = 0;
    qint64 firstByteNs_ = 0;
};

// How long to pause after the `count`th byte of a frame, whose first byte came
// `sinceFirstByteMs` ago, when the frame loop reads at most `lastRead` + 1 bytes and the
// screen refreshes every `refreshMs`: 0 for no pause. The frame may end after a whole
// 128 x 120 frame or at the loop's bound; the pause ends well before either is due at
// the rate the bytes came so far, and lets no more bytes gather than a driver keeps.
int PauseMs(std::int32_t count, double sinceFirstByteMs, std::int32_t lastRead, int refreshMs);
