// SPDX-License-Identifier: MIT
// The simulated camera adapter, driven through its pseudo-terminal as the program would.

#include "sim/Pty.h"
#include "sim/Scene.h"
#include "sim/SimAdapter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cmath>
#include <numeric>
#include <set>
#include <thread>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;
using sim::AdapterOptions;
using sim::Fault;
using sim::Registers;
using sim::SimAdapter;

constexpr std::size_t kFrameBytes = 120 * 128;
constexpr auto kGenerousTimeout = 5s;

Bytes Frame(std::uint64_t index, const Registers& registers = sim::kDefaultRegisters, int rows = 120)
{
    return sim::RenderFrame(index, registers, 1, rows);
}

Bytes SpotOf(const Bytes& frame)
{
    const auto spot = sim::ComputeSpot(frame);
    return {spot.begin(), spot.end()};
}

Bytes Concat(Bytes head, const Bytes& tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// The program's end of the line: the slave, opened the plain POSIX way, raw.
class ProgramEnd {
public:
    explicit ProgramEnd(const std::string& path, int bitsPerSecond = 115200) : fd_(OpenRawTerminal(path, bitsPerSecond))
    {
    }
    ~ProgramEnd() { CloseFd(fd_); }
    ProgramEnd(const ProgramEnd&) = delete;
    ProgramEnd& operator=(const ProgramEnd&) = delete;

    bool isOpen() const { return fd_ != -1; }

    void send(const std::string& bytes) { send(Bytes(bytes.begin(), bytes.end())); }
    void send(const Bytes& bytes)
    {
        ASSERT_EQ(write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // Reads until `count` bytes came or `timeout` passed.
    Bytes read(std::size_t count, std::chrono::milliseconds timeout = 5000ms)
    {
        Bytes bytes;
        const auto deadline = Clock::now() + timeout;
        while (bytes.size() < count && Clock::now() < deadline) {
            pollfd line{fd_, POLLIN, 0};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (poll(&line, 1, static_cast<int>(std::max<long>(left.count(), 0) + 1)) <= 0)
                continue;
            std::uint8_t buffer[4096];
            const ssize_t got = ::read(fd_, buffer, std::min(sizeof buffer, count - bytes.size()));
            if (got <= 0)
                break;
            bytes.insert(bytes.end(), buffer, buffer + got);
        }
        return bytes;
    }

    // True if nothing at all arrives for `quiet`.
    bool staysQuiet(std::chrono::milliseconds quiet = 200ms) { return read(1, quiet).empty(); }

    // True once the line reports that the far end hung up.
    bool seesHangUp()
    {
        pollfd line{fd_, POLLIN, 0};
        if (poll(&line, 1, 2000) <= 0 || !(line.revents & POLLHUP))
            return false;
        std::uint8_t byte = 0;
        return ::read(fd_, &byte, 1) <= 0;
    }

private:
    int fd_;
};

struct Started {
    explicit Started(AdapterOptions options) : adapter(options)
    {
        std::string error;
        ok = adapter.start(&error);
        EXPECT_TRUE(ok) << error;
    }
    SimAdapter adapter;
    bool ok = false;
};

AdapterOptions Unpaced()
{
    AdapterOptions options;
    options.paced = false;
    return options;
}

TEST(Scene, PresetsLookClearlyDifferent)
{
    struct Look {
        const char* name;
        Registers registers;
    };
    const Look looks[] = {
        {"Default", sim::kDefaultRegisters},         {"Tag", {128, 2, 1, 0, 1, 0, 3, 6}},
        {"Nacht", {160, 14, 255, 255, 1, 0, 1, 71}}, {"Extr", {63, 230, 10, 0, 1, 0, 1, 243}},
        {"Raum", {128, 2, 20, 0, 1, 0, 3, 6}},
    };
    auto mean = [](const Registers& registers) {
        const Bytes frame = Frame(3, registers);
        return std::accumulate(frame.begin(), frame.end(), 0.0) / static_cast<double>(frame.size());
    };
    for (const Look& a : looks) {
        for (const Look& b : looks) {
            if (&a != &b) {
                EXPECT_GT(std::abs(mean(a.registers) - mean(b.registers)), 20.0) << a.name << " vs " << b.name;
            }
        }
    }

    const double standard = mean(sim::kDefaultRegisters);
    EXPECT_LT(mean(looks[1].registers), standard - 40) << "Tag is darker";
    EXPECT_GT(mean(looks[2].registers), standard + 100) << "Nacht is much brighter";

    const Bytes frame = Frame(3);
    EXPECT_LT(*std::min_element(frame.begin(), frame.end()), 40) << "full range";
    EXPECT_GT(*std::max_element(frame.begin(), frame.end()), 230) << "full range";
}

TEST(Scene, IsDeterministicAndMoves)
{
    EXPECT_EQ(Frame(7), Frame(7));
    EXPECT_NE(Frame(7), Frame(8));
    EXPECT_NE(Frame(7), sim::RenderFrame(7, sim::kDefaultRegisters, 2, 120));
    // The tall frame is the standard one with more rows below.
    const Bytes tall = Frame(7, sim::kDefaultRegisters, 128);
    EXPECT_EQ(Bytes(tall.begin(), tall.begin() + kFrameBytes), Frame(7));

    const Bytes spot0 = SpotOf(Frame(0));
    const Bytes spot5 = SpotOf(Frame(5));
    EXPECT_NE(std::make_pair(spot0[1], spot0[2]), std::make_pair(spot5[1], spot5[2])) << "the spot drifts";
}

TEST(Scene, SpotFindsTheBrightestPlace)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> brightPixels; // row, column
        Bytes expected;
    };
    // Background 10, bright pixels 210: mean rounds down to 10, threshold (10 + 210) / 2.
    const Case cases[] = {
        {"one pixel", {{37, 90}}, {210, 37, 90, 110}},
        {"a 2x2 block centres on its lower right", {{10, 20}, {10, 21}, {11, 20}, {11, 21}}, {210, 11, 21, 110}},
        {"bottom right corner", {{119, 127}}, {210, 119, 127, 110}},
    };
    for (const Case& c : cases) {
        Bytes frame(kFrameBytes, 10);
        for (auto [row, column] : c.brightPixels)
            frame[static_cast<std::size_t>(row * 128 + column)] = 210;
        EXPECT_EQ(SpotOf(frame), c.expected) << c.name;
    }
    EXPECT_EQ(SpotOf({}), Bytes(4, 0));
}

TEST(Adapter, GrabAnswersExactlyOneRenderedFrame)
{
    for (int rows : {120, 128}) {
        AdapterOptions options = Unpaced();
        options.rows = rows;
        Started sim(options);
        ProgramEnd line(sim.adapter.devicePath());
        ASSERT_TRUE(line.isOpen());

        for (std::uint64_t index : {0u, 1u}) {
            line.send("*");
            EXPECT_EQ(line.read(static_cast<std::size_t>(rows) * 128), Frame(index, sim::kDefaultRegisters, rows))
                << rows;
            EXPECT_EQ(sim.adapter.lastFrame(), Frame(index, sim::kDefaultRegisters, rows));
        }
        EXPECT_TRUE(line.staysQuiet());
        ASSERT_TRUE(sim.adapter.waitForReplies(2, kGenerousTimeout));
        EXPECT_EQ(sim.adapter.sent()[1].bytes, static_cast<std::size_t>(rows) * 128);
    }
}

// However long a whole frame takes to render, a grab's first byte leaves at once: the
// picture is rendered ahead, and what is not yet follows row by row as it goes out.
TEST(Adapter, GrabRepliesStartWithoutWaitingForTheRender)
{
    constexpr int kRows = 3000;                          // a frame big enough for its render to stand out on the clock
    const Registers brighter{140, 20, 6, 0, 1, 0, 1, 7}; // no byte of it looks like a grab
    const auto renderStart = Clock::now();
    const Bytes first = Frame(0, sim::kDefaultRegisters, kRows);
    const Clock::duration renderTime = Clock::now() - renderStart;

    struct Step {
        const char* name;
        Bytes commands;
        Bytes expected;
    };
    const Step steps[] = {
        {"right after start", {'*'}, first},
        {"after a frame went out", {'*'}, Frame(1, sim::kDefaultRegisters, kRows)},
        {"right behind new registers", Concat(Concat({'+'}, Bytes(brighter.begin(), brighter.end())), {'*'}),
         Frame(2, brighter, kRows)},
        {"after a frame with new registers", {'*'}, Frame(3, brighter, kRows)},
    };
    AdapterOptions options = Unpaced();
    options.rows = kRows;
    Started sim(options);
    ProgramEnd line(sim.adapter.devicePath());
    for (const Step& step : steps) {
        line.send(step.commands);
        EXPECT_TRUE(line.read(step.expected.size(), 20s) == step.expected) << step.name;
    }
    ASSERT_TRUE(sim.adapter.waitForReplies(std::size(steps), kGenerousTimeout));

    std::vector<Clock::time_point> grabs;
    for (const sim::ReceivedByte& byte : sim.adapter.received())
        if (byte.value == '*')
            grabs.push_back(byte.at);
    ASSERT_EQ(grabs.size(), std::size(steps));
    for (std::size_t i = 0; i < grabs.size(); ++i)
        EXPECT_LT(sim.adapter.sent()[i].first - grabs[i], renderTime / 2)
            << steps[i].name << ": a whole render takes "
            << std::chrono::duration_cast<std::chrono::milliseconds>(renderTime).count() << " ms";
}

TEST(Adapter, SpotAnswersFromTheLastFrameInOrder)
{
    Started sim(Unpaced());
    ProgramEnd line(sim.adapter.devicePath());
    line.send("&");
    EXPECT_EQ(line.read(4), SpotOf(Frame(0))) << "before any grab: the frame the next grab sends";

    line.send("**&");
    const Bytes expected = Concat(Concat(Frame(0), Frame(1)), SpotOf(Frame(1)));
    EXPECT_EQ(line.read(expected.size()), expected);
    EXPECT_TRUE(line.staysQuiet());
}

TEST(SpotPath, CircleByTime)
{
    const sim::SpotCircle circle{20, 1000, 60, 50};
    struct Case {
        std::chrono::milliseconds since;
        int x, y;
    };
    const std::vector<Case> cases{{0ms, 80, 50}, {250ms, 60, 70}, {500ms, 40, 50}, {750ms, 60, 30}, {1000ms, 80, 50}};
    for (const Case& c : cases) {
        const auto spot = sim::SpotOnCircle(circle, c.since);
        EXPECT_EQ(spot[2], c.x) << c.since.count() << " ms";
        EXPECT_EQ(spot[1], c.y) << c.since.count() << " ms";
        EXPECT_EQ(spot[3], sim::kCircleThreshold) << c.since.count() << " ms";
    }
    std::string error;
    sim::SpotCircle parsed;
    ASSERT_TRUE(sim::ParseSpotCircle("12:700", parsed, error)) << error;
    EXPECT_EQ(parsed.radius, 12);
    EXPECT_EQ(parsed.periodMs, 700);
    EXPECT_EQ(parsed.centreX, 64) << "the picture's centre unless given";
    EXPECT_EQ(parsed.centreY, 60);
    ASSERT_TRUE(sim::ParseSpotCircle("12:700:30:40", parsed, error)) << error;
    EXPECT_EQ(parsed.centreX, 30);
    EXPECT_EQ(parsed.centreY, 40);
}

TEST(Adapter, SpotOnACircleMovesWithTimeAndLeavesFramesAlone)
{
    AdapterOptions options = Unpaced();
    options.spotCircle = sim::SpotCircle{20, 400, 60, 50};
    Started sim(options);
    ProgramEnd line(sim.adapter.devicePath());
    std::set<std::pair<int, int>> places;
    for (int i = 0; i < 40; ++i) {
        line.send("&");
        const Bytes spot = line.read(4);
        ASSERT_EQ(spot.size(), 4u);
        EXPECT_NEAR(std::hypot(spot[2] - 60.0, spot[1] - 50.0), 20.0, 1.0) << "reading " << i;
        places.insert({spot[2], spot[1]});
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_GT(places.size(), 5u) << "the spot moves";
    line.send("*");
    EXPECT_EQ(line.read(kFrameBytes), Frame(0));
}

TEST(Adapter, RegisterBytesAreDataEvenWhenTheyLookLikeCommands)
{
    Started sim(Unpaced());
    ProgramEnd line(sim.adapter.devicePath());
    const Registers written{'*', 40, '&', 0, 1, '+', 3, 6};

    // The command may arrive in pieces; nothing is answered until it is whole.
    line.send(Bytes{'+', written[0], written[1], written[2]});
    ASSERT_TRUE(sim.adapter.waitForReceived(4, kGenerousTimeout));
    EXPECT_TRUE(line.staysQuiet());
    line.send(Bytes(written.begin() + 3, written.end()));
    line.send("*");

    EXPECT_EQ(line.read(kFrameBytes), Frame(0, written));
    EXPECT_NE(Frame(0, written), Frame(0));
    EXPECT_TRUE(line.staysQuiet());
    EXPECT_EQ(sim.adapter.registers(), written);
}

TEST(Adapter, RecordsEveryByteAndIgnoresStrangers)
{
    Started sim(Unpaced());
    ProgramEnd line(sim.adapter.devicePath());
    Bytes everyValue(256);
    std::iota(everyValue.begin(), everyValue.end(), 0);
    line.send(everyValue);

    // '&' (38) and '*' (42) are answered; '+' (43) takes 44..51; the rest is ignored.
    const Bytes expected = Concat(SpotOf(Frame(0)), Frame(0));
    EXPECT_EQ(line.read(expected.size()), expected);
    EXPECT_TRUE(line.staysQuiet());
    EXPECT_EQ(sim.adapter.registers(), (Registers{44, 45, 46, 47, 48, 49, 50, 51}));

    ASSERT_TRUE(sim.adapter.waitForReceived(256, kGenerousTimeout));
    const std::vector<sim::ReceivedByte> record = sim.adapter.received();
    EXPECT_EQ(sim.adapter.receivedBytes(), everyValue);
    EXPECT_TRUE(std::is_sorted(record.begin(), record.end(), [](auto& a, auto& b) { return a.at < b.at; }));

    sim.adapter.clearRecord();
    EXPECT_TRUE(sim.adapter.received().empty());
    EXPECT_TRUE(sim.adapter.sent().empty());
}

TEST(Adapter, PacesFramesToTheLineSpeed)
{
    struct Case {
        int bitsPerSecond;
        std::chrono::milliseconds shortest, longest; // nominal: 15,360 bytes * 10 bits / speed
    };
    for (const Case c : {Case{115200, 1200ms, 1800ms}, Case{230400, 600ms, 900ms}}) {
        Started sim(AdapterOptions{});
        ProgramEnd line(sim.adapter.devicePath(), c.bitsPerSecond);

        line.send("*");
        line.send("&"); // queued behind the frame
        const Bytes received = line.read(kFrameBytes + 4, 10s);
        ASSERT_TRUE(sim.adapter.waitForReplies(2, kGenerousTimeout));

        EXPECT_EQ(received, Concat(Frame(0), SpotOf(Frame(0))));
        const sim::SentReply frame = sim.adapter.sent()[0];
        EXPECT_GE(frame.last - frame.first, c.shortest) << c.bitsPerSecond;
        EXPECT_LE(frame.last - frame.first, c.longest) << c.bitsPerSecond;
        EXPECT_GE(sim.adapter.sent()[1].first, frame.last);
    }
}

TEST(Pty, MasterSeesTheSpeedTheSlaveSet)
{
    for (int bitsPerSecond : {9600, 115200, 230400}) {
        PtyPair pty;
        ASSERT_TRUE(OpenPtyPair(pty));
        int slave = OpenRawTerminal(pty.slavePath, bitsPerSecond);
        ASSERT_NE(slave, -1);
        EXPECT_EQ(LineSpeedOfMaster(pty.masterFd), bitsPerSecond);
        CloseFd(slave);
        CloseFd(pty.masterFd);
    }
}

TEST(Adapter, FaultModes)
{
    struct Case {
        const char* name;
        Fault fault;
        int faultBytes;
        int trickleMs;
        std::string commands;
        Bytes expected; // all the line carries back
        bool hangsUp;
    };
    const Bytes frame = Frame(0);
    const Bytes taller = Frame(0, sim::kDefaultRegisters, 122);
    const Case cases[] = {
        {"silent", Fault::Silent, 0, 0, "*&+", {}, false},
        {"short frame", Fault::ShortFrame, 100, 0, "*&",
         Concat(Bytes(frame.begin(), frame.begin() + 100), SpotOf(frame)), false},
        {"extra bytes", Fault::ExtraBytes, 200, 0, "*", Bytes(taller.begin(), taller.begin() + kFrameBytes + 200),
         false},
        {"hang up", Fault::HangUp, 1000, 0, "**", Bytes(frame.begin(), frame.begin() + 1000), true},
        {"trickle", Fault::Trickle, 0, 20, "&", SpotOf(frame), false},
        {"deaf to grab", Fault::DeafToGrab, 0, 0, "*&*&", Concat(SpotOf(frame), SpotOf(frame)), false},
    };
    for (const Case& c : cases) {
        AdapterOptions options = Unpaced();
        options.fault = c.fault;
        options.faultBytes = c.faultBytes;
        options.trickleMs = c.trickleMs;
        Started sim(options);
        ProgramEnd line(sim.adapter.devicePath());
        line.send(c.commands);

        EXPECT_EQ(line.read(c.expected.size()), c.expected) << c.name;
        EXPECT_TRUE(sim.adapter.waitForReceived(c.commands.size(), kGenerousTimeout)) << c.name;
        EXPECT_EQ(sim.adapter.receivedBytes(), Bytes(c.commands.begin(), c.commands.end())) << c.name;
        if (c.hangsUp)
            EXPECT_TRUE(line.seesHangUp()) << c.name;
        else
            EXPECT_TRUE(line.staysQuiet()) << c.name;
        if (c.fault == Fault::Trickle) {
            ASSERT_TRUE(sim.adapter.waitForReplies(1, kGenerousTimeout));
            const sim::SentReply reply = sim.adapter.sent()[0];
            EXPECT_GE(reply.last - reply.first, 3 * 20ms * 3 / 4) << "one byte per tick";
        }
    }
}

// The timing quirks change when bytes go out, never which, except for the stray, which
// comes once, after the frame it follows and before the next answer.
TEST(Adapter, TimingQuirks)
{
    struct Case {
        const char* name;
        sim::Quirks quirks;
        Bytes expected;
        std::chrono::milliseconds firstReplyAtLeast; // from its first byte to its last
    };
    Bytes strayRow(128);
    for (std::size_t i = 0; i < strayRow.size(); ++i)
        strayRow[i] = static_cast<std::uint8_t>(0x5A + 3 * i);
    const Bytes frames = Concat(Frame(0), Frame(1));
    const Case cases[] = {
        {"bursts", {.burstGapMs = 2}, frames, 119 * 2ms},
        {"late last byte", {.lateLastMs = 60}, frames, 60ms},
        {"stray row right after frame 1",
         {.strayAfterFrame = 1, .strayBytes = 128},
         Concat(Concat(Frame(0), strayRow), Frame(1)),
         0ms},
        {"stray byte in a gap after frame 1",
         {.strayAfterFrame = 1, .strayBytes = 1, .strayDelayMs = 60},
         Concat(Concat(Frame(0), Bytes{0x5A}), Frame(1)),
         0ms},
    };
    for (const Case& c : cases) {
        AdapterOptions options = Unpaced();
        options.quirks = c.quirks;
        Started sim(options);
        ProgramEnd line(sim.adapter.devicePath());
        line.send("**");
        EXPECT_EQ(line.read(c.expected.size()), c.expected) << c.name;
        EXPECT_TRUE(line.staysQuiet()) << c.name;
        ASSERT_TRUE(sim.adapter.waitForReplies(2, kGenerousTimeout)) << c.name;
        const sim::SentReply first = sim.adapter.sent()[0];
        EXPECT_EQ(first.bytes, kFrameBytes) << c.name << ": the record leaves the stray out";
        EXPECT_GE(first.last - first.first, c.firstReplyAtLeast * 3 / 4) << c.name;
    }
}

TEST(Adapter, StopReturnsPromptlyEvenMidFrame)
{
    Started sim(AdapterOptions{});
    ProgramEnd line(sim.adapter.devicePath(), 9600);
    line.send("*"); // about 16 s at 9600 bit/s
    ASSERT_EQ(line.read(10).size(), 10u);
    const auto before = Clock::now();
    sim.adapter.stop();
    EXPECT_LT(Clock::now() - before, 1s);
    EXPECT_EQ(sim.adapter.receivedBytes(), Bytes{'*'});
}

// The program of its own: serves until SIGTERM, cleans up its link, rejects bad options.
class AdapterProgram {
public:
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
            _exit(127);
        }
        close(out[1]);
        close(err[1]);
        out_ = out[0];
        err_ = err[0];
    }
    ~AdapterProgram()
    {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        CloseFd(out_);
        CloseFd(err_);
    }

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
    const std::string link = "/tmp/skarvelo-test-link-" + std::to_string(getpid());
    AdapterProgram program({"--unpaced", "--link", link, "--seed", "1"});
    const std::string device = program.firstOutputLine();
    ASSERT_EQ(device.rfind("/dev/", 0), 0u) << device;
    {
        ProgramEnd line(link);
        ASSERT_TRUE(line.isOpen());
        line.send("*");
        EXPECT_EQ(line.read(kFrameBytes), Frame(0));
    }
    EXPECT_EQ(program.exitCode(SIGTERM), 0);
    struct stat info {};
    EXPECT_NE(lstat(link.c_str(), &info), 0) << "link removed";
}

TEST(AdapterProgram, TracesEveryByteAndReplyAsItHappens)
{
    AdapterProgram program({"--unpaced", "--trace", "--deaf-to-grab"});
    const std::string device = program.firstOutputLine();
    ProgramEnd line(device);
    ASSERT_TRUE(line.isOpen());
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
        EXPECT_NE(program.firstErrorLine(), "") << arguments[0];
        EXPECT_EQ(program.exitCode(), 2) << arguments[0];
    }
}

} // namespace
