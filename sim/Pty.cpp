// SPDX-License-Identifier: MIT
#include "sim/Pty.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Creates pseudo-terminals, opens their slave ends and translates between numeric bit rates and
// termios speed codes. OpenPtyPair prepares a master and yields the slave's path, which
// OpenRawTerminal can then open. LineSpeedOfMaster asks the platform helper first and falls back
// to the code table. Failures are reported through errno, so the order of cleanup matters wherever
// errno is still to be read.
struct SpeedCode {
    speed_t code;
    int bitsPerSecond;
};

constexpr SpeedCode kSpeedCodes[] = {
    {B50, 50},           {B75, 75},     {B110, 110},   {B134, 134},     {B150, 150},
    {B200, 200},         {B300, 300},   {B600, 600},   {B1200, 1200},   {B1800, 1800},
    {B2400, 2400},       {B4800, 4800}, {B9600, 9600}, {B19200, 19200}, {B38400, 38400},
#ifdef B57600
    {B57600, 57600},
#endif
#ifdef B115200
    {B115200, 115200},
#endif
#ifdef B230400
    {B230400, 230400},
#endif
#ifdef B460800
    {B460800, 460800},
#endif
#ifdef B500000
    {B500000, 500000},
#endif
#ifdef B576000
    {B576000, 576000},
#endif
#ifdef B921600
    {B921600, 921600},
#endif
#ifdef B1000000
    {B1000000, 1000000},
#endif
#ifdef B1500000
    {B1500000, 1500000},
#endif
#ifdef B2000000
    {B2000000, 2000000},
#endif
#ifdef B3000000
    {B3000000, 3000000},
#endif
#ifdef B4000000
    {B4000000, 4000000},
#endif
};

int BitsPerSecondOf(speed_t code)
{
    for (const SpeedCode& entry : kSpeedCodes)
        if (entry.code == code)
            return entry.bitsPerSecond;
    // Zero stands for unknown. B0 has no table entry, so it ends up here too.
    return 0;
}

bool SpeedCodeOf(int bitsPerSecond, speed_t& code)
{
    // `code` stays untouched when nothing matches, so the caller has to look at the result before
    // using it.
    for (const SpeedCode& entry : kSpeedCodes) {
        if (entry.bitsPerSecond == bitsPerSecond) {
            code = entry.code;
            return true;
        }
    }
    return false;
}

bool AddFdFlags(int fd, int statusFlags, int descriptorFlags)
{
    // F_SETFL and F_SETFD replace the whole set, so the present flags are read first and added to.
    // A failed read stops the chain before its -1 could be written back as all bits set.
    const int status = fcntl(fd, F_GETFL);
    const int descriptor = fcntl(fd, F_GETFD);
    return status != -1 && descriptor != -1 && fcntl(fd, F_SETFL, status | statusFlags) == 0 &&
           fcntl(fd, F_SETFD, descriptor | descriptorFlags) == 0;
}

bool Fail(std::string* error, const char* step)
{
    // Reads errno, so it has to run before any cleanup call that could overwrite it.
    if (error != nullptr)
        *error = std::string(step) + ": " + std::strerror(errno);
    return false;
}

} // namespace

bool OpenPtyPair(PtyPair& pair, std::string* error)
{
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master == -1)
        return Fail(error, "posix_openpt");
    std::string path;
    // The chain stops at the first step that fails, so one exit can report and close for all of
    // them.
    const char* failedStep = nullptr;
    if (grantpt(master) != 0)
        failedStep = "grantpt";
    else if (unlockpt(master) != 0)
        failedStep = "unlockpt";
    else if (!SlavePathOf(master, path))
        failedStep = "ptsname";
    else if (!AddFdFlags(master, O_NONBLOCK, FD_CLOEXEC))
        failedStep = "fcntl";
    if (failedStep != nullptr) {
        Fail(error, failedStep);
        CloseFd(master);
        return false;
    }
    // Only a fully prepared master gets this far: on failure `pair` keeps its old values, and on
    // success a descriptor it already held is closed, not leaked.
    CloseFd(pair.masterFd);
    pair.masterFd = master;
    pair.slavePath = std::move(path);
    return true;
}

int OpenRawTerminal(const std::string& path, int bitsPerSecond)
{
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd == -1)
        return -1;
    termios settings{};
    speed_t code{};
    bool ok = tcgetattr(fd, &settings) == 0;
    if (ok) {
        cfmakeraw(&settings);
        // A rate without an entry, such as the default 0, leaves `ok` true and keeps the speed
        // tcgetattr read.
        if (SpeedCodeOf(bitsPerSecond, code))
            ok = cfsetspeed(&settings, code) == 0;
    }
    if (!ok || tcsetattr(fd, TCSANOW, &settings) != 0) {
        // Closing may change errno, from which the caller learns why the open failed.
        const int savedErrno = errno;
        CloseFd(fd);
        errno = savedErrno;
        return -1;
    }
    return fd;
}

int LineSpeedOfMaster(int masterFd)
{
    // The helper answers 0 where it cannot tell, and then the standard speed codes decide.
    if (const int speed = CustomOutputSpeed(masterFd); speed > 0)
        return speed;
    termios settings{};
    if (tcgetattr(masterFd, &settings) != 0)
        return 0;
    return BitsPerSecondOf(cfgetospeed(&settings));
}

int PendingInput(int terminalFd)
{
    int count = 0;
    return ioctl(terminalFd, FIONREAD, &count) == 0 ? count : -1;
}

void CloseFd(int& fd)
{
    // Not retried on EINTR: on Linux the descriptor is released either way.
    if (fd != -1)
        close(fd);
    fd = -1;
}
