// SPDX-License-Identifier: MIT
// Holds a serial port open the way another program would, until its input closes: as
// serial programs do, with a lock file and an exclusive open; with --plain as a bare
// open() the way `cat` or a stray script holds it, with no lock file at all; with
// --path-only as a descriptor that only names the device (O_PATH), which reads and
// writes nothing.
#include "platform/SerialLocks.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

namespace {

// The lock file taken, given back when the holder lets go.
decltype(LockRefusal::lockPath) heldLock;

int OpenBare(const char* device, int flags)
{
    const int fd = open(device, flags);
    if (fd == -1)
        std::fprintf(stderr, "hold_port: %s\n", std::strerror(errno));
    return fd;
}

// The lock file under the device's resolved name, as every program that honours the locks
// takes it, then the device, exclusively.
bool HoldLocked(const char* device)
{
    char resolved[PATH_MAX];
    const LockRefusal lock = TakeSerialLock(realpath(device, resolved) != nullptr ? resolved : device);
    if (lock.code != 0) {
        std::fprintf(stderr, "hold_port: no lock file: %s\n", std::strerror(lock.code));
        return false;
    }
    const int fd = OpenBare(device, O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd == -1 || ioctl(fd, TIOCEXCL) != 0) {
        ReleaseSerialLock(lock.lockPath);
        return false;
    }
    heldLock = lock.lockPath;
    return true;
}

bool Hold(const std::string& mode, const char* device)
{
    if (mode == "--plain")
        return OpenBare(device, O_RDWR | O_NOCTTY | O_NONBLOCK) != -1;
    if (mode == "--path-only")
        return OpenBare(device, O_PATH) != -1;
    return HoldLocked(device);
}

} // namespace

int main(int argc, char* argv[])
{
    const std::string mode = argc == 3 ? argv[1] : "";
    if (argc < 2 || argc > 3 || (argc == 3 && mode != "--plain" && mode != "--path-only")) {
        std::fprintf(stderr, "usage: hold_port [--plain | --path-only] DEVICE\n");
        return 2;
    }
    if (!Hold(mode, argv[argc - 1]))
        return 1;
    std::printf("held\n");
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    ReleaseSerialLock(heldLock);
    return 0;
}
