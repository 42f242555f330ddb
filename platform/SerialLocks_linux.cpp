// SPDX-License-Identifier: MIT
#include "platform/SerialLocks.h"

#include <QStandardPaths>

#include <cerrno>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The folders serial programs look in, in this order: the first one that is readable and
// either holds the device's lock file or is writable takes it.
QList<QByteArray> LockFolders()
{
    QList<QByteArray> folders{"/var/lock", "/etc/locks", "/var/spool/locks",  "/var/spool/uucp",
                              "/tmp",      "/var/tmp",   "/var/lock/lockdev", "/run/lock"};
    folders << QStandardPaths::writableLocation(QStandardPaths::TempLocation).toLocal8Bit();
    return folders;
}

// "/dev/ttyUSB0" locks as "LCK..ttyUSB0", any other path with its slashes made "_".
QByteArray LockFileName(const QByteArray& location)
{
    QByteArray name = location.startsWith("/dev/") ? location.mid(5) : location;
    name.replace('/', '_');
    return "/LCK.." + name;
}

bool ProcessAlive(long long pid)
{
    return pid > 0 && (kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

// A lock file holds the holder's pid on its first line and its name on the second.
bool ReadHolder(const QByteArray& lockPath, PortHolder& holder)
{
    const int fd = open(lockPath.constData(), O_RDONLY | O_CLOEXEC);
    if (fd == -1)
        return false;
    char buffer[512];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    close(fd);
    if (got <= 0)
        return false;
    const QList<QByteArray> lines = QByteArray(buffer, got).split('\n');
    bool ok = false;
    holder.pid = lines.value(0).trimmed().toLongLong(&ok);
    if (!ok || !ProcessAlive(holder.pid))
        return false;
    holder.command = CommandOfProcess(holder.pid);
    if (holder.command.isEmpty())
        holder.command = QString::fromLocal8Bit(lines.value(1).trimmed());
    return true;
}

// Why nothing can be written into `folder`.
int WriteRefusal(const QByteArray& folder)
{
    return access(folder.constData(), W_OK) == 0 ? 0 : errno;
}

} // namespace

namespace {

// The first folder that is readable and either holds the device's lock file or takes a
// new one; failing that, `refusal.code` says why the first existing folder does not.
QByteArray LockFolderFor(const QByteArray& fileName, LockRefusal& refusal)
{
    const QList<QByteArray> folders = LockFolders();
    for (const QByteArray& candidate : folders)
        if (access(candidate.constData(), R_OK) == 0 &&
            (access((candidate + fileName).constData(), F_OK) == 0 || access(candidate.constData(), W_OK) == 0))
            return candidate;
    for (const QByteArray& candidate : folders)
        if (access(candidate.constData(), F_OK) == 0) {
            refusal.code = WriteRefusal(candidate);
            if (refusal.code == 0)
                refusal.code = access(candidate.constData(), R_OK) == 0 ? EACCES : errno;
            return {};
        }
    refusal.code = ENOENT;
    return {};
}

// What other programs read from a lock file: our pid, our name, the machine's name.
QByteArray LockContent()
{
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    return QByteArray::number(static_cast<qlonglong>(getpid())) + "\nskarvelo\n" + QByteArray(host) + "\n";
}

bool WriteWhole(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t put = write(fd, bytes.constData() + done, std::size_t(bytes.size() - done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        done += put;
    }
    return true;
}

// One attempt at making the lock file; EEXIST when there is one.
int CreateLockFile(const QByteArray& lockPath)
{
    const int fd = open(lockPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd == -1)
        return errno;
    const bool written = WriteWhole(fd, LockContent());
    const int code = written ? 0 : (errno != 0 ? errno : EIO);
    close(fd);
    if (!written)
        unlink(lockPath.constData());
    return code;
}

} // namespace

LockRefusal TakeSerialLock(const QByteArray& device)
{
    LockRefusal refusal;
    const QByteArray fileName = LockFileName(device);
    const QByteArray folder = LockFolderFor(fileName, refusal);
    if (folder.isEmpty())
        return refusal;
    refusal.lockPath = folder + fileName;
    for (int attempt = 0; attempt < 2; ++attempt) {
        refusal.code = CreateLockFile(refusal.lockPath);
        if (refusal.code != EEXIST)
            break;
        refusal.holderKnown = ReadHolder(refusal.lockPath, refusal.holder);
        refusal.code = EBUSY;
        if (refusal.holderKnown)
            break;
        // A lock file without a live holder is left over from a program that ended.
        if (unlink(refusal.lockPath.constData()) != 0) {
            refusal.code = errno;
            break;
        }
    }
    return refusal;
}

void ReleaseSerialLock(const QByteArray& lockPath)
{
    if (!lockPath.isEmpty())
        unlink(lockPath.constData());
}
