// SPDX-License-Identifier: MIT
// Opens a device the way the program's connect does, in a process of its own, and says
// what came of it: "opened", or the error box's text. For tests that change what the
// process sees of the system (its mounts) without touching the test's own.
#include "link/Link.h"
#include "platform/SystemError.h"

#include <cstdio>
#include <string>

using namespace camlink;

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: open_port DEVICE\n");
        return 2;
    }
    SerialLink link;
    const LinkError error = link.open(argv[1]);
    const std::string outcome = error ? TrimSystemMessage(error.message) : std::string("opened");
    std::printf("%s\n", outcome.c_str());
    return 0;
}
