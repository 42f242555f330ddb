// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <vector>

namespace adapter {

// A PNG file of 8-bit grey pixels, `rows` rows of `width` bytes, with no chunk (gamma,
// colour space) that would have a reader change the levels: a reader gets the bytes back.
// Empty if it could not be made. libpng where the system has it (PngEncoder_libpng.cpp),
// zlib alone elsewhere (PngEncoder_zlib.cpp).
std::vector<std::uint8_t> EncodeGreyPng(const std::uint8_t* pixels, int width, int rows);

} // namespace adapter
