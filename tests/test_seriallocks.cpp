// SPDX-License-Identifier: MIT
// The lock files of serial ports against other openers: many processes opening one
// pseudo-terminal at once, and lock files left by processes that cannot be alive.

#include "link/Link.h"
#include "sim/Pty.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace camlink;

namespace {

// "/dev/pts/7" locks as "/var/lock/LCK..pts_7".
std::string LockPathOf(const std::string& device)
{
    std::string name = device.substr(5);
    for (char& c : name)
        if (c == '/')
            c = '_';
    return "/var/lock/LCK.." + name;
}

std::string FirstLine(const std::string& path)
{
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

// A pseudo-terminal for the test, its lock file removed at the end whatever happened.
class Port {
public:
    Port()
    {
        std::string error;
        if (!OpenPtyPair(pair_, &error))
            throw std::runtime_error("no pseudo-terminal: " + error);
    }
    ~Port()
    {
        ::unlink(lockPath().c_str());
        CloseFd(pair_.masterFd);
    }
    Port(const Port&) = delete;
    Port& operator=(const Port&) = delete;

    const std::string& device() const { return pair_.slavePath; }
    std::string lockPath() const { return LockPathOf(pair_.slavePath); }
    int masterFd() const { return pair_.masterFd; }

private:
    PtyPair pair_;
};

// One opener: every round it waits for the start, opens the port and, while it holds it,
// looks a few times that the lock file is there and names it. Writes one byte per round
// to `report`: 'h' held and locked, 'b' refused, 'L' held without its lock, 'e' another
// failure.
[[noreturn]] void RunOpener(const Port& port, int start, int report, int rounds)
{
    const std::string lock = port.lockPath();
    const std::string self = std::to_string(::getpid());
    for (int round = 0; round < rounds; ++round) {
        char go = 0;
        if (::read(start, &go, 1) != 1)
            ::_exit(2);
        SerialLink link;
        const LinkError error = link.open(port.device());
        char outcome = error ? (error.code == EBUSY ? 'b' : 'e') : 'h';
        for (int look = 0; outcome == 'h' && look < 10; ++look) {
            if (FirstLine(lock) != self)
                outcome = 'L';
            ::usleep(1000);
        }
        link.close();
        if (::write(report, &outcome, 1) != 1)
            ::_exit(2);
    }
    ::_exit(0);
}

TEST(SerialLocks, OpenersAtOnceNeverLeaveTheHeldPortWithoutItsLock)
{
    constexpr int kOpeners = 12;
    constexpr int kRounds = 60;
    const Port port;
    int start[2], report[2];
    ASSERT_EQ(::pipe(start), 0);
    ASSERT_EQ(::pipe(report), 0);
    std::vector<pid_t> openers;
    for (int i = 0; i < kOpeners; ++i) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(port.masterFd());
            RunOpener(port, start[0], report[1], kRounds);
        }
        openers.push_back(child);
    }
    ::close(start[0]);
    ::close(report[1]);
    std::ostringstream failures;
    for (int round = 0; round < kRounds; ++round) {
        const std::string go(kOpeners, 'g');
        ASSERT_EQ(::write(start[1], go.data(), go.size()), ssize_t(go.size()));
        std::string outcomes;
        for (int i = 0; i < kOpeners; ++i) {
            char outcome = 0;
            ASSERT_EQ(::read(report[0], &outcome, 1), 1) << "an opener ended early";
            outcomes += outcome;
        }
        if (outcomes.find_first_of("Le") != std::string::npos)
            failures << "round " << round + 1 << ": " << outcomes << "\n";
    }
    ::close(start[1]);
    ::close(report[0]);
    for (const pid_t child : openers) {
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "opener " << child << " status " << status;
    }
    // h: held with its lock; b: refused; L: held without its own lock file; e: failed.
    EXPECT_EQ(failures.str(), "");
    EXPECT_NE(::access(port.lockPath().c_str(), F_OK), 0) << port.lockPath() << " was left behind";
}

struct StaleLock {
    const char* name;
    std::string firstLine;
};

void PrintTo(const StaleLock& lock, std::ostream* out)
{
    *out << lock.name;
}

class LeftOverLock : public testing::TestWithParam<StaleLock> {};

// None of these names a process that can be alive: the lock is taken over.
TEST_P(LeftOverLock, IsTakenOver)
{
    const Port port;
    std::ofstream(port.lockPath()) << GetParam().firstLine << "\nsomething\n";
    SerialLink link;
    const LinkError error = link.open(port.device());
    EXPECT_FALSE(error) << "refused with code " << error.code << ": " << error.message;
    EXPECT_EQ(FirstLine(port.lockPath()), std::to_string(::getpid()));
    link.close();
    EXPECT_NE(::access(port.lockPath().c_str(), F_OK), 0) << port.lockPath() << " stayed after close";
}

INSTANTIATE_TEST_SUITE_P(PidsNoProcessHas, LeftOverLock,
                         testing::Values(StaleLock{"past_pid_t_by_two_to_the_32", "4294967297"},
                                         StaleLock{"a_hundred_digits", std::string(100, '7')},
                                         StaleLock{"past_long_long", "99999999999999999999"},
                                         StaleLock{"a_word", "camera"}, StaleLock{"digits_then_a_word", "12ab"},
                                         StaleLock{"negative", "-5"}, StaleLock{"zero", "0"}, StaleLock{"empty", ""}),
                         [](const testing::TestParamInfo<StaleLock>& info) { return std::string(info.param.name); });

TEST(SerialLocks, ALiveHolderKeepsItsLock)
{
    const Port port;
    const std::string holder = std::to_string(::getppid());
    std::ofstream(port.lockPath()) << holder << "\nholder\n";
    SerialLink link;
    const LinkError error = link.open(port.device());
    std::string notes;
    for (const std::string& note : error.holders)
        notes += note + "\n";
    EXPECT_EQ(error.code, EBUSY) << notes;
    EXPECT_NE(notes.find("process " + holder), std::string::npos) << notes;
    EXPECT_EQ(FirstLine(port.lockPath()), holder) << "the holder's lock file was changed";
}

// With one file descriptor left a port could open but its waits could not be woken: a
// stop or a close would wait out a slice. It does not open, and says why.
TEST(SerialLink, OneDescriptorLeftIsRefusedWithTheSystemsWords)
{
    const Port port;
    int result[2];
    ASSERT_EQ(::pipe(result), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(result[0]);
        const rlimit few{64, 64};
        ::setrlimit(RLIMIT_NOFILE, &few);
        std::vector<int> taken;
        for (int fd = ::open("/dev/null", O_RDONLY); fd != -1; fd = ::open("/dev/null", O_RDONLY))
            taken.push_back(fd);
        ::close(taken.back()); // exactly one left
        SerialLink link;
        const LinkError error = link.open(port.device());
        const std::string outcome = std::to_string(error.code) + " " + error.message;
        ::close(taken.front()); // room to report
        [[maybe_unused]] const ssize_t written = ::write(result[1], outcome.data(), outcome.size());
        ::_exit(0);
    }
    ::close(result[1]);
    char buffer[512] = {};
    const ssize_t got = ::read(result[0], buffer, sizeof buffer - 1);
    ::close(result[0]);
    ::waitpid(child, nullptr, 0);
    ASSERT_GT(got, 0) << "the child reported nothing";
    EXPECT_EQ(std::string(buffer), std::to_string(EMFILE) + " Too many open files");
    EXPECT_NE(::access(port.lockPath().c_str(), F_OK), 0) << port.lockPath() << " was left behind";
}

} // namespace
