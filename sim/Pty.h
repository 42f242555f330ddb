// SPDX-License-Identifier: MIT
#pragma once

// Pseudo-terminal pairs for the simulated camera adapter: the adapter serves the master
// end, the program opens the slave end like any serial port. Plain POSIX, no Qt.

#include <string>

struct PtyPair {
    int masterFd = -1;     // non-blocking, close-on-exec
    std::string slavePath; // what a serial-port user opens
};

// Opens a new pty pair. On failure returns false and, if `error` is given, says why.
bool OpenPtyPair(PtyPair& pair, std::string* error = nullptr);

// Opens a terminal without making it the controlling terminal, non-blocking and
// close-on-exec, and puts the line in raw mode (8N1, no echo, no translation) at
// `bitsPerSecond` if that is a standard rate, otherwise at the speed it had.
// Returns the fd, or -1 with errno set.
int OpenRawTerminal(const std::string& path, int bitsPerSecond = 0);

// The output speed the slave side of a pty has set, in bits per second, read through
// its master; 0 if unknown. Custom (non-standard) rates are seen on Linux.
int LineSpeedOfMaster(int masterFd);

// Bytes waiting to be read on a terminal fd (its input queue), or -1.
int PendingInput(int terminalFd);

// Closes `fd` if it is open and marks it closed.
void CloseFd(int& fd);

// What only some systems have, in files of their own (Pty_linux.cpp, Pty_other.cpp).

// The slave path of a master, thread-safe where the system allows; false if unknown.
bool SlavePathOf(int masterFd, std::string& path);
// The output speed set on the slave through its master, in bits per second, custom
// rates included; 0 where the system does not tell.
int CustomOutputSpeed(int masterFd);
