// SPDX-License-Identifier: MIT
#include "sim/Scene.h"

#include <algorithm>
#include <cmath>
#include <numbers>

// The scene is a light field in arbitrary units (about 0.1 .. 0.45 for the background,
// up to about 2.6 in the middle of the moving spot). The camera turns it into grey levels:
//
//   Reg 0         black level: 128 is neutral, every step above or below shifts the
//                 picture by one grey level.
//   Reg 1         analogue gain, linear.
//   Reg 2 + 256 * Reg 3
//                 exposure time, linear (0 gives a black picture).
//   Reg 4, Reg 5  kept, no effect on the picture.
//   Reg 6         frames averaged: noise falls with its square root (0 counts as 1).
//   Reg 7         highlight compression: the signal is raised to 1 / (1 + Reg7 / 64)
//                 before the soft-saturating response, so bright parts keep detail.
//
// signal = light * exposure * gain / kReferenceSensitivity, compressed by Reg 7, then
// grey = 255 * (1 - exp(-signal)) + (Reg 0 - 128), clamped to 0..255.

namespace sim {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kReferenceSensitivity = 40.0;

std::uint64_t Mix(std::uint64_t value)
{
    // splitmix64 finaliser: cheap, well spread, and the same on every platform.
    value += 0x9E3779B97F4A7C15ull;
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
    return value ^ (value >> 31);
}

// A deterministic number in [0, 1) for a tuple of keys.
double Hash01(std::uint32_t seed, std::uint64_t a, std::uint64_t b = 0, std::uint64_t c = 0)
{
    std::uint64_t h = Mix(seed);
    h = Mix(h ^ a);
    h = Mix(h ^ b);
    h = Mix(h ^ c);
    return static_cast<double>(h >> 11) * 0x1.0p-53;
}

double Gaussian(double dx, double dy, double sigma)
{
    return std::exp(-(dx * dx + dy * dy) / (2.0 * sigma * sigma));
}

struct Blob {
    double x, y, radius, amplitude, orbitPhase, orbitSpeed;
};

struct SceneLayout {
    std::array<Blob, 4> blobs;
    double barX;
    double spotPhaseX, spotPhaseY;
};

SceneLayout LayoutForSeed(std::uint32_t seed)
{
    // Two lighter and two darker discs, so every seed shows some shapes.
    constexpr std::array<double, 4> kBlobAmplitudes{0.16, -0.11, 0.12, -0.08};
    SceneLayout layout{};
    for (std::size_t i = 0; i < layout.blobs.size(); ++i) {
        auto draw = [&](std::uint64_t key) { return Hash01(seed, 1, i, key); };
        layout.blobs[i] = {16.0 + 96.0 * draw(0), 16.0 + 96.0 * draw(1),
                           8.0 + 14.0 * draw(2),  kBlobAmplitudes[i] * (0.8 + 0.4 * draw(3)),
                           kTwoPi * draw(4),      0.02 + 0.03 * draw(5)};
    }
    layout.barX = 20.0 + 88.0 * Hash01(seed, 1, 99);
    layout.spotPhaseX = kTwoPi * Hash01(seed, 2, 0);
    layout.spotPhaseY = kTwoPi * Hash01(seed, 2, 1);
    return layout;
}

struct Point {
    double x, y;
};

// The bright spot drifts along a Lissajous figure, a few pixels per frame.
Point SpotCentre(const SceneLayout& layout, double t)
{
    return {64.0 + 46.0 * std::sin(0.113 * t + layout.spotPhaseX),
            58.0 + 40.0 * std::sin(0.079 * t + layout.spotPhaseY)};
}

// A lit wall: brighter towards the right, darker towards the corners, faintly woven.
double Background(double x, double y)
{
    const double gradient = 0.12 + 0.24 * (x / 127.0) + 0.10 * (y / 127.0);
    const double dx = (x - 64.0) / 64.0, dy = (y - 60.0) / 64.0;
    const double vignette = 1.0 - 0.45 * (dx * dx + dy * dy);
    const double weave = 0.015 * std::sin(0.31 * x + 0.17 * y) * std::cos(0.23 * y - 0.11 * x);
    return gradient * vignette + weave;
}

double BlobLight(const Blob& blob, double x, double y, double t)
{
    const double angle = blob.orbitPhase + blob.orbitSpeed * t;
    const double cx = blob.x + 6.0 * std::cos(angle);
    const double cy = blob.y + 6.0 * std::sin(angle);
    const double distance = std::hypot(x - cx, y - cy);
    return blob.amplitude / (1.0 + std::exp((distance - blob.radius) / 2.5));
}

// A darker upright post with soft edges, standing still.
double BarLight(double barX, double x)
{
    const double distance = std::abs(x - barX);
    return -0.07 / (1.0 + std::exp((distance - 4.0) / 1.5));
}

double SpotLight(Point spot, double x, double y)
{
    return 2.6 * Gaussian(x - spot.x, y - spot.y, 3.2) + 0.25 * Gaussian(x - spot.x, y - spot.y, 9.0);
}

struct Response {
    double sensitivity; // signal per unit of light
    double exponent;    // highlight compression
    double noise;       // temporal noise, in signal units
    double blackShift;  // grey levels
};

Response ResponseOf(const Registers& reg)
{
    const double exposure = reg[2] + 256.0 * reg[3];
    const double gain = reg[1];
    const double framesAveraged = std::max<int>(reg[6], 1);
    return {exposure * gain / kReferenceSensitivity, 1.0 / (1.0 + reg[7] / 64.0),
            0.02 * std::sqrt(std::max(gain, 1.0) / 14.0) / std::sqrt(framesAveraged),
            static_cast<double>(reg[0]) - 128.0};
}

std::uint8_t ToGrey(double light, double noise, const Response& response)
{
    const double signal = std::pow(std::max(light, 0.0) * response.sensitivity, response.exponent);
    const double noisy = std::max(signal + noise * response.noise, 0.0);
    const double grey = 255.0 * (1.0 - std::exp(-noisy)) + response.blackShift;
    return static_cast<std::uint8_t>(std::clamp(std::lround(grey), 0l, 255l));
}

// Roughly bell-shaped in [-1, 1]: sum of two uniforms.
double PixelNoise(std::uint32_t seed, std::uint64_t frameIndex, int x, int y)
{
    const auto px = static_cast<std::uint64_t>(x);
    const auto py = static_cast<std::uint64_t>(y);
    return Hash01(seed, 3, frameIndex, py * kColumns + px) + Hash01(seed, 4, frameIndex, py * kColumns + px) - 1.0;
}

double FixedPattern(std::uint32_t seed, int x, int y)
{
    return 0.02 * (Hash01(seed, 5, static_cast<std::uint64_t>(y), static_cast<std::uint64_t>(x)) - 0.5);
}

} // namespace

std::vector<std::uint8_t> RenderFrame(std::uint64_t frameIndex, const Registers& registers, std::uint32_t seed,
                                      int rows)
{
    std::vector<std::uint8_t> frame;
    frame.reserve(static_cast<std::size_t>(std::max(rows, 0)) * kColumns);
    RenderRows(frameIndex, registers, seed, 0, rows, frame);
    return frame;
}

void RenderRows(std::uint64_t frameIndex, const Registers& registers, std::uint32_t seed, int firstRow, int rowCount,
                std::vector<std::uint8_t>& out)
{
    const SceneLayout layout = LayoutForSeed(seed);
    const Response response = ResponseOf(registers);
    const double t = static_cast<double>(frameIndex);
    const Point spot = SpotCentre(layout, t);

    for (int y = firstRow; y < firstRow + rowCount; ++y) {
        for (int x = 0; x < kColumns; ++x) {
            double light =
                Background(x, y) + BarLight(layout.barX, x) + FixedPattern(seed, x, y) + SpotLight(spot, x, y);
            for (const Blob& blob : layout.blobs)
                light += BlobLight(blob, x, y, t);
            out.push_back(ToGrey(light, PixelNoise(seed, frameIndex, x, y), response));
        }
    }
}

std::array<std::uint8_t, 4> ComputeSpot(const std::vector<std::uint8_t>& frame)
{
    if (frame.empty())
        return {0, 0, 0, 0};
    const std::uint8_t brightest = *std::max_element(frame.begin(), frame.end());
    std::uint64_t sum = 0, count = 0, sumX = 0, sumY = 0;
    for (std::size_t i = 0; i < frame.size(); ++i) {
        sum += frame[i];
        if (frame[i] != brightest)
            continue;
        ++count;
        sumX += i % kColumns;
        sumY += i / kColumns;
    }
    const auto roundedMean = [count](std::uint64_t total) {
        return static_cast<std::uint8_t>(std::min<std::uint64_t>((2 * total + count) / (2 * count), 255));
    };
    const std::uint64_t mean = sum / frame.size();
    const auto threshold = static_cast<std::uint8_t>((mean + brightest) / 2);
    return {brightest, roundedMean(sumY), roundedMean(sumX), threshold};
}

} // namespace sim
