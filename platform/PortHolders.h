// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include <vector>

// Who else has a serial device open. An exclusive open keeps out the programs that come
// later; a program that opened the device first, without a lock file, would otherwise
// share the line with us and take our bytes.

struct PortHolder {
    long long pid = 0;
    std::string command; // the process's command name, as ps shows it
};

// The other processes that have the character device at `devicePath` open, as far as this
// user may inspect them. A process that also holds the master end of the same
// pseudo-terminal is the line's far end, not a second user of our end, and is left out.
// Empty where the system offers no way to tell.
std::vector<PortHolder> OtherHoldersOf(const std::string& devicePath);

// The command name of a process; empty if it cannot be read.
std::string CommandOfProcess(long long pid);
