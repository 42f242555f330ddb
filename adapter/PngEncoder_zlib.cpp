// SPDX-License-Identifier: MIT
#include "adapter/PngEncoder.h"

#include <zlib.h>

#include <array>
#include <cstddef>
#include <string_view>

// The PNG file written by hand around zlib's deflate, for systems without libpng (the
// MinGW-w64 build): the signature, IHDR, one IDAT and IEND, as libpng writes them for
// the same pixels (filter 0 on every row, zlib's default compression).
namespace adapter {

namespace {

constexpr std::array<std::uint8_t, 8> kSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::uint8_t kGreyColourType = 0;
constexpr std::uint8_t kNoFilter = 0;

void AppendBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Length, type, data, and the CRC over type and data.
void AppendChunk(std::vector<std::uint8_t>& out, std::string_view type, const std::vector<std::uint8_t>& data)
{
    AppendBigEndian(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t typeStart = out.size();
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    const uLong crc = crc32(0L, out.data() + typeStart, static_cast<uInt>(out.size() - typeStart));
    AppendBigEndian(out, static_cast<std::uint32_t>(crc));
}

std::vector<std::uint8_t> HeaderChunk(int width, int rows)
{
    std::vector<std::uint8_t> header;
    AppendBigEndian(header, static_cast<std::uint32_t>(width));
    AppendBigEndian(header, static_cast<std::uint32_t>(rows));
    // 8 bits, grey, deflate, adaptive filtering, no interlace.
    header.insert(header.end(), {8, kGreyColourType, 0, 0, 0});
    return header;
}

// Each row behind its filter byte, as the image data stream has it.
std::vector<std::uint8_t> FilteredRows(const std::uint8_t* pixels, int width, int rows)
{
    std::vector<std::uint8_t> stream;
    stream.reserve(static_cast<std::size_t>(rows) * (static_cast<std::size_t>(width) + 1));
    for (int row = 0; row < rows; ++row) {
        stream.push_back(kNoFilter);
        const std::uint8_t* start = pixels + static_cast<std::ptrdiff_t>(row) * width;
        stream.insert(stream.end(), start, start + width);
    }
    return stream;
}

bool Deflate(const std::vector<std::uint8_t>& raw, std::vector<std::uint8_t>* compressed)
{
    uLongf length = compressBound(static_cast<uLong>(raw.size()));
    compressed->resize(length);
    if (compress2(compressed->data(), &length, raw.data(), static_cast<uLong>(raw.size()), Z_DEFAULT_COMPRESSION) !=
        Z_OK)
        return false;
    compressed->resize(length);
    return true;
}

} // namespace

std::vector<std::uint8_t> EncodeGreyPng(const std::uint8_t* pixels, int width, int rows)
{
    std::vector<std::uint8_t> imageData;
    if (width <= 0 || rows <= 0 || !Deflate(FilteredRows(pixels, width, rows), &imageData))
        return {};
    std::vector<std::uint8_t> file(kSignature.begin(), kSignature.end());
    AppendChunk(file, "IHDR", HeaderChunk(width, rows));
    AppendChunk(file, "IDAT", imageData);
    AppendChunk(file, "IEND", {});
    return file;
}

} // namespace adapter
