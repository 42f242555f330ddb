// SPDX-License-Identifier: MIT
#include "platform/FileOutput.h"

#include <cerrno>
#include <fstream>
#include <random>
#include <string_view>
#include <system_error>

// Where there are no FIFOs or device files to write in place: the new contents go to a
// fresh file beside the old one, which they replace once they are whole.
namespace {

namespace fs = std::filesystem;

// A name beside `path` that nothing has yet: "f.png.Xa3k9Q".
bool FreeNameBeside(const fs::path& path, fs::path* free)
{
    static constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> letter(0, kLetters.size() - 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string suffix = ".";
        for (int i = 0; i < 6; ++i)
            suffix += kLetters[letter(random)];
        fs::path candidate = path;
        candidate += suffix;
        std::error_code code;
        if (!fs::exists(candidate, code) && !code) {
            *free = std::move(candidate);
            return true;
        }
    }
    return false;
}

// The reason a stream failed: the system's, where it left one.
std::string StreamFailure(int error)
{
    return error != 0 ? std::generic_category().message(error) : std::string("the file could not be written");
}

bool WriteNewFile(const fs::path& path, std::span<const std::uint8_t> contents, std::string* reason)
{
    errno = 0;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(contents.data()), static_cast<std::streamsize>(contents.size()));
    file.close(); // flushes: a full disk shows here at the latest
    if (file)
        return true;
    *reason = StreamFailure(errno);
    return false;
}

// The file `path` stands for: a symbolic link stays a link, the file it leads to gets the
// new contents.
fs::path FileBehind(const fs::path& path)
{
    std::error_code code;
    if (!fs::is_symlink(fs::symlink_status(path, code)))
        return path;
    fs::path target = fs::canonical(path, code);
    return code ? path : target;
}

// The new file gets the permissions of the one it replaces, if any.
void KeepPermissions(const fs::path& replaced, const fs::path& replacement)
{
    std::error_code code;
    const fs::file_status existing = fs::status(replaced, code);
    if (fs::exists(existing))
        fs::permissions(replacement, existing.permissions(), code);
}

bool ReplaceWhole(const fs::path& path, std::span<const std::uint8_t> contents, std::string* reason)
{
    fs::path temporary;
    if (!FreeNameBeside(path, &temporary)) {
        *reason = std::generic_category().message(EEXIST);
        return false;
    }
    std::error_code code;
    if (WriteNewFile(temporary, contents, reason)) {
        KeepPermissions(path, temporary);
        fs::rename(temporary, path, code);
        if (!code)
            return true;
        *reason = code.message();
    }
    fs::remove(temporary, code);
    return false;
}

} // namespace

bool WriteFileWhole(const fs::path& path, std::span<const std::uint8_t> contents, std::string* reason)
{
    std::string failure;
    if (ReplaceWhole(FileBehind(path), contents, &failure))
        return true;
    if (reason)
        *reason = failure;
    return false;
}

// Nothing is written in place here, so nothing waits.
bool WriteFileWhole(const fs::path& path, std::span<const std::uint8_t> contents, std::string* reason,
                    const OutputWait&)
{
    return WriteFileWhole(path, contents, reason);
}

bool IsWrittenInPlace(const fs::path&)
{
    return false;
}
