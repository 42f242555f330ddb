// SPDX-License-Identifier: MIT
// A frame's bytes handed out block by block while it comes, through a camera session on
// a pseudo-terminal against the simulated adapter: in order, without gaps, making up the
// frame; and for a frame that fails, what came before the failure, never more.
#include "link/CameraSession.h"
#include "sim/Scene.h"
#include "sim/SimAdapter.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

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

} // namespace
