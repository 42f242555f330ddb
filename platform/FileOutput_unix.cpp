// SPDX-License-Identifier: MIT
#include "platform/FileOutput.h"

#include "platform/DevicePaths.h"
#include "platform/SystemError.h"

#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The whole of `data`, however many calls the system needs; false with errno set.
bool WriteAll(int fd, const QByteArray& data)
{
    const char* next = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, next, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        next += written;
        left -= written;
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
bool WriteInPlace(const QByteArray& path, const QByteArray& contents, int* error)
{
    int fd = -1;
    do {
        fd = ::open(path.constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        *error = errno;
        return false;
    }
    return CloseAfter(fd, WriteAll(fd, contents), error);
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
QByteArray TemporaryNameBeside(const QByteArray& path)
{
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray name = path + '.';
    for (int i = 0; i < 6; ++i)
        name += kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters) - 1)];
    return name;
}

// Writes the contents under a fresh name beside `path`, makes sure they reached the disk,
// and only then puts them in the place of `path`. `existing` is the file there, if any:
// the new one gets its permissions.
bool ReplaceWhole(const QByteArray& path, const QByteArray& contents, const struct stat* existing, int* error)
{
    const mode_t mode = existing ? (existing->st_mode & 07777) : 0666;
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary = TemporaryNameBeside(path);
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, mode);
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
    if (ok && ::rename(temporary.constData(), path.constData()) != 0) {
        *error = errno;
        ok = false;
    }
    if (!ok)
        ::unlink(temporary.constData());
    return ok;
}

bool WriteToPath(const QByteArray& path, const QByteArray& contents, int* error)
{
    struct stat status {};
    if (::stat(path.constData(), &status) != 0)
        return ReplaceWhole(path, contents, nullptr, error); // new; opening it tells what is wrong
    if (!S_ISREG(status.st_mode))
        return WriteInPlace(path, contents, error);
    // A file the user may not write is not replaced either, though its folder would allow it.
    if (::faccessat(AT_FDCWD, path.constData(), W_OK, AT_EACCESS) != 0) {
        *error = errno;
        return false;
    }
    // A symbolic link stays a link: the file it leads to gets the new contents.
    return ReplaceWhole(ResolvedPath(path), contents, &status, error);
}

} // namespace

bool WriteFileWhole(const QString& path, const QByteArray& contents, QString* reason)
{
    int error = 0;
    if (WriteToPath(ToLocalBytes(path), contents, &error))
        return true;
    if (reason)
        *reason = QString::fromStdString(SystemMessageFor(error));
    return false;
}

bool IsWrittenInPlace(const QString& path)
{
    struct stat status {};
    return ::stat(ToLocalBytes(path).constData(), &status) == 0 && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode);
}
