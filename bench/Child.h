// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

// A child program with its stdout and stderr on pipes to us.
struct ChildProcess {
    pid_t pid = -1;
    int outputFd = -1;
    int errorFd = -1;
};

// Starts argv[0] (a path) with our environment. False, with a message on stderr, on failure.
// Its stderr is kept apart and read once it has ended (FinishChild), so keep it small.
bool SpawnWithOutputPipe(const std::vector<std::string>& argv, ChildProcess& child);

// Blocks until a whole line (without its newline) or the end of the output.
std::string ReadLine(int fd);

// Reads the rest of the output, closes the pipes and waits for the child; returns the
// remaining output. `exitCode` gets the exit status, or -1 if the child did not exit;
// `errors` what it wrote to stderr.
std::string FinishChild(ChildProcess& child, int* exitCode = nullptr, std::string* errors = nullptr);
