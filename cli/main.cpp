// SPDX-License-Identifier: MIT
// skarvelo-cli: the camera from the command line or a script. Same wire protocol, same
// serial link and time-outs as the window; no display needed.
#include "cli/CommandLine.h"
#include "cli/Commands.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char* argv[])
{
    // Arguments are bytes: names that are no UTF-8 stay as given.
    const std::vector<std::string> arguments(argv, argv + argc);
    cli::Request request;
    try {
        request = cli::ParseCommandLine(arguments);
    } catch (const cli::UsageError& error) {
        std::fprintf(stderr, "skarvelo-cli: %s\n", error.message.c_str());
        return cli::kUsageError;
    }
    return cli::RunRequest(request);
}
