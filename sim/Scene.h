// SPDX-License-Identifier: MIT
#pragma once

// The simulated camera's picture: what it sees and how its registers turn that into
// grey levels. Pure functions, no I/O, so the adapter and the tests agree byte for byte.

#include <array>
#include <cstdint>
#include <vector>

namespace sim {

// Reg 0..Reg 7 as the "+" command sets them; what each one does is in Scene.cpp.
using Registers = std::array<std::uint8_t, 8>;
constexpr Registers kDefaultRegisters{128, 14, 6, 0, 1, 0, 1, 7};

constexpr int kColumns = 128;
constexpr int kStandardRows = 120;
constexpr int kTallRows = 128;

// One frame: `rows` rows of kColumns pixels, top row first, each row left to right,
// 0 = black, 255 = white. Rows past the camera's 128 continue the scene downwards.
// The same index, registers and seed always give the same bytes.
std::vector<std::uint8_t> RenderFrame(std::uint64_t frameIndex, const Registers& registers, std::uint32_t seed,
                                      int rows);

// Rows firstRow .. firstRow + rowCount - 1 of that frame, appended to `out`: a frame
// rendered band by band is byte for byte the frame rendered at once.
void RenderRows(std::uint64_t frameIndex, const Registers& registers, std::uint32_t seed, int firstRow, int rowCount,
                std::vector<std::uint8_t>& out);

// The "&" answer for a frame: {brightness, y, x, threshold}.
//   brightness: the highest grey level in the frame;
//   y, x:       row and column of the centre of the pixels at that level, rounded;
//   threshold:  halfway between the frame's mean grey level and the brightness, rounded down.
// All zeros for an empty frame.
std::array<std::uint8_t, 4> ComputeSpot(const std::vector<std::uint8_t>& frame);

} // namespace sim
