// SPDX-License-Identifier: MIT
// skarvelo_ports with one entry that cannot be told in full: the library's own code, built
// into the test, with COM1 named as the client's --com1 names it.

#include "platform/ComPorts.h"
#include "skarvelo.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {

TEST(SkarveloPorts, OneDeviceTooLongIsReportedAndTheOthersFilled)
{
    const std::string tooLong = "/dev/" + std::string(1100, 'x');
    SetComDevice(1, tooLong);
    SetComDevice(3, "/dev/ttyS7");
    skarvelo_port ports[SKARVELO_PORT_COUNT];
    for (skarvelo_port& port : ports)
        port = {"junk", "junk", "junk", 5, 5};
    skarvelo_error error{};
    EXPECT_EQ(skarvelo_ports(ports, &error), SKARVELO_ERROR_ARGUMENT);
    EXPECT_EQ(error.errno_code, ENAMETOOLONG);
    EXPECT_STREQ(error.message, "COM1: the device's name is too long for skarvelo_port");
    EXPECT_STREQ(ports[0].name, "COM1");
    EXPECT_STREQ(ports[0].device, "") << "a device name cut short would name another device";
    const char* const names[] = {"COM1", "COM2", "COM3", "COM4"};
    for (int i = 1; i < SKARVELO_PORT_COUNT; ++i)
        EXPECT_STREQ(ports[i].name, names[i]);
    EXPECT_STREQ(ports[2].device, "/dev/ttyS7");
}

} // namespace
