// SPDX-License-Identifier: MIT
#pragma once

// The line of an open serial device in one call: its input and control flags together
// with the speed, any number of bits per second where the system takes it (custom rates
// on Linux), the usual rates elsewhere. One call, so that a driver takes all of it or
// none. Errno values, 0 for success.

namespace serial {

// `inputFlags` and `controlFlags` as termios has them; the speed bits of `controlFlags`
// are replaced.
int ApplyLine(int fd, unsigned inputFlags, unsigned controlFlags, int bitsPerSecond);
int ReadSpeed(int fd, int& bitsPerSecond);

} // namespace serial
