// SPDX-License-Identifier: MIT
#include "adapter/FrameImage.h"

#include "adapter/Protocol.h"
#include "platform/FileOutput.h"

#include <png.h>

#include <algorithm>
#include <ctime>
#include <new>

namespace adapter {

namespace {

constexpr std::size_t kFrameSize = kFrameBytes;

// The frame the bytes make: 15,360 of them, black after the last one that came.
std::vector<std::uint8_t> WholeFrame(std::span<const std::uint8_t> bytes)
{
    std::vector<std::uint8_t> frame(kFrameSize, 0);
    std::copy_n(bytes.begin(), std::min(bytes.size(), kFrameSize), frame.begin());
    return frame;
}

char AsciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EndsWithIgnoringCase(std::string_view name, std::string_view ending)
{
    return name.size() >= ending.size() && std::equal(ending.begin(), ending.end(), name.end() - ending.size(),
                                                      [](char want, char have) { return want == AsciiLower(have); });
}

// libpng hands over the file piece by piece.
void AppendPngOutput(png_structp png, png_bytep data, std::size_t length)
{
    auto* output = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    bool appended = true;
    try {
        output->insert(output->end(), data, data + length);
    } catch (const std::bad_alloc&) {
        appended = false;
    }
    // Outside the handler: png_error() jumps back into WritePng.
    if (!appended)
        png_error(png, "out of memory");
}

void FlushNothing(png_structp) {}

// libpng would print its messages on stderr; a failure shows in the result alone.
[[noreturn]] void JumpBackOnError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void IgnoreWarning(png_structp, png_const_charp) {}

void WritePngRows(png_structp png, const std::uint8_t* pixels)
{
    for (int row = 0; row < kFrameRows; ++row)
        png_write_row(png, pixels + static_cast<std::ptrdiff_t>(row) * kFrameWidth);
}

// libpng reports a failure by a long jump back to the setjmp() here, so this function
// holds nothing that would need destroying.
bool WritePng(png_structp png, png_infop info, const std::uint8_t* pixels, std::vector<std::uint8_t>* output)
{
    if (setjmp(png_jmpbuf(png)) != 0)
        return false;
    png_set_write_fn(png, output, AppendPngOutput, FlushNothing);
    // Grey, 8 bits, and no chunk (gamma, colour space) that would have a reader change
    // the levels: a reader gets the camera's bytes back.
    png_set_IHDR(png, info, kFrameWidth, kFrameRows, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    WritePngRows(png, pixels);
    png_write_end(png, nullptr);
    return true;
}

std::vector<std::uint8_t> EncodePng(const std::vector<std::uint8_t>& frame)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, JumpBackOnError, IgnoreWarning);
    if (png == nullptr)
        return {};
    png_infop info = png_create_info_struct(png);
    std::vector<std::uint8_t> encoded;
    const bool written = info != nullptr && WritePng(png, info, frame.data(), &encoded);
    png_destroy_write_struct(&png, &info);
    return written ? encoded : std::vector<std::uint8_t>{};
}

std::vector<std::uint8_t> EncodePgm(const std::vector<std::uint8_t>& frame)
{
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
        return EncodePng(whole);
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
    const std::vector<std::uint8_t> encoded = EncodeFrame(frame, format);
    if (!encoded.empty())
        return WriteFileWhole(path, encoded, error);
    if (error)
        *error = "The picture could not be encoded";
    return false;
}

std::string DefaultFrameName(std::chrono::system_clock::time_point when)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(when));
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &seconds);
#else
    localtime_r(&seconds, &local);
#endif
    char name[64] = {};
    std::strftime(name, sizeof name, "skarvelo-%Y-%m-%d-%H%M%S.png", &local);
    return name;
}

} // namespace adapter
