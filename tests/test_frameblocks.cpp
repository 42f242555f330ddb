// SPDX-License-Identifier: MIT
// A frame's bytes handed out block by block while it comes, through a camera session on
// a pseudo-terminal against the simulated adapter: in order, without gaps, making up the
// frame; and for a frame that fails, what came before the failure, never more. Also the
// window's frame read, which checks nothing: up to its bound, ended by silence or after
// one more byte, and what it did not take stays on the line.
#include "link/CameraSession.h"
#include "link/FrameRead.h"
#include "sim/Scene.h"
#include "sim/SimAdapter.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

using namespace camlink;

namespace {

// Fast enough for a short test, slow enough that a frame comes in many blocks.
constexpr std::int32_t kSpeed = 460800;
constexpr std::size_t kFrameBytes = adapter::kFrameBytes;

std::vector<std::uint8_t> Frame(std::uint64_t index)
{
    return sim::RenderFrame(index, sim::kDefaultRegisters, 1, sim::kStandardRows);
}

// Every block as it came; fails the test on a gap or an overlap.
struct Blocks {
    std::vector<std::uint8_t> bytes;
    std::size_t count = 0;
    std::size_t largest = 0;
    FrameBlocks callback()
    {
        return [this](std::span<const std::uint8_t> block, std::size_t offset) {
            EXPECT_EQ(offset, bytes.size()) << "block " << count << " does not follow the one before";
            EXPECT_FALSE(block.empty()) << "block " << count << " is empty";
            bytes.insert(bytes.end(), block.begin(), block.end());
            ++count;
            largest = std::max(largest, block.size());
        };
    }
};

struct Rig {
    explicit Rig(sim::AdapterOptions options = {}) : adapter(options)
    {
        std::string error;
        EXPECT_TRUE(adapter.start(&error)) << error;
        const LinkError opened = camera.open(adapter.devicePath(), {.speed = kSpeed});
        EXPECT_FALSE(opened) << opened.message;
    }
    sim::SimAdapter adapter;
    CameraSession camera;
};

// How a frame is read: the first grab after opening (its first byte timed), a later
// grab, a frame of a series.
enum class Read { FirstGrab, LaterGrab, SeriesFrame };

struct WholeCase {
    const char* name;
    Read read;
};

class WholeFrames : public testing::TestWithParam<WholeCase> {};

TEST_P(WholeFrames, BlocksComeInOrderAndMakeUpTheFrame)
{
    Rig rig;
    std::uint64_t index = 0;
    if (GetParam().read == Read::LaterGrab) {
        ASSERT_TRUE(rig.camera.grab().complete());
        index = 1;
    }
    Blocks blocks;
    ReplyResult frame;
    if (GetParam().read == Read::SeriesFrame) {
        FrameSeries series(rig.camera);
        ASSERT_FALSE(series.request());
        ASSERT_TRUE(series.receive({}, [](auto, auto) {}).complete());
        ASSERT_FALSE(series.request());
        frame = series.receive({}, blocks.callback());
        index = 1;
    } else {
        frame = rig.camera.grab({}, blocks.callback());
    }
    ASSERT_TRUE(frame.complete()) << frame.error.message;
    EXPECT_EQ(frame.bytes, Frame(index));
    EXPECT_EQ(blocks.bytes, frame.bytes) << "the blocks do not make up the frame handed out";
    // Many blocks, each what the line carries in a short while: the frame shows as it comes.
    EXPECT_GE(blocks.count, 8u);
    EXPECT_LE(blocks.largest, kFrameBytes / 8);
}

INSTANTIATE_TEST_SUITE_P(Reads, WholeFrames,
                         testing::Values(WholeCase{"FirstGrab", Read::FirstGrab},
                                         WholeCase{"LaterGrab", Read::LaterGrab},
                                         WholeCase{"SeriesFrame", Read::SeriesFrame}),
                         [](const auto& info) { return std::string(info.param.name); });

struct FailedCase {
    const char* name;
    sim::AdapterOptions options;
    int code;
    std::size_t shown; // bytes the blocks hand out
};

class FailedFrames : public testing::TestWithParam<FailedCase> {};

TEST_P(FailedFrames, BlocksShowWhatCameAndTheFrameIsNotHandedOut)
{
    Rig rig(GetParam().options);
    Blocks blocks;
    const ReplyResult frame = rig.camera.grab({}, blocks.callback());
    EXPECT_EQ(frame.error.code, GetParam().code) << frame.error.message;
    EXPECT_TRUE(frame.bytes.empty());
    EXPECT_EQ(blocks.bytes.size(), GetParam().shown);
    const std::vector<std::uint8_t> expected = Frame(0);
    EXPECT_TRUE(std::equal(blocks.bytes.begin(), blocks.bytes.end(), expected.begin()))
        << "the blocks are not the head of the adapter's frame";
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FailedFrames,
    testing::Values(
        // Every byte of the frame came, and then more: shown as it came, then found wrong.
        FailedCase{"BytesPastTheFrame", {.fault = sim::Fault::ExtraBytes, .faultBytes = 100}, EPROTO, kFrameBytes},
        // The frame stops short: what came and no more.
        FailedCase{"ShortFrame", {.fault = sim::Fault::ShortFrame, .faultBytes = 5000}, ETIMEDOUT, 5000}),
    [](const auto& info) { return std::string(info.param.name); });

// A window's frame read straight on a link: the grab command sent, then up to `most`
// bytes as they come.
struct WindowRead {
    FrameReadResult result;
    Blocks blocks;
    double seconds = 0;             // the read alone
    std::vector<std::uint8_t> next; // what a read after it finds on the line
};

WindowRead ReadAsTheWindowDoes(sim::SimAdapter& adapter, std::size_t most, std::function<bool()> endAfterNextByte)
{
    SerialLink link;
    WindowRead read;
    const LinkError opened = link.open(adapter.devicePath(), {.speed = kSpeed});
    EXPECT_FALSE(opened) << opened.message;
    EXPECT_FALSE(RequestFrame(link));
    const FrameReadControl control{read.blocks.callback(), std::move(endAfterNextByte), {}, 16};
    const auto start = std::chrono::steady_clock::now();
    read.result = ReadFrameAsItComes(link, most, kReadTotalTimeoutMs, control);
    read.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::array<std::uint8_t, 4> next{};
    const ReadResult after = link.read(next.data(), next.size());
    read.next.assign(next.begin(), next.begin() + std::ptrdiff_t(after.count));
    return read;
}

struct WindowCase {
    const char* name;
    std::size_t most;
    bool endAtOnce;       // the caller wants the end before the first byte
    std::size_t received; // bytes handed on
    bool timedOut;        // silence ended it, a read time-out after the last byte
    bool ended;
};

class WindowReads : public testing::TestWithParam<WindowCase> {};

TEST_P(WindowReads, TakeWhatTheyMayAndLeaveTheRest)
{
    const WindowCase& c = GetParam();
    sim::SimAdapter adapter;
    std::string error;
    ASSERT_TRUE(adapter.start(&error)) << error;
    const WindowRead read = ReadAsTheWindowDoes(adapter, c.most, [&c] { return c.endAtOnce; });
    EXPECT_FALSE(read.result.error) << read.result.error.message;
    EXPECT_EQ(read.result.received, c.received);
    EXPECT_EQ(read.blocks.bytes.size(), c.received);
    EXPECT_EQ(read.result.timedOut, c.timedOut);
    EXPECT_EQ(read.result.ended, c.ended);
    const std::vector<std::uint8_t> frame = Frame(0);
    EXPECT_TRUE(std::equal(read.blocks.bytes.begin(), read.blocks.bytes.end(), frame.begin()))
        << "the blocks are not the head of the adapter's frame";
    if (c.timedOut) {
        // The line fell silent after the frame's last byte: a second later, and no more.
        EXPECT_GE(read.seconds, 1.0 + 0.9 * double(kFrameBytes) * 10.0 / kSpeed);
        EXPECT_LT(read.seconds, 2.5);
        EXPECT_TRUE(read.next.empty());
        return;
    }
    // What the read did not take is the next read's, in order.
    ASSERT_FALSE(read.next.empty());
    EXPECT_TRUE(std::equal(read.next.begin(), read.next.end(), frame.begin() + std::ptrdiff_t(c.received)));
}

INSTANTIATE_TEST_SUITE_P(Bounds, WindowReads,
                         testing::Values(
                             // One byte more than a frame: it ends in the silence after it.
                             WindowCase{"WholeFrameThenSilence", kFrameBytes + 1, false, kFrameBytes, true, false},
                             WindowCase{"BoundInsideTheFrame", 1000, false, 1000, false, false},
                             // The end wanted before the first byte: that byte, and no other.
                             WindowCase{"EndWantedAtOnce", kFrameBytes + 1, true, 1, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// An end wanted while the bytes flow ends the frame after the block in hand; the line
// keeps the rest.
TEST(WindowReads, EndWantedWhileBytesFlowKeepsTheRestOnTheLine)
{
    sim::SimAdapter adapter;
    std::string error;
    ASSERT_TRUE(adapter.start(&error)) << error;
    std::size_t asked = 0;
    const WindowRead read = ReadAsTheWindowDoes(adapter, kFrameBytes + 1, [&asked] { return ++asked > 6; });
    EXPECT_TRUE(read.result.ended);
    EXPECT_GT(read.result.received, 0u);
    EXPECT_LT(read.result.received, kFrameBytes);
    const std::vector<std::uint8_t> frame = Frame(0);
    ASSERT_FALSE(read.next.empty());
    EXPECT_TRUE(std::equal(read.next.begin(), read.next.end(), frame.begin() + std::ptrdiff_t(read.result.received)));
}

struct PauseCase {
    const char* name;
    std::size_t count;
    double bytesPerMs;
    std::size_t lastRead; // the window's bound: reads 0..lastRead
    int refreshMs;
    int pauseMs;
};

class LookPauses : public testing::TestWithParam<PauseCase> {};

TEST_P(LookPauses, PauseBetweenLooksAtTheLine)
{
    const PauseCase& c = GetParam();
    EXPECT_EQ(LookPauseMs(c.count, double(c.count - 1) / c.bytesPerMs, c.lastRead + 1, c.refreshMs), c.pauseMs);
}

constexpr std::size_t kSingle = 128 * 120;
constexpr std::size_t kSeries = 128 * 128 - 1;
constexpr double kAt115200 = 11.52;

INSTANTIATE_TEST_SUITE_P(
    Rates, LookPauses,
    testing::Values(PauseCase{"At115200TwoCameraRowsALook", 5000, kAt115200, kSeries, 16, 22},
                    PauseCase{"At230400NoMoreOftenThanTheScreenRefreshes", 5000, 23.04, kSeries, 16, 16},
                    PauseCase{"At9600ALookAtLeastEvery50Ms", 5000, 0.96, kSeries, 16, 50},
                    PauseCase{"WholeFrameNearEnds10MsBeforeIt", kSingle - 200, kAt115200, kSeries, 16, 7},
                    PauseCase{"WholeFrameNearerThanThat", kSingle - 100, kAt115200, kSeries, 16, 0},
                    PauseCase{"PastAWholeFrameTheBoundIsNext", kSingle + 40, kAt115200, kSeries, 16, 22},
                    PauseCase{"SingleFramesLastRead", kSingle, kAt115200, kSingle, 16, 0},
                    PauseCase{"TooFewBytesToTellTheRate", 20, kAt115200, kSeries, 16, 0},
                    PauseCase{"At1MbitNoMoreThanTheDriverKeeps", 5000, 100.0, kSeries, 30, 20},
                    PauseCase{"FasterTheReaderSetsThePace", 5000, 150.0, kSeries, 16, 0}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
