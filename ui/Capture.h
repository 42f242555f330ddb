// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

class TPaintBox;

// Grabs one frame onto `view`: sets the read time-outs, sends the grab command, then
// reads and paints one byte at a time until `lastRead` + 1 reads were made, the line
// fell silent for a read time-out, or ESC was pressed. `buffer` keeps the last byte
// received; `received`, if given, the count of bytes that came. True when ESC ended the
// frame.
bool ReceiveFrame(TPaintBox& view, std::uint8_t& buffer, std::int32_t lastRead, std::int32_t* received = nullptr);

// A single frame reads one byte more than a 128 x 120 frame holds, so that an exact
// adapter ends it by falling silent; a series frame reads up to 128 full rows.
constexpr std::int32_t kLastSingleFrameRead = 128 * 120;     // reads 0..15,360
constexpr std::int32_t kLastSeriesFrameRead = 128 * 128 - 1; // reads 0..16,383
