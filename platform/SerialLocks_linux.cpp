// SPDX-License-Identifier: MIT
#include "platform/SerialLocks.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sstream>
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

bool ProcessAlive(long long pid)
{
    return pid > 0 && (kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

std::string Trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// A lock file holds the holder's pid on its first line and its name on the second.
bool ReadHolder(const std::string& lockPath, PortHolder& holder)
{
    const int fd = open(lockPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd == -1)
        return false;
    char buffer[512];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    close(fd);
    if (got <= 0)
        return false;
    std::istringstream lines(std::string(buffer, std::size_t(got)));
    std::string pidLine, nameLine;
    std::getline(lines, pidLine);
    std::getline(lines, nameLine);
    const std::string pidText = Trimmed(pidLine);
    char* end = nullptr;
    holder.pid = std::strtoll(pidText.c_str(), &end, 10);
    if (pidText.empty() || *end != '\0' || !ProcessAlive(holder.pid))
        return false;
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

// One attempt at making the lock file; EEXIST when there is one.
int CreateLockFile(const std::string& lockPath)
{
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

} // namespace

LockRefusal TakeSerialLock(const std::string& device)
{
    LockRefusal refusal;
    const std::string fileName = LockFileName(device);
    const std::string folder = LockFolderFor(fileName, refusal);
    if (folder.empty())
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
        if (unlink(refusal.lockPath.c_str()) != 0) {
            refusal.code = errno;
            break;
        }
    }
    return refusal;
}

bool LockHolderOf(const std::string& device, PortHolder& holder)
{
    const std::string fileName = LockFileName(device);
    for (const std::string& folder : LockFolders())
        if (access((folder + fileName).c_str(), F_OK) == 0)
            return ReadHolder(folder + fileName, holder);
    return false;
}

void ReleaseSerialLock(const std::string& lockPath)
{
    if (!lockPath.empty())
        unlink(lockPath.c_str());
}
