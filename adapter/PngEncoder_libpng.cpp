// SPDX-License-Identifier: MIT
#include "adapter/PngEncoder.h"

#include <png.h>

#include <cstddef>
#include <new>

namespace adapter {

namespace {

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

void WritePngRows(png_structp png, const std::uint8_t* pixels, int width, int rows)
{
    for (int row = 0; row < rows; ++row)
        png_write_row(png, pixels + static_cast<std::ptrdiff_t>(row) * width);
}

// libpng reports a failure by a long jump back to the setjmp() here, so this function
// holds nothing that would need destroying.
bool WritePng(png_structp png, png_infop info, const std::uint8_t* pixels, int width, int rows,
              std::vector<std::uint8_t>* output)
{
    if (setjmp(png_jmpbuf(png)) != 0)
        return false;
    png_set_write_fn(png, output, AppendPngOutput, FlushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(rows), 8, PNG_COLOR_TYPE_GRAY,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    WritePngRows(png, pixels, width, rows);
    png_write_end(png, nullptr);
    return true;
}

} // namespace

std::vector<std::uint8_t> EncodeGreyPng(const std::uint8_t* pixels, int width, int rows)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, JumpBackOnError, IgnoreWarning);
    if (png == nullptr)
        return {};
    png_infop info = png_create_info_struct(png);
    std::vector<std::uint8_t> encoded;
    const bool written = info != nullptr && WritePng(png, info, pixels, width, rows, &encoded);
    png_destroy_write_struct(&png, &info);
    return written ? encoded : std::vector<std::uint8_t>{};
}

} // namespace adapter
