// SPDX-License-Identifier: MIT
#include "platform/SerialSpeed.h"

#include <cerrno>
#include <termios.h>
#include <utility>

namespace serial {
namespace {

constexpr std::pair<int, speed_t> kRates[] = {
    {50, B50},       {75, B75},       {110, B110},     {134, B134},     {150, B150},   {200, B200},
    {300, B300},     {600, B600},     {1200, B1200},   {1800, B1800},   {2400, B2400}, {4800, B4800},
    {9600, B9600},   {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200},
    {230400, B230400},
};

} // namespace

int ApplyLine(int fd, unsigned inputFlags, unsigned controlFlags, int bitsPerSecond)
{
    // Zero-filled, then loaded with the port's present settings, so fields not assigned below keep
    // what the driver reports.
    termios settings{};
    if (tcgetattr(fd, &settings) != 0)
        return errno;
    settings.c_iflag = inputFlags;
    settings.c_cflag = controlFlags;
    // The speed goes in after the flags, as some systems keep its code inside c_cflag, where a
    // later assignment would wipe it out. 9600 finds B9600.
    for (const auto& [rate, code] : kRates)
        if (rate == bitsPerSecond) {
            cfsetispeed(&settings, code);
            cfsetospeed(&settings, code);
            return tcsetattr(fd, TCSANOW, &settings) == 0 ? 0 : errno;
        }
    // A rate missing from kRates, such as 12345, ends here with the port untouched, since only the
    // local copy was changed.
    return EINVAL;
}

int ReadSpeed(int fd, int& bitsPerSecond)
{
    termios settings{};
    if (tcgetattr(fd, &settings) != 0)
        return errno;
    const speed_t code = cfgetospeed(&settings);
    for (const auto& [rate, known] : kRates)
        if (known == code) {
            bitsPerSecond = rate;
            return 0;
        }
    // A code that is not in the table is no failure: the caller gets 0 as the speed and must
    // expect it.
    bitsPerSecond = 0;
    return 0;
}

} // namespace serial
