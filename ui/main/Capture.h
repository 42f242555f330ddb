// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

class TForm1;

// How a frame ended: how many of its bytes came, and whether ESC (or the program being
// asked to end) cut it short.
struct ReceivedFrame {
    std::int32_t received = 0;
    bool escaped = false;
};

// Grabs one frame onto the view of `form` over its link: sets the read time-outs, sends
// the grab command, then paints the bytes as they arrive until `lastRead` + 1 of them
// came, the line fell silent for a read time-out, or ESC was pressed. ESC ends the frame
// after the byte that was awaited when it came; bytes past the end stay on the line.
ReceivedFrame ReceiveFrame(TForm1& form, std::int32_t lastRead);

// A single frame reads one byte more than a 128 x 120 frame holds, so that an exact
// adapter ends it by falling silent; a series frame reads up to 128 full rows.
constexpr std::int32_t kLastSingleFrameRead = 128 * 120;     // reads 0..15,360
constexpr std::int32_t kLastSeriesFrameRead = 128 * 128 - 1; // reads 0..16,383
