// SPDX-License-Identifier: MIT
#include "bench/Child.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs a child program with its stdout and stderr on two pipes and hands back what it wrote and
// how it ended. SpawnWithOutputPipe fills a ChildProcess. The caller may then take output from
// outputFd, by ReadLine or by its own reads. FinishChild comes last: it drains what is left,
// closes both pipes, collects the exit status and resets the struct.
extern char** environ;

namespace {

// The pointers borrow the strings' own buffers, so argv must stay alive and unchanged until the
// spawn call has returned.
std::vector<char*> ArgumentPointers(const std::vector<std::string>& argv)
{
    std::vector<char*> pointers;
    for (const std::string& argument : argv)
        pointers.push_back(const_cast<char*>(argument.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

std::string ReadToEnd(int fd)
{
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return text;
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

} // namespace

bool SpawnWithOutputPipe(const std::vector<std::string>& argv, ChildProcess& child)
{
    int output[2];
    int errors[2];
    // Close-on-exec keeps the four pipe ends out of the started program. The dup2 copies on stdout
    // and stderr do not inherit the flag, so those two survive.
    if (pipe2(output, O_CLOEXEC) != 0)
        return false;
    if (pipe2(errors, O_CLOEXEC) != 0) {
        close(output[0]);
        close(output[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
    std::vector<char*> arguments = ArgumentPointers(argv);
    const int error = posix_spawn(&child.pid, arguments[0], &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write ends: while one is open, a read never sees the end of the
    // output.
    close(output[1]);
    close(errors[1]);
    // posix_spawn returns the error number itself, so strerror gets that and not errno.
    if (error != 0) {
        std::fprintf(stderr, "run_benchmarks: cannot start %s: %s\n", argv[0].c_str(), std::strerror(error));
        close(output[0]);
        close(errors[0]);
        child = {};
        return false;
    }
    child.outputFd = output[0];
    child.errorFd = errors[0];
    return true;
}

std::string ReadLine(int fd)
{
    std::string line;
    char c = 0;
    for (;;) {
        // One byte per read, so nothing past the newline is taken from the pipe and later reads
        // start at the next line.
        const ssize_t got = read(fd, &c, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0 || c == '\n')
            return line;
        line += c;
    }
}

std::string FinishChild(ChildProcess& child, int* exitCode, std::string* errors)
{
    const std::string rest = ReadToEnd(child.outputFd);
    const std::string errorText = ReadToEnd(child.errorFd);
    if (errors)
        *errors = errorText;
    close(child.outputFd);
    close(child.errorFd);
    int status = 0;
    while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (exitCode)
        *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Back to -1 in each field, so the closed descriptors and the collected pid cannot be used
    // again.
    child = {};
    return rest;
}
