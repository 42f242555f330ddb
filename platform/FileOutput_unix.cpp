// SPDX-License-Identifier: MIT
#include "platform/FileOutput.h"

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <random>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The whole of `data`, however many calls the system needs; false with errno set.
bool WriteAll(int fd, std::span<const std::uint8_t> data)
{
    while (!data.empty()) {
        // EINTR included: a signal whose handler asks not to restart calls ends the write.
        const ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0)
            return false;
        data = data.subspan(static_cast<std::size_t>(written));
    }
    return true;
}

// Closes `fd`; a failure of the close counts only when all went well before it (a
// network file system may report a failed write only there).
bool CloseAfter(int fd, bool ok, int* error)
{
    if (!ok)
        *error = errno;
    if (::close(fd) != 0 && ok) {
        *error = errno;
        ok = false;
    }
    return ok;
}

// A FIFO, a terminal, a device: there is nothing to replace, only something to write to.
bool WriteInPlace(const std::string& path, std::span<const std::uint8_t> contents, int* error)
{
    // A FIFO opens once it has a reader. A signal whose handler asks not to restart calls
    // ends the wait (EINTR), so that a stop is not swallowed by a new open.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *error = errno;
        return false;
    }
    return CloseAfter(fd, WriteAll(fd, contents), error);
}

// The open of a FIFO without a reader fails at once with ENXIO when it must not block;
// it is tried again each slice until a reader comes or the wait is stopped.
int OpenWaiting(const std::string& path, const OutputWait& wait)
{
    for (;;) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        if (fd >= 0 || (errno != ENXIO && errno != EINTR))
            return fd;
        if (wait.shouldStop()) {
            errno = EINTR;
            return -1;
        }
        if (errno == ENXIO)
            ::poll(nullptr, 0, wait.sliceMs);
    }
}

// Like WriteAll, on a descriptor that does not block: a full pipe is waited on in slices.
bool WriteAllWaiting(int fd, std::span<const std::uint8_t> data, const OutputWait& wait)
{
    while (!data.empty()) {
        const ssize_t written = ::write(fd, data.data(), data.size());
        if (written >= 0) {
            data = data.subspan(static_cast<std::size_t>(written));
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return false;
        if (wait.shouldStop()) {
            errno = EINTR;
            return false;
        }
        pollfd room{fd, POLLOUT, 0};
        ::poll(&room, 1, wait.sliceMs);
    }
    return true;
}

bool WriteInPlaceWaiting(const std::string& path, std::span<const std::uint8_t> contents, const OutputWait& wait,
                         int* error)
{
    const int fd = OpenWaiting(path, wait);
    if (fd < 0) {
        *error = errno;
        return false;
    }
    return CloseAfter(fd, WriteAllWaiting(fd, contents, wait), error);
}

// A full disk may show only when the data goes to the disk: here, not at write().
bool SyncToDisk(int fd)
{
#if defined(_POSIX_SYNCHRONIZED_IO) && _POSIX_SYNCHRONIZED_IO > 0
    const int result = ::fdatasync(fd);
#else
    const int result = ::fsync(fd);
#endif
    return result == 0 || errno == EINVAL; // EINVAL: a file system that cannot sync
}

// A fresh name beside `path` for the new contents, until they are whole: "f.png.Xa3k9Q".
std::string TemporaryNameBeside(const std::string& path)
{
    static constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> letter(0, kLetters.size() - 1);
    std::string name = path + '.';
    for (int i = 0; i < 6; ++i)
        name += kLetters[letter(random)];
    return name;
}

// The path with every symbolic link and "." or ".." resolved; the path itself where it
// cannot be resolved.
std::string ResolvedPath(const std::string& path)
{
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    return resolved ? std::string(resolved.get()) : path;
}

// Writes the contents under a fresh name beside `path`, makes sure they reached the disk,
// and only then puts them in the place of `path`. `existing` is the file there, if any:
// the new one gets its permissions.
bool ReplaceWhole(const std::string& path, std::span<const std::uint8_t> contents, const struct stat* existing,
                  int* error)
{
    const mode_t mode = existing ? (existing->st_mode & 07777) : 0666;
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary = TemporaryNameBeside(path);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST && errno != EINTR) {
            *error = errno;
            return false;
        }
    }
    if (fd < 0) {
        *error = EEXIST;
        return false;
    }
    // The mode given to open() passes the umask; an existing file's permissions do not.
    if (existing)
        (void)::fchmod(fd, mode);
    bool ok = WriteAll(fd, contents) && SyncToDisk(fd);
    ok = CloseAfter(fd, ok, error);
    if (ok && ::rename(temporary.c_str(), path.c_str()) != 0) {
        *error = errno;
        ok = false;
    }
    if (!ok)
        ::unlink(temporary.c_str());
    return ok;
}

bool WriteToPath(const std::string& path, std::span<const std::uint8_t> contents, int* error,
                 const OutputWait& wait = {})
{
    // Nothing to name: no file beside it either.
    if (path.empty()) {
        *error = ENOENT;
        return false;
    }
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return ReplaceWhole(path, contents, nullptr, error); // new; opening it tells what is wrong
    if (!S_ISREG(status.st_mode))
        return wait.shouldStop ? WriteInPlaceWaiting(path, contents, wait, error) : WriteInPlace(path, contents, error);
    // A file the user may not write is not replaced either, though its folder would allow it.
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
        *error = errno;
        return false;
    }
    // A symbolic link stays a link: the file it leads to gets the new contents.
    return ReplaceWhole(ResolvedPath(path), contents, &status, error);
}

} // namespace

bool WriteFileWhole(const std::filesystem::path& path, std::span<const std::uint8_t> contents, std::string* reason)
{
    int error = 0;
    if (WriteToPath(path.native(), contents, &error))
        return true;
    if (reason)
        *reason = std::generic_category().message(error);
    return false;
}

bool WriteFileWhole(const std::filesystem::path& path, std::span<const std::uint8_t> contents, std::string* reason,
                    const OutputWait& wait)
{
    int error = 0;
    if (WriteToPath(path.native(), contents, &error, wait))
        return true;
    if (reason)
        *reason = std::generic_category().message(error);
    return false;
}

bool IsWrittenInPlace(const std::filesystem::path& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode);
}
