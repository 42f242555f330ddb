// SPDX-License-Identifier: MIT
#include "platform/FileOutput.h"

#include "platform/WindowsText.h"
#include "platform/SystemError.h"

#include <windows.h>

#include <algorithm>
#include <random>
#include <string_view>
#include <system_error>

// The new contents go to a fresh file beside the old one, which they replace once they
// are whole on the disk. A failure is told in Windows' own words, as the port's are.
namespace {

namespace fs = std::filesystem;

bool Failed(DWORD code, std::string* reason)
{
    *reason = WindowsMessage(code);
    return false;
}

// A name beside `path` that nothing has yet: "f.png.Xa3k9Q".
fs::path NameBeside(const fs::path& path)
{
    static constexpr std::wstring_view kLetters = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> letter(0, kLetters.size() - 1);
    std::wstring suffix = L".";
    for (int i = 0; i < 6; ++i)
        suffix += kLetters[letter(random)];
    fs::path candidate = path;
    candidate += suffix;
    return candidate;
}

// Creates a file beside `path` that did not exist; INVALID_HANDLE_VALUE with the last
// error set when none could be made.
HANDLE CreateFileBeside(const fs::path& path, fs::path* created)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        *created = NameBeside(path);
        const HANDLE file =
            CreateFileW(created->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS)
            return file;
    }
    return INVALID_HANDLE_VALUE;
}

bool WriteAll(HANDLE file, std::span<const std::uint8_t> contents)
{
    std::size_t written = 0;
    while (written < contents.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(contents.size() - written, 1u << 20));
        DWORD done = 0;
        if (!WriteFile(file, contents.data() + written, chunk, &done, nullptr))
            return false;
        written += done;
    }
    return FlushFileBuffers(file) != 0;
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

bool ReplaceWhole(const fs::path& path, std::span<const std::uint8_t> contents, std::string* reason)
{
    fs::path temporary;
    const HANDLE file = CreateFileBeside(path, &temporary);
    if (file == INVALID_HANDLE_VALUE)
        return Failed(GetLastError(), reason);
    const bool whole = WriteAll(file, contents);
    const DWORD writeError = GetLastError();
    CloseHandle(file);
    if (whole && MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    const DWORD error = whole ? GetLastError() : writeError;
    DeleteFileW(temporary.c_str());
    return Failed(error, reason);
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
