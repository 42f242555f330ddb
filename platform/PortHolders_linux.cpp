// SPDX-License-Identifier: MIT
#include "platform/PortHolders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <cstring>
#include <string>

namespace {

// The master ends of all pseudo-terminals are one device, /dev/ptmx.
constexpr unsigned kPtmxMajor = 5;
constexpr unsigned kPtmxMinor = 2;
// Slave ends: majors 136 to 143, 256 minors each.
constexpr unsigned kPtySlaveFirstMajor = 136;
constexpr unsigned kPtySlaveLastMajor = 143;

long long PidOfEntry(const char* name)
{
    char* end = nullptr;
    const long long pid = std::strtoll(name, &end, 10);
    return (end != name && *end == '\0' && pid > 0) ? pid : 0;
}

// The pty number of a slave device, or -1 for anything else.
long long PtyIndexOf(dev_t device)
{
    const unsigned major = ::major(device);
    if (major < kPtySlaveFirstMajor || major > kPtySlaveLastMajor)
        return -1;
    return static_cast<long long>(major - kPtySlaveFirstMajor) * 256 + ::minor(device);
}

// A number from a descriptor's fdinfo ("flags:" in octal, "tty-index:" in decimal), or -1.
long long FdInfoField(const std::string& fdinfoPath, const std::string& field, int base)
{
    std::ifstream info(fdinfoPath);
    std::string line;
    while (std::getline(info, line))
        if (line.starts_with(field)) {
            const char* start = line.c_str() + field.size();
            char* end = nullptr;
            errno = 0;
            const long long value = std::strtoll(start, &end, base);
            return end != start && errno == 0 ? value : -1;
        }
    return -1;
}

// A descriptor opened only to name the file (O_PATH) reads and writes nothing.
bool OnlyNamesTheFile(const std::string& fdinfoPath)
{
    const long long flags = FdInfoField(fdinfoPath, "flags:", 8);
    return flags != -1 && (flags & O_PATH) != 0;
}

struct Openers {
    bool opensDevice = false;
    bool isFarEnd = false;
};

Openers ExamineProcess(const std::string& processDir, dev_t device, long long ptyIndex)
{
    Openers found;
    DIR* fds = opendir((processDir + "/fd").c_str());
    if (!fds)
        return found; // gone, or not ours to inspect
    while (const dirent* entry = readdir(fds)) {
        if (entry->d_name[0] == '.')
            continue;
        struct stat target {};
        if (stat((processDir + "/fd/" + entry->d_name).c_str(), &target) != 0) {
            // Not ours to inspect: none of its other descriptors will be either.
            if (errno == EACCES || errno == EPERM)
                break;
            continue;
        }
        if (!S_ISCHR(target.st_mode))
            continue;
        const std::string fdinfo = processDir + "/fdinfo/" + entry->d_name;
        if (target.st_rdev == device && !OnlyNamesTheFile(fdinfo))
            found.opensDevice = true;
        else if (ptyIndex >= 0 && target.st_rdev == makedev(kPtmxMajor, kPtmxMinor) &&
                 FdInfoField(fdinfo, "tty-index:", 10) == ptyIndex)
            found.isFarEnd = true;
    }
    closedir(fds);
    return found;
}

} // namespace

std::string CommandOfProcess(long long pid)
{
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string command;
    std::getline(comm, command);
    while (!command.empty() && std::isspace(static_cast<unsigned char>(command.back())))
        command.pop_back();
    return command;
}

std::vector<PortHolder> OtherHoldersOf(const std::string& devicePath)
{
    std::vector<PortHolder> holders;
    struct stat target {};
    if (stat(devicePath.c_str(), &target) != 0 || !S_ISCHR(target.st_mode))
        return holders;
    // Every open of the pty multiplexer is a line of its own: nobody else holds ours.
    if (target.st_rdev == makedev(kPtmxMajor, kPtmxMinor))
        return holders;
    const long long ptyIndex = PtyIndexOf(target.st_rdev);
    const long long self = getpid();
    DIR* processes = opendir("/proc");
    if (!processes)
        return holders;
    while (const dirent* entry = readdir(processes)) {
        const long long pid = PidOfEntry(entry->d_name);
        if (pid == 0 || pid == self)
            continue;
        const std::string processDir = std::string("/proc/") + entry->d_name;
        const Openers openers = ExamineProcess(processDir, target.st_rdev, ptyIndex);
        if (!openers.opensDevice || openers.isFarEnd)
            continue;
        // A process that ended while it was looked at holds nothing any more.
        const std::string command = CommandOfProcess(pid);
        if (command.empty() && access(processDir.c_str(), F_OK) != 0)
            continue;
        holders.push_back({pid, command});
    }
    closedir(processes);
    return holders;
}
