// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct OutputWait; // platform/FileOutput.h

// A camera frame as a file: the window's save and the command-line client share these,
// so a frame is written the same way by both. A frame is its bytes as the camera sent
// them, one grey level per pixel, row by row: 128 x 120, 15,360 bytes. Names are bytes,
// as the system takes them.
namespace adapter {

enum class FrameFormat { Png, Pgm, Raw };

// By the name's ending, case-insensitive: ".png", ".pgm", ".raw"; nullopt for anything else.
std::optional<FrameFormat> FrameFormatForName(std::string_view name);

// The encoded file contents of the frame the bytes make: PNG (8-bit grey), binary PGM
// (P5, maxval 255), or the 15,360 raw bytes. Bytes missing at the end stay black, bytes
// beyond 15,360 are ignored. Empty if the PNG could not be made.
std::vector<std::uint8_t> EncodeFrame(std::span<const std::uint8_t> frame, FrameFormat format);

// Writes the encoded frame to `path` (see FileOutput.h): a file is replaced only by a
// whole new one, a FIFO or device is written in place. On failure returns false and puts
// the system's reason (e.g. "Permission denied", "No space left on device") into *error.
bool SaveFrame(std::span<const std::uint8_t> frame, const std::filesystem::path& path, FrameFormat format,
               std::string* error);

// The same, waiting on a FIFO or device as `wait` says (FileOutput.h).
bool SaveFrame(std::span<const std::uint8_t> frame, const std::filesystem::path& path, FrameFormat format,
               std::string* error, const OutputWait& wait);

// The name a frame taken at `when` gets where the user names none, in the window's save
// dialog and from the client, in local time: "skarvelo-2026-12-16-143005.png".
std::string DefaultFrameName(std::chrono::system_clock::time_point when);

} // namespace adapter
