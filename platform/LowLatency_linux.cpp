// SPDX-License-Identifier: MIT
#include "platform/LowLatency.h"

#include <fstream>
#include <string>

#include <linux/serial.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace serial {

namespace {

constexpr int kUsualLatencyTimerMs = 16;

// Unix98 pseudo-terminal slaves (/dev/pts/N) take these majors.
constexpr unsigned kFirstPtySlaveMajor = 136;
constexpr unsigned kLastPtySlaveMajor = 143;

// The latency timer a USB serial driver shows in sysfs (FTDI's), in ms; -1 where none.
int LatencyTimerMs(dev_t device)
{
    const std::string path = "/sys/dev/char/" + std::to_string(major(device)) + ":" + std::to_string(minor(device)) +
                             "/device/latency_timer";
    std::ifstream file(path);
    int ms = -1;
    if (!(file >> ms) || ms < 0)
        return -1;
    return ms;
}

} // namespace

void AskLowLatency(int fd)
{
    serial_struct settings{};
    if (ioctl(fd, TIOCGSERIAL, &settings) != 0 || (settings.flags & ASYNC_LOW_LATENCY) != 0)
        return;
    settings.flags |= ASYNC_LOW_LATENCY;
    // Some drivers refuse the change (or a user may not make it): the line works as before.
    ioctl(fd, TIOCSSERIAL, &settings);
}

int HandOverMs(int fd)
{
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISCHR(status.st_mode))
        return kUsualLatencyTimerMs;
    const unsigned deviceMajor = major(status.st_rdev);
    if (deviceMajor >= kFirstPtySlaveMajor && deviceMajor <= kLastPtySlaveMajor)
        return 0;
    const int timer = LatencyTimerMs(status.st_rdev);
    return timer >= 0 ? timer : kUsualLatencyTimerMs;
}

} // namespace serial
