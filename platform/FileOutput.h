// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

// Writes `contents` to the file at `path`. A path holds bytes, as the system takes them:
// the file gets exactly the name those bytes make, valid UTF-8 or not.
//
// A regular file, or one that does not exist yet, is replaced only once the new contents
// are whole on the disk: a failure (a full disk, for one) leaves an existing file as it
// was and no new or partial file behind. Something that exists and is no regular file (a
// FIFO, a device such as /dev/null, /dev/stdout) is written to in place and never
// replaced.
//
// On failure returns false and puts the system's reason ("No space left on device") into
// *reason.
bool WriteFileWhole(const std::filesystem::path& path, std::span<const std::uint8_t> contents, std::string* reason);

// Whether `path` names something that exists and is neither a regular file nor a folder:
// a FIFO, a device such as /dev/null. WriteFileWhole writes to it in place, as named.
bool IsWrittenInPlace(const std::filesystem::path& path);

// How a write in place waits: for a FIFO's reader, and for room in a pipe or device. The
// wait goes in slices of at most `sliceMs`, asking `shouldStop` before each; true ends
// the write with EINTR ("Interrupted system call"), so a program that must stay awake (a
// window) is never held by a FIFO nobody reads. Without `shouldStop` the write blocks, as
// WriteFileWhole above does. A reader that goes away ends it with EPIPE, provided SIGPIPE
// is ignored.
struct OutputWait {
    std::function<bool()> shouldStop;
    int sliceMs = 50;
};
bool WriteFileWhole(const std::filesystem::path& path, std::span<const std::uint8_t> contents, std::string* reason,
                    const OutputWait& wait);
