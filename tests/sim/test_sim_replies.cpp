// SPDX-License-Identifier: MIT
// The simulated adapter's replies, through its pseudo-terminal as the program reads them:
// frames, spots, register bytes, and what it records.
#include "sim/SimTestSupport.h"

#include <cmath>
#include <numeric>
#include <set>
#include <thread>

namespace {

using namespace simtest;

// Starts a simulated adapter, writes command bytes to its pseudo-terminal and compares what comes
// back with frames and spots the tests compute themselves. Frame numbers run on from 0 with each
// grab, so an expected value depends on the grabs the same adapter has already had. A reply can be
// read before the adapter has booked it, so the tests wait before they index sent().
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
        // The reads above stop at the expected length, so only this silence shows that no surplus
        // byte follows.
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
    // The steps share one adapter, so the frame index runs from 0 to 3. In the third, a frame
    // already rendered with the old registers must not go out: the grab right behind '+' has to
    // show the new ones.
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
    // A register command brings no reply of its own, so the n-th '*' received pairs with the n-th
    // entry of sent().
    for (const sim::ReceivedByte& byte : sim.adapter.received())
        if (byte.value == '*')
            grabs.push_back(byte.at);
    ASSERT_EQ(grabs.size(), std::size(steps));
    // Half of the render time measured above is the limit: if a render takes 80 ms, the first byte
    // must leave in under 40 ms from the grab's arrival.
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

    // The earlier spot request used up no frame, so these grabs still bring 0 and 1. The spot then
    // describes frame 1, the last one sent, not frame 2.
    line.send("**&");
    const Bytes expected = Concat(Concat(Frame(0), Frame(1)), SpotOf(Frame(1)));
    EXPECT_EQ(line.read(expected.size()), expected);
    EXPECT_TRUE(line.staysQuiet());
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
        // A reply holds Y at index 1 and X at index 2. Both are whole numbers, so the distance
        // from the centre (60, 50) may miss 20 slightly: a spot at (74, 64) lies 19.8 away and
        // passes.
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
    // Without this wait the silence below could just mean that the bytes had not arrived yet.
    ASSERT_TRUE(sim.adapter.waitForReceived(4, kGenerousTimeout));
    EXPECT_TRUE(line.staysQuiet());
    line.send(Bytes(written.begin() + 3, written.end()));
    line.send("*");

    EXPECT_EQ(line.read(kFrameBytes), Frame(0, written));
    // Guards the check above: if these registers gave the default picture, it would pass even with
    // the write ignored.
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
    // The strict comparison lets neighbouring bytes share a time stamp; only a step backwards
    // fails.
    EXPECT_TRUE(std::is_sorted(record.begin(), record.end(), [](auto& a, auto& b) { return a.at < b.at; }));

    sim.adapter.clearRecord();
    EXPECT_TRUE(sim.adapter.received().empty());
    EXPECT_TRUE(sim.adapter.sent().empty());
}

} // namespace
