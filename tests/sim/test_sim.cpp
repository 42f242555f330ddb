// SPDX-License-Identifier: MIT
// The simulated camera adapter, driven through its pseudo-terminal as the program would
// (test_sim_*.cpp); here the scene it renders and the spot's path.
#include "sim/SimTestSupport.h"

#include <cmath>
#include <numeric>

namespace {

using namespace simtest;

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
    // Frame index and seed are the same for every preset, so a difference in mean brightness comes
    // from the registers alone.
    auto mean = [](const Registers& registers) {
        const Bytes frame = Frame(3, registers);
        return std::accumulate(frame.begin(), frame.end(), 0.0) / static_cast<double>(frame.size());
    };
    for (const Look& a : looks) {
        for (const Look& b : looks) {
            // Comparing addresses skips a preset against itself. Each pair is met twice, once in
            // each order.
            if (&a != &b) {
                EXPECT_GT(std::abs(mean(a.registers) - mean(b.registers)), 20.0) << a.name << " vs " << b.name;
            }
        }
    }

    const double standard = mean(sim::kDefaultRegisters);
    // The entries are picked by position: 1 is Tag and 2 is Nacht, so reordering the table breaks
    // these checks.
    EXPECT_LT(mean(looks[1].registers), standard - 40) << "Tag is darker";
    EXPECT_GT(mean(looks[2].registers), standard + 100) << "Nacht is much brighter";

    const Bytes frame = Frame(3);
    EXPECT_LT(*std::min_element(frame.begin(), frame.end()), 40) << "full range";
    EXPECT_GT(*std::max_element(frame.begin(), frame.end()), 230) << "full range";
}

TEST(Scene, IsDeterministicAndMoves)
{
    // Equal index, registers and seed must give equal bytes; the next two checks change the index
    // and then the seed.
    EXPECT_EQ(Frame(7), Frame(7));
    EXPECT_NE(Frame(7), Frame(8));
    EXPECT_NE(Frame(7), sim::RenderFrame(7, sim::kDefaultRegisters, 2, 120));
    // The tall frame is the standard one with more rows below.
    const Bytes tall = Frame(7, sim::kDefaultRegisters, 128);
    // 128 rows are 16384 bytes; the first 15360 of them are the 120 standard rows.
    EXPECT_EQ(Bytes(tall.begin(), tall.begin() + kFrameBytes), Frame(7));

    const Bytes spot0 = SpotOf(Frame(0));
    const Bytes spot5 = SpotOf(Frame(5));
    // Bytes 1 and 2 of a spot are its row and column. Comparing just these keeps a mere change in
    // brightness from passing as movement.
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
    // One bright pixel lifts the mean to about 10.01 and four to about 10.05, so both round down
    // to 10 and the threshold stays 110. The block's middle, row 10.5 and column 20.5, is expected
    // at 11 and 21.
    for (const Case& c : cases) {
        Bytes frame(kFrameBytes, 10);
        for (auto [row, column] : c.brightPixels)
            frame[static_cast<std::size_t>(row * 128 + column)] = 210;
        EXPECT_EQ(SpotOf(frame), c.expected) << c.name;
    }
    // An empty frame has no brightest place and gives four zero bytes.
    EXPECT_EQ(SpotOf({}), Bytes(4, 0));
}

TEST(SpotPath, CircleByTime)
{
    const sim::SpotCircle circle{20, 1000, 60, 50};
    struct Case {
        std::chrono::milliseconds since;
        int x, y;
    };
    // Radius 20 around x 60, y 50 with a period of 1000 ms: the spot starts at x 60 + 20 = 80, and
    // a quarter turn later, at 250 ms, it is at y 50 + 20 = 70. After 1000 ms it is back at the
    // start.
    const std::vector<Case> cases{{0ms, 80, 50}, {250ms, 60, 70}, {500ms, 40, 50}, {750ms, 60, 30}, {1000ms, 80, 50}};
    for (const Case& c : cases) {
        const auto spot = sim::SpotOnCircle(circle, c.since);
        EXPECT_EQ(spot[2], c.x) << c.since.count() << " ms";
        EXPECT_EQ(spot[1], c.y) << c.since.count() << " ms";
        EXPECT_EQ(spot[3], sim::kCircleThreshold) << c.since.count() << " ms";
    }
    std::string error;
    sim::SpotCircle parsed;
    // The text reads radius:period, with an optional centre as :x:y after it.
    ASSERT_TRUE(sim::ParseSpotCircle("12:700", parsed, error)) << error;
    EXPECT_EQ(parsed.radius, 12);
    EXPECT_EQ(parsed.periodMs, 700);
    EXPECT_EQ(parsed.centreX, 64) << "the picture's centre unless given";
    EXPECT_EQ(parsed.centreY, 60);
    ASSERT_TRUE(sim::ParseSpotCircle("12:700:30:40", parsed, error)) << error;
    EXPECT_EQ(parsed.centreX, 30);
    EXPECT_EQ(parsed.centreY, 40);
}

} // namespace
