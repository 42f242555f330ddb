// SPDX-License-Identifier: MIT
#include "platform/SerialLocks.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The folders serial programs look in, in this order: the first one that is readable and
// either holds the device's lock file or is writable takes it.
std::vector<std::string> LockFolders()
{
    std::vector<std::string> folders{"/var/lock", "/etc/locks", "/var/spool/locks",  "/var/spool/uucp",
                                     "/tmp",      "/var/tmp",   "/var/lock/lockdev", "/run/lock"};
    const char* temporary = std::getenv("TMPDIR");
    folders.emplace_back(temporary && *temporary ? temporary : "/tmp");
    return folders;
}

// "/dev/ttyUSB0" locks as "LCK..ttyUSB0", any other path with its slashes made "_".
std::string LockFileName(const std::string& location)
{
    std::string name = location.starts_with("/dev/") ? location.substr(5) : location;
    for (char& c : name)
        if (c == '/')
            c = '_';
    return "/LCK.." + name;
}

bool ProcessAlive(pid_t pid)
{
    return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM);
}

// The pid a lock file names: digits only, and a value a process can have. Anything else
// (a word, a number past pid_t) names no process, so the lock is stale.
bool ParsePid(const std::string& text, pid_t& pid)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), pid);
    return failure == std::errc() && end == text.data() + text.size() && pid > 0;
}

std::string Trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// A lock file holds the holder's pid on its first line and its name on the second.
bool ReadHolderFrom(int fd, PortHolder& holder)
{
    char buffer[512];
    const ssize_t got = pread(fd, buffer, sizeof buffer, 0);
    if (got <= 0)
        return false;
    std::istringstream lines(std::string(buffer, std::size_t(got)));
    std::string pidLine, nameLine;
    std::getline(lines, pidLine);
    std::getline(lines, nameLine);
    pid_t pid = 0;
    if (!ParsePid(Trimmed(pidLine), pid) || !ProcessAlive(pid))
        return false;
    holder.pid = pid;
    holder.command = CommandOfProcess(holder.pid);
    if (holder.command.empty())
        holder.command = Trimmed(nameLine);
    return true;
}

// Why nothing can be written into `folder`.
int WriteRefusal(const std::string& folder)
{
    return access(folder.c_str(), W_OK) == 0 ? 0 : errno;
}

// The first folder that is readable and either holds the device's lock file or takes a
// new one; failing that, `refusal.code` says why the first existing folder does not.
std::string LockFolderFor(const std::string& fileName, LockRefusal& refusal)
{
    const std::vector<std::string> folders = LockFolders();
    for (const std::string& candidate : folders)
        if (access(candidate.c_str(), R_OK) == 0 &&
            (access((candidate + fileName).c_str(), F_OK) == 0 || access(candidate.c_str(), W_OK) == 0))
            return candidate;
    for (const std::string& candidate : folders)
        if (access(candidate.c_str(), F_OK) == 0) {
            refusal.code = WriteRefusal(candidate);
            if (refusal.code == 0)
                refusal.code = access(candidate.c_str(), R_OK) == 0 ? EACCES : errno;
            return {};
        }
    refusal.code = ENOENT;
    return {};
}

// What other programs read from a lock file: our pid, our name, the machine's name.
std::string LockContent()
{
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    return std::to_string(getpid()) + "\nskarvelo\n" + host + "\n";
}

bool WriteWhole(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        done += std::size_t(put);
    }
    return true;
}

// Our lock file, whole, under a fresh name in the lock folder; it becomes the lock by
// link() or rename(), so that nobody ever sees it empty or half written. Empty on failure
// (`code` says why).
std::string WriteCandidate(const std::string& folder, int& code)
{
    thread_local std::mt19937 random{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string path =
            folder + "/.skarvelo-lock." + std::to_string(getpid()) + "." + std::to_string(random() % 1000000);
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd == -1 && errno == EEXIST)
            continue;
        if (fd == -1) {
            code = errno;
            return {};
        }
        const bool written = WriteWhole(fd, LockContent());
        code = written ? 0 : (errno != 0 ? errno : EIO);
        close(fd);
        if (written)
            return path;
        unlink(path.c_str());
        return {};
    }
    code = EEXIST;
    return {};
}

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

enum class Takeover { Taken, Held, Changed, Failed };

// A lock file is there. Under an flock of that very file (which only takers-over use, and
// which ends with its process), it is read once more: still the file at the lock's path
// and without a live holder, it is replaced by ours in one rename, so that the lock's path
// never stands empty and two takers-over never both win.
Takeover TakeOverStale(const std::string& lockPath, const std::string& candidate, LockRefusal& refusal)
{
    const int fd = open(lockPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd == -1)
        return errno == ENOENT ? Takeover::Changed : (refusal.code = errno, Takeover::Failed);
    // A file system without flock() leaves only the inode check below.
    while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    struct stat held {
    }, current{};
    Takeover outcome = Takeover::Changed;
    if (fstat(fd, &held) == 0 && stat(lockPath.c_str(), &current) == 0 && SameFile(held, current)) {
        refusal.holderKnown = ReadHolderFrom(fd, refusal.holder);
        if (refusal.holderKnown)
            outcome = Takeover::Held;
        else if (rename(candidate.c_str(), lockPath.c_str()) == 0)
            outcome = Takeover::Taken;
        else {
            refusal.code = errno;
            outcome = Takeover::Failed;
        }
    }
    close(fd);
    return outcome;
}

// Makes the lock file from the whole `candidate`: 0, EEXIST when there is one, or why not.
// A file system without hard links gets it made in place, exclusively.
int PlaceLockFile(const std::string& candidate, const std::string& lockPath)
{
    if (link(candidate.c_str(), lockPath.c_str()) == 0)
        return 0;
    if (errno != EPERM && errno != EOPNOTSUPP)
        return errno;
    const int fd = open(lockPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd == -1)
        return errno;
    const bool written = WriteWhole(fd, LockContent());
    const int code = written ? 0 : (errno != 0 ? errno : EIO);
    close(fd);
    if (!written)
        unlink(lockPath.c_str());
    return code;
}

// Takes the lock at `lockPath` with the whole lock file `candidate`, which is used up.
void TakeLock(const std::string& lockPath, const std::string& candidate, LockRefusal& refusal)
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        const int placed = PlaceLockFile(candidate, lockPath);
        if (placed != EEXIST) {
            refusal.code = placed;
            return;
        }
        switch (TakeOverStale(lockPath, candidate, refusal)) {
        case Takeover::Taken:
            refusal.code = 0;
            return;
        case Takeover::Held:
            refusal.code = EBUSY;
            return;
        case Takeover::Failed:
            return;
        case Takeover::Changed:
            break; // released or taken over meanwhile: look again
        }
    }
    refusal.code = EBUSY;
}

} // namespace

LockRefusal TakeSerialLock(const std::string& device)
{
    LockRefusal refusal;
    const std::string fileName = LockFileName(device);
    const std::string folder = LockFolderFor(fileName, refusal);
    if (folder.empty())
        return refusal;
    refusal.lockPath = folder + fileName;
    const std::string candidate = WriteCandidate(folder, refusal.code);
    if (candidate.empty())
        return refusal;
    TakeLock(refusal.lockPath, candidate, refusal);
    unlink(candidate.c_str()); // after a link: the lock holds the file; after a rename: gone already
    return refusal;
}

void ReleaseSerialLock(const std::string& lockPath)
{
    if (lockPath.empty())
        return;
    // Only our own: a lock that names another process is not ours to remove.
    const int fd = open(lockPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd == -1)
        return;
    char buffer[64];
    const ssize_t got = pread(fd, buffer, sizeof buffer, 0);
    close(fd);
    const std::string text(buffer, got > 0 ? std::size_t(got) : 0);
    pid_t pid = 0;
    if (ParsePid(Trimmed(text.substr(0, text.find('\n'))), pid) && pid != getpid())
        return;
    unlink(lockPath.c_str());
}
