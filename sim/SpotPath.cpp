// SPDX-License-Identifier: MIT
#include "sim/SpotPath.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <vector>

namespace sim {
namespace {

// Works out where a spot circling at constant speed is at a given moment and packs that into the
// four-byte spot reply; it also reads such a circle from option text. SpotOnCircle keeps no state,
// so equal times give equal bytes. ParseSpotCircle splits the text, checks the parts and writes
// the caller's circle only on success.
std::uint8_t Byte(double value)
{
    return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0l, 255l));
}

bool ParsePart(std::string_view text, double minimum, double maximum, double& value)
{
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // Text left over after the number fails, as does an empty part; "nan" parses but fails both
    // comparisons.
    return error == std::errc() && stop == end && value >= minimum && value <= maximum;
}

std::vector<std::string_view> SplitAtColons(std::string_view text)
{
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t colon = text.find(':');
        parts.push_back(text.substr(0, colon));
        if (colon == std::string_view::npos)
            return parts;
        text.remove_prefix(colon + 1);
    }
}

} // namespace

std::array<std::uint8_t, 4> SpotOnCircle(const SpotCircle& circle, std::chrono::steady_clock::duration since)
{
    const double turns =
        std::chrono::duration<double, std::milli>(since).count() / static_cast<double>(std::max(circle.periodMs, 1));
    const double angle = 2.0 * std::numbers::pi * turns;
    const double x = circle.centreX + circle.radius * std::cos(angle);
    const double y = circle.centreY + circle.radius * std::sin(angle);
    const double brightness = kCircleBrightness + kCircleBrightnessSwing * std::sin(2.0 * angle);
    // With radius 10 and the default centre, a quarter turn gives x 64, y 70 and brightness 235,
    // so {235, 70, 64, 128}.
    return {Byte(brightness), Byte(y), Byte(x), static_cast<std::uint8_t>(kCircleThreshold)};
}

bool ParseSpotCircle(std::string_view text, SpotCircle& circle, std::string& error)
{
    const std::vector<std::string_view> parts = SplitAtColons(text);
    double period = 0;
    SpotCircle parsed;
    // The count is checked first because the indexing relies on it. A period of 1.5 is refused
    // here, since the cast below would cut it to 1.
    const bool ok = (parts.size() == 2 || parts.size() == 4) && ParsePart(parts[0], 0, 127, parsed.radius) &&
                    ParsePart(parts[1], 1, 3'600'000, period) && std::floor(period) == period &&
                    (parts.size() == 2 ||
                     (ParsePart(parts[2], 0, 127, parsed.centreX) && ParsePart(parts[3], 0, 127, parsed.centreY)));
    if (!ok) {
        error = "--spot-circle: expected R:PERIOD_MS or R:PERIOD_MS:X:Y (radius 0 to 127, period 1 to 3600000 ms, "
                "centre 0 to 127), got '" +
                std::string(text) + "'";
        return false;
    }
    parsed.periodMs = static_cast<int>(period);
    circle = parsed;
    return true;
}

} // namespace sim
