// SPDX-License-Identifier: MIT
#include "platform/SerialLocks.h"

#include <QStandardPaths>

#include <cerrno>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The folders Qt Serial Port looks in, in its order: the first one that is readable and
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

LockRefusal ExplainLockRefusal(const QByteArray& location)
{
    LockRefusal refusal;
    const QByteArray fileName = LockFileName(location);
    const QList<QByteArray> folders = LockFolders();
    QByteArray folder;
    for (const QByteArray& candidate : folders)
        if (access(candidate.constData(), R_OK) == 0 &&
            (access((candidate + fileName).constData(), F_OK) == 0 || access(candidate.constData(), W_OK) == 0)) {
            folder = candidate;
            break;
        }
    if (folder.isEmpty()) {
        // No folder takes a lock file: say why the first one that exists does not.
        for (const QByteArray& candidate : folders)
            if (access(candidate.constData(), F_OK) == 0) {
                refusal.code = WriteRefusal(candidate);
                if (refusal.code == 0)
                    refusal.code = access(candidate.constData(), R_OK) == 0 ? EACCES : errno;
                break;
            }
        if (refusal.code == 0)
            refusal.code = ENOENT;
        return refusal;
    }

    refusal.lockPath = folder + fileName;
    if (access(refusal.lockPath.constData(), F_OK) == 0) {
        refusal.holderKnown = ReadHolder(refusal.lockPath, refusal.holder);
        // A lock file without a live holder stays only where it cannot be removed.
        const int folderRefusal = refusal.holderKnown ? 0 : WriteRefusal(folder);
        refusal.code = folderRefusal != 0 ? folderRefusal : EBUSY;
        return refusal;
    }
    const int fd = open(refusal.lockPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd == -1) {
        refusal.code = errno == EEXIST ? EBUSY : errno;
        return refusal;
    }
    close(fd);
    unlink(refusal.lockPath.constData());
    refusal.code = 0;
    return refusal;
}
