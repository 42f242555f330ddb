// SPDX-License-Identifier: MIT
// skarvelo-cli: the camera from the command line or a script. Same wire protocol, same
// serial link and time-outs as the window; no display needed.
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "platform/LocalText.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    cli::Request request;
    try {
        request = cli::ParseCommandLine(ArgumentsFromLocalBytes(argc, argv));
    } catch (const cli::UsageError& error) {
        std::fprintf(stderr, "skarvelo-cli: %s\n", ToLocalBytes(error.message).constData());
        return cli::kUsageError;
    }
    return cli::RunRequest(request);
}
