// SPDX-License-Identifier: MIT
// The spot over time, through a camera session on a pseudo-terminal against the simulated
// adapter: a stream's readings and their times, its three ends (count, duration, a stop
// from another thread), its errors, and a series whose frames each carry their own spot.
#include "link/SpotStream.h"
#include "sim/Scene.h"
#include "sim/SimAdapter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <memory>
#include <thread>

using namespace camlink;

namespace {

using namespace std::chrono_literals;

// The circle serves twice: Unpaced() hands it to the simulated adapter by default, and the path
// test measures the readings against the same constant, so both change together.
constexpr sim::SpotCircle kCircle{20, 400, 60, 50};

// Passing std::nullopt leaves spotCircle empty. The frame series test needs that, because it
// checks each spot against the frame's own bytes and not against a path.
sim::AdapterOptions Unpaced(std::optional<sim::SpotCircle> circle = kCircle)
{
    sim::AdapterOptions options;
    options.paced = false;
    options.spotCircle = circle;
    return options;
}

// The camera is declared after the adapter and so destroyed before it: the session ends while its
// device still exists. The constructor uses EXPECT because GoogleTest's ASSERT macros cannot be
// used in constructors; after a failed start the test body still runs.
struct Rig {
    explicit Rig(sim::AdapterOptions options = Unpaced()) : adapter(options)
    {
        std::string error;
        started = adapter.start(&error);
        EXPECT_TRUE(started) << error;
        const LinkError opened = camera.open(adapter.devicePath(), {.speed = 1000000});
        EXPECT_FALSE(opened) << opened.message;
    }
    sim::SimAdapter adapter;
    bool started = false;
    CameraSession camera;
};

double DistanceFromCentre(const adapter::SpotValues& values, const sim::SpotCircle& circle)
{
    return std::hypot(values.xPosition - circle.centreX, values.yPosition - circle.centreY);
}

TEST(SpotStream, ReadingsFollowThePathInTimeOrder)
{
    Rig rig;
    SpotStream stream(rig.camera, {.count = 200});
    std::vector<SpotReading> readings;
    SpotStep step;
    // The assignment inside the condition keeps the last step, the one without a reading, so that
    // the lines after the loop can tell why the stream ended.
    while ((step = stream.next()).reading)
        readings.push_back(*step.reading);
    EXPECT_TRUE(step.finished) << "error: " << step.reply.error.message;
    ASSERT_EQ(readings.size(), 200u);
    for (std::size_t i = 0; i < readings.size(); ++i) {
        // If both coordinates are rounded to whole numbers, each is off by at most 0.5 and the
        // distance by at most about 0.71, which the tolerance of 1.0 covers.
        EXPECT_NEAR(DistanceFromCentre(readings[i].values, kCircle), kCircle.radius, 1.0) << "reading " << i;
        EXPECT_EQ(readings[i].values.threshold, sim::kCircleThreshold) << "reading " << i;
        if (i > 0) {
            // Neighbouring readings may carry equal times; only a step backwards fails.
            EXPECT_GE(readings[i].time, readings[i - 1].time) << "reading " << i;
            EXPECT_GE(readings[i].wallTime, readings[i - 1].wallTime) << "reading " << i;
        }
    }
    // The wait comes first so that the adapter's record holds the 200 replies before it is
    // counted. Exactly 200 then shows that nothing was asked for beyond the count.
    rig.adapter.waitForReplies(200, 5s);
    EXPECT_EQ(rig.adapter.sent().size(), 200u) << "one exchange per reading, none after the count";
    EXPECT_TRUE(stream.next().finished) << "a finished stream stays finished";
}

TEST(SpotStream, DurationEndsItAndNoExchangeStartsAfter)
{
    Rig rig;
    SpotStream stream(rig.camera, {.duration = 300ms});
    std::size_t readings = 0;
    SpotStep step;
    while ((step = stream.next()).reading)
        ++readings;
    EXPECT_TRUE(step.finished) << "error: " << step.reply.error.message;
    EXPECT_GT(readings, 0u);
    // How many readings fit into 300 ms depends on the machine, so the adapter's record is
    // compared with the number handed out. A command sent but never turned into a reading would
    // make the record longer.
    rig.adapter.waitForReplies(readings, 5s);
    EXPECT_EQ(rig.adapter.received().size(), readings) << "every command sent was read";
}

TEST(SpotStream, StopFromAnotherThreadEndsItAndTheLineStaysUsable)
{
    Rig rig;
    SpotStream stream(rig.camera);
    // Atomic because this thread counts up while the stopper thread polls it.
    std::atomic<std::size_t> readings{0};
    std::thread stopper([&] {
        // Waiting for 50 readings makes the stop hit a stream that is already running.
        while (readings < 50)
            std::this_thread::sleep_for(1ms);
        stream.stop();
    });
    SpotStep step;
    while ((step = stream.next()).reading)
        ++readings;
    stopper.join();
    // A stop is reported through the reply and kept apart from finished, which the count and
    // duration tests expect.
    EXPECT_TRUE(step.reply.stopped) << "error: " << step.reply.error.message;
    EXPECT_FALSE(step.finished);
    // More than 50 is normal: readings go on arriving between the stopper's last look and its call
    // to stop().
    EXPECT_GE(readings.load(), 50u);
    // A complete spot on the same session shows that the interrupted stream left nothing behind
    // that spoils the next exchange.
    const SpotResult after = rig.camera.spot();
    EXPECT_TRUE(after.complete()) << "a spot after the stop: " << after.reply.error.message;
}

// A batch whose replies do not all come whole hands out none of them.
TEST(SpotStream, AdapterThatFailsIsAnErrorAndNoReadingOfTheBatch)
{
    struct Case {
        const char* name;
        sim::Fault fault;
        int faultBytes;
        int code;
    };
    const std::vector<Case> cases{{"silent", sim::Fault::Silent, 0, ETIMEDOUT},
                                  {"hangs up inside the batch", sim::Fault::HangUp, 10, EIO}};
    // The fault is an option given to the adapter's constructor, so every case builds its own rig.
    for (const Case& c : cases) {
        sim::AdapterOptions options = Unpaced();
        options.fault = c.fault;
        options.faultBytes = c.faultBytes;
        Rig rig(options);
        SpotStream stream(rig.camera, {.count = 50});
        const SpotStep step = stream.next();
        EXPECT_FALSE(step.reading) << c.name;
        EXPECT_FALSE(step.finished) << c.name;
        EXPECT_EQ(step.reply.error.code, c.code) << c.name << ": " << step.reply.error.message;
        EXPECT_EQ(stream.readings(), 0u) << c.name;
    }
}

TEST(SpotStream, BatchesLastAboutTenMillisecondsOnTheWire)
{
    struct Case {
        std::int32_t speed;
        std::size_t batch;
    };
    // The sizes fit 50 bits per reading: 10 ms at 1000000 bit/s are 10000 bits, hence 200, and at
    // 115200 they are 1152 bits, 23.04 cut to 23. 9600 gives 1.92, cut to 1; 300 gives less than
    // one and is raised to 1; 4000000 would give 800 and is held at 256.
    for (const Case& c : {Case{1000000, 200}, Case{115200, 23}, Case{9600, 1}, Case{300, 1}, Case{4000000, 256}})
        EXPECT_EQ(SpotBatchSize({.speed = c.speed}), c.batch) << c.speed << " bit/s";
}

TEST(SpotStream, FiguresOfARun)
{
    const auto start = std::chrono::steady_clock::now();
    SpotFigures figures(start);
    const std::vector<std::array<std::uint8_t, 3>> values{{200, 10, 1}, {210, 20, 3}, {220, 30, 5}, {230, 40, 7}};
    for (std::size_t i = 0; i < values.size(); ++i) {
        SpotReading reading;
        reading.values.brightness = values[i][0];
        reading.values.xPosition = values[i][1];
        reading.values.yPosition = values[i][2];
        // The times are made up, so the test need not sleep. The fourth reading lies one second
        // after the start, which gives the rate of 4.0 Hz.
        reading.time = start + (i + 1) * 250ms;
        figures.add(reading);
    }
    EXPECT_EQ(figures.readings(), 4u);
    EXPECT_DOUBLE_EQ(figures.rateHz(), 4.0);
    EXPECT_DOUBLE_EQ(figures.x().mean(), 25.0);
    // The sum is divided by n, not n - 1: the x values 10, 20, 30, 40 lie 15, 5, 5, 15 from their
    // mean, and 500 / 4 = 125.
    EXPECT_DOUBLE_EQ(figures.x().standardDeviation(), std::sqrt(125.0));
    EXPECT_DOUBLE_EQ(figures.y().mean(), 4.0);
    EXPECT_DOUBLE_EQ(figures.y().minimum(), 1.0);
    EXPECT_DOUBLE_EQ(figures.brightness().maximum(), 230.0);
}

TEST(FrameSeries, EachFrameCarriesItsOwnSpot)
{
    Rig rig(Unpaced(std::nullopt));
    FrameSeries series(rig.camera);
    ASSERT_FALSE(series.request());
    for (int i = 0; i < 4; ++i) {
        const ReplyResult frame = series.receive();
        ASSERT_TRUE(frame.complete()) << "frame " << i << ": " << frame.error.message;
        const SpotResult spot = series.spotOfFrame();
        ASSERT_TRUE(spot.complete()) << "spot " << i << ": " << spot.reply.error.message;
        // ComputeSpot() gives brightness, y, x, threshold, with y ahead of x; swapping the two
        // indices below would compare the wrong axes.
        const auto expected = sim::ComputeSpot(frame.bytes);
        EXPECT_EQ(spot.values.brightness, expected[0]) << "frame " << i;
        EXPECT_EQ(spot.values.yPosition, expected[1]) << "frame " << i;
        EXPECT_EQ(spot.values.xPosition, expected[2]) << "frame " << i;
        EXPECT_EQ(spot.values.threshold, expected[3]) << "frame " << i;
        // The next frame is requested only after the spot of this one has been read, and none
        // after the fourth, so no requested frame is left unreceived.
        if (i < 3) {
            ASSERT_FALSE(series.request());
        }
    }
}

} // namespace
