// SPDX-License-Identifier: MIT
#pragma once

// A frame read as a viewer shows it: up to `most` bytes, each block handed on as it
// arrives, ended by the bound, by silence, or by the caller after its next byte. Unlike
// ReceiveFrame (Exchanges.h) nothing is checked and nothing is thrown away: the bytes are
// whatever the line brings, and what comes past the bound stays on the line for the next
// read. This is how the window takes a frame.
//
//   FrameReadControl control{.blocks = paint, .endAfterNextByte = escapeDown, .wait = pump};
//   FrameReadResult got = ReadFrameAsItComes(link, 15361, kReadTotalTimeoutMs, control);
//
// A paced line brings a frame in small bursts: at 115,200 bit/s a dozen bytes about once
// a millisecond. Waking up for each burst costs far more than handing its bytes on. So
// while a frame flows and its end is not near, the read takes what is there, and when
// that is used up it pauses (LookPauseMs), lets the bytes gather in the driver, asks the
// caller's WaitControl, and goes on with what came: about as often as a screen refreshes.
// Near the frame's possible end, and whenever the line falls silent, it waits for each
// arrival, so the last block is handed on as soon as it comes and silence ends the frame
// after `silenceMs` and no later.

#include "link/Exchanges.h"
#include "link/Link.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace camlink {

struct FrameReadControl {
    // Each block as it arrives, `offset` bytes into the frame.
    FrameBlocks blocks;
    // Whether the frame is to end after its next byte. Asked before the first read, after
    // every block, and between the slices of every wait and pause; once it says so, the
    // next read takes one byte alone (what comes after it stays on the line), and a block
    // just handed on ends the frame. Empty: the frame ends only at the bound or in silence.
    std::function<bool()> endAfterNextByte;
    // Asked between slices of every wait and after every pause; true ends the read at once.
    WaitControl wait;
    // How often, at most, the line is looked at while bytes flow: a screen's refresh.
    int lookEveryMs = 16;
};

struct FrameReadResult {
    std::size_t received = 0; // bytes handed on
    LinkError error;          // the line went away (every later call fails too)
    bool timedOut = false;    // `silenceMs` passed without a byte
    bool ended = false;       // endAfterNextByte ended it
    bool stopped = false;     // the WaitControl ended it
};

// Reads as above; each arrival may come up to `silenceMs` after the one before it (the
// first after the call), or the frame ends there. The link's time-outs are as before
// when it returns.
FrameReadResult ReadFrameAsItComes(SerialLink& link, std::size_t most, std::int64_t silenceMs,
                                   const FrameReadControl& control);

// How long to pause after the `count`th byte of a frame, whose first byte came
// `sinceFirstByteMs` ago, when the read takes at most `most` bytes and looks at the line
// at most every `lookEveryMs`: 0 for no pause. The frame may end after a whole 128 x 120
// frame or at the bound; the pause ends well before either is due at the rate the bytes
// came so far, and lets no more bytes gather than a driver keeps.
int LookPauseMs(std::size_t count, double sinceFirstByteMs, std::size_t most, int lookEveryMs);

} // namespace camlink
