// SPDX-License-Identifier: MIT
#pragma once

// A spot that moves along a known path in time, for tests and demonstrations that need a
// trail: the "&" answer then follows a circle instead of the picture's brightest point.

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace sim {

struct SpotCircle {
    double radius = 0;   // pixels
    int periodMs = 1000; // one turn
    double centreX = 64; // column; the picture's centre unless given
    double centreY = 60; // row
};

// Brightness and threshold of the moving spot; the brightness swings by this much twice
// a turn, so that its plot shows something too.
constexpr int kCircleBrightness = 235;
constexpr int kCircleBrightnessSwing = 15;
constexpr int kCircleThreshold = 128;

// The "&" answer `since` after the adapter started: {brightness, y, x, threshold}, the
// position rounded to the nearest pixel and kept inside 0..255. The spot starts at angle
// 0 (right of the centre) and turns towards larger rows.
std::array<std::uint8_t, 4> SpotOnCircle(const SpotCircle& circle, std::chrono::steady_clock::duration since);

// "R:PERIOD_MS" or "R:PERIOD_MS:X:Y" (radius 0..127, period 1..3600000 ms, centre
// 0..127 by 0..127); false with a message otherwise.
bool ParseSpotCircle(std::string_view text, SpotCircle& circle, std::string& error);

} // namespace sim
