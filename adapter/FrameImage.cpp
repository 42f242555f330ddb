// SPDX-License-Identifier: MIT
#include "adapter/FrameImage.h"

#include "adapter/PngEncoder.h"
#include "adapter/Protocol.h"
#include "platform/FileOutput.h"

#include <algorithm>
#include <ctime>

namespace adapter {

namespace {

// Turns camera bytes into the contents of a picture file and writes them to a path. EncodeFrame
// first brings its input to exactly kFrameSize bytes, so each format is built from a full frame,
// and SaveFrame finishes the encoding before it starts writing. The two naming functions keep no
// state and fit together: the default name ends in ".png", which FrameFormatForName maps to PNG.
constexpr std::size_t kFrameSize = kFrameBytes;

// The frame the bytes make: 15,360 of them, black after the last one that came.
std::vector<std::uint8_t> WholeFrame(std::span<const std::uint8_t> bytes)
{
    std::vector<std::uint8_t> frame(kFrameSize, 0);
    // The smaller size bounds the copy on both sides: 15,000 bytes leave the last 360 at zero,
    // 16,000 lose their last 640.
    std::copy_n(bytes.begin(), std::min(bytes.size(), kFrameSize), frame.begin());
    return frame;
}

char AsciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EndsWithIgnoringCase(std::string_view name, std::string_view ending)
{
    // The size test has to come first, or the start position would lie before the name. Only the
    // name is lowered, so the ending must be passed in lower case.
    return name.size() >= ending.size() && std::equal(ending.begin(), ending.end(), name.end() - ending.size(),
                                                      [](char want, char have) { return want == AsciiLower(have); });
}

std::vector<std::uint8_t> EncodePgm(const std::vector<std::uint8_t>& frame)
{
    // This makes "P5", "128 120" and "255" on three lines, 15 bytes, so the whole file has 15,375.
    const std::string header = "P5\n" + std::to_string(kFrameWidth) + ' ' + std::to_string(kFrameRows) + "\n255\n";
    std::vector<std::uint8_t> encoded(header.begin(), header.end());
    encoded.insert(encoded.end(), frame.begin(), frame.end());
    return encoded;
}

} // namespace

std::optional<FrameFormat> FrameFormatForName(std::string_view name)
{
    if (EndsWithIgnoringCase(name, ".png"))
        return FrameFormat::Png;
    if (EndsWithIgnoringCase(name, ".pgm"))
        return FrameFormat::Pgm;
    if (EndsWithIgnoringCase(name, ".raw"))
        return FrameFormat::Raw;
    return std::nullopt;
}

std::vector<std::uint8_t> EncodeFrame(std::span<const std::uint8_t> frame, FrameFormat format)
{
    std::vector<std::uint8_t> whole = WholeFrame(frame);
    switch (format) {
    case FrameFormat::Png:
        return EncodeGreyPng(whole.data(), kFrameWidth, kFrameRows);
    case FrameFormat::Pgm:
        return EncodePgm(whole);
    case FrameFormat::Raw:
        return whole;
    }
    return {};
}

bool SaveFrame(std::span<const std::uint8_t> frame, const std::filesystem::path& path, FrameFormat format,
               std::string* error)
{
    return SaveFrame(frame, path, format, error, OutputWait{});
}

bool SaveFrame(std::span<const std::uint8_t> frame, const std::filesystem::path& path, FrameFormat format,
               std::string* error, const OutputWait& wait)
{
    const std::vector<std::uint8_t> encoded = EncodeFrame(frame, format);
    // PGM and raw contents are never empty, so an empty result means the encoding failed and the
    // path is left untouched.
    if (!encoded.empty())
        return WriteFileWhole(path, encoded, error, wait);
    if (error)
        *error = "The picture could not be encoded";
    return false;
}

std::string DefaultFrameName(std::chrono::system_clock::time_point when)
{
    // Rounding down first fixes the second: to_time_t may round either way, and 14:30:05.9 has to
    // give 143005.
    const std::time_t seconds = std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(when));
    std::tm local{};
#ifdef _WIN32
    // The two platform calls take the same arguments in opposite order.
    localtime_s(&local, &seconds);
#else
    localtime_r(&seconds, &local);
#endif
    char name[64] = {};
    std::strftime(name, sizeof name, "skarvelo-%Y-%m-%d-%H%M%S.png", &local);
    return name;
}

} // namespace adapter
