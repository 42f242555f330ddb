// SPDX-License-Identifier: MIT
// skarvelo-adapter, the simulated adapter as a program of its own.
#include "sim/SimTestSupport.h"

#include <csignal>
#include <string>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace simtest;

// The program of its own: serves until SIGTERM, cleans up its link, rejects bad options.
class AdapterProgram {
public:
    // The arguments are taken by value because argv needs writable strings, and the pointers into
    // them must stay valid until execv.
    explicit AdapterProgram(std::vector<std::string> arguments)
    {
        int out[2], err[2];
        if (pipe(out) != 0 || pipe(err) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            dup2(err[1], STDERR_FILENO);
            std::vector<char*> argv{const_cast<char*>(SKARVELO_ADAPTER_PROGRAM)};
            for (std::string& argument : arguments)
                argv.push_back(argument.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            // Reached only if execv fails. _exit skips the exit handlers and buffered output
            // inherited from the test process, and 127 differs from the codes the tests expect.
            _exit(127);
        }
        // The parent gives up its write ends; otherwise a read would never see end of file after
        // the program has exited.
        close(out[1]);
        close(err[1]);
        out_ = out[0];
        err_ = err[0];
    }
    ~AdapterProgram()
    {
        // A program not yet seen to exit is killed and waited for, so a failed test leaves neither
        // a running process nor a zombie.
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        CloseFd(out_);
        CloseFd(err_);
    }

    // Reads one byte at a time so that nothing after the newline is swallowed and the next call
    // starts on the next line. At end of file it returns what it has, possibly nothing.
    std::string readLine(int fd)
    {
        std::string line;
        char c = 0;
        while (::read(fd, &c, 1) == 1 && c != '\n')
            line += c;
        return line;
    }
    std::string firstOutputLine() { return readLine(out_); }
    std::string firstErrorLine() { return readLine(err_); }

    // A signal of 0 sends nothing and just waits for the program to end by itself. An end by
    // signal gives -1, which no exit code can equal.
    int exitCode(int signal = 0)
    {
        if (signal != 0)
            kill(pid_, signal);
        int status = 0;
        const auto deadline = Clock::now() + kGenerousTimeout;
        while (waitpid(pid_, &status, WNOHANG) == 0 && Clock::now() < deadline)
            usleep(10'000);
        exited_ = WIFEXITED(status);
        return exited_ ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1, err_ = -1;
    bool exited_ = false;
};

TEST(AdapterProgram, ServesThroughItsLinkUntilTerminated)
{
    // The process number keeps test runs at the same time from sharing a link.
    const std::string link = "/tmp/skarvelo-test-link-" + std::to_string(getpid());
    AdapterProgram program({"--unpaced", "--link", link, "--seed", "1"});
    const std::string device = program.firstOutputLine();
    // Reading the first line also waits for the program to be up. The rfind at position 0 tests
    // for a prefix.
    ASSERT_EQ(device.rfind("/dev/", 0), 0u) << device;
    {
        ProgramEnd line(link);
        ASSERT_TRUE(line.isOpen());
        line.send("*");
        EXPECT_EQ(line.read(kFrameBytes), Frame(0));
    }
    // Exit code 0 shows that the program handled SIGTERM and left in order.
    EXPECT_EQ(program.exitCode(SIGTERM), 0);
    // lstat looks at the link itself; stat would follow it and also fail for a link left dangling.
    struct stat info {};
    EXPECT_NE(lstat(link.c_str(), &info), 0) << "link removed";
}

TEST(AdapterProgram, TracesEveryByteAndReplyAsItHappens)
{
    AdapterProgram program({"--unpaced", "--trace", "--deaf-to-grab"});
    const std::string device = program.firstOutputLine();
    ProgramEnd line(device);
    ASSERT_TRUE(line.isOpen());
    // The '*' (2a) is traced but gets no reply, while the '&' (26) is answered with the four bytes
    // of a spot.
    line.send("*&");
    EXPECT_EQ(program.firstOutputLine(), "recv 2a");
    EXPECT_EQ(program.firstOutputLine(), "recv 26");
    EXPECT_EQ(program.firstOutputLine(), "sent 26 4");
    EXPECT_EQ(line.read(4), SpotOf(Frame(0)));
    EXPECT_EQ(program.exitCode(SIGTERM), 0);
}

TEST(AdapterProgram, RejectsBadOptions)
{
    const std::vector<std::vector<std::string>> bad = {
        {"--rows", "100"},
        {"--bogus"},
        {"--short", "5", "--silent"},
        {"--silent", "--deaf-to-grab"},
        {"--trickle", "0"},
        {"--seed"},
        {"--extra", "x"},
        {"--spot-circle", "20"},
        {"--spot-circle", "20:0"},
        {"--spot-circle", "200:500"},
        {"--spot-circle", "20:500:64"},
        {"--spot-circle", "20:500:64:300"},
        {"--stray-row", "0"},
        {"--stray-row", "1", "--stray-byte", "2"},
        {"--burst-gap", "x"},
        {"--late-last"},
    };
    for (const auto& arguments : bad) {
        AdapterProgram program(arguments);
        // Reading the error line first waits until the program has complained or ended.
        EXPECT_NE(program.firstErrorLine(), "") << arguments[0];
        EXPECT_EQ(program.exitCode(), 2) << arguments[0];
    }
}

} // namespace
