// SPDX-License-Identifier: MIT
// skarvelosrc in a GstHarness against the simulated adapter on its thread: the buffers are
// the adapter's frames with their offsets and the line's caps, num-buffers ends the stream
// after as many grabs, and a harness torn down while a frame trickles in frees the port.
#include "link/Link.h"
#include "sim/SimAdapter.h"

#include <gst/check/gstharness.h>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

using namespace camlink;

namespace {

using namespace std::chrono_literals;

constexpr std::size_t kFrameBytes = 128 * 120;

// The constructor starts the adapter but only records the outcome, because a gtest ASSERT cannot
// return from a constructor. A test therefore checks started before it builds a harness on the
// port.
struct Adapter {
    explicit Adapter(sim::AdapterOptions options = {.paced = false}) : sim(options)
    {
        std::string error;
        started = sim.start(&error);
        EXPECT_TRUE(started) << "the simulated adapter did not start: " << error;
    }
    // Counts the '*' bytes, the grab command, in everything the adapter has received so far. The
    // count equals the grabs only while no other command on the line contains that byte.
    std::size_t grabs() const
    {
        const std::vector<std::uint8_t> bytes = sim.receivedBytes();
        return std::size_t(std::count(bytes.begin(), bytes.end(), std::uint8_t('*')));
    }
    sim::SimAdapter sim;
    bool started = false;
};

// The harness leaves a source element stopped until it is told to play, so the clock can be
// swapped first. The default test clock stands still unless a test moves it, and time stamps taken
// from it would not increase. The caller tears the harness down.
GstHarness* Source(const Adapter& adapter, const std::string& properties = {})
{
    const std::string description = "skarvelosrc port=" + adapter.sim.devicePath() + " speed=1000000 " + properties;
    GstHarness* harness = gst_harness_new_parse(description.c_str());
    gst_harness_use_systemclock(harness);
    gst_harness_play(harness);
    return harness;
}

// Copies the content and leaves the caller's reference alone, so the buffer still has to be
// unreferenced.
std::vector<std::uint8_t> BytesOf(GstBuffer* buffer)
{
    std::vector<std::uint8_t> bytes(gst_buffer_get_size(buffer));
    gst_buffer_extract(buffer, 0, bytes.data(), bytes.size());
    return bytes;
}

// Seed 1 and the default registers must match what the adapter renders with, or no frame compares
// equal.
std::vector<std::uint8_t> Rendered(std::uint64_t index)
{
    return sim::RenderFrame(index, sim::kDefaultRegisters, 1, sim::kStandardRows);
}

TEST(SkarveloSrcHarness, BuffersAreTheAdaptersFramesWithTheLinesCaps)
{
    Adapter adapter;
    ASSERT_TRUE(adapter.started);
    GstHarness* harness = Source(adapter);
    GstClockTime previous = 0;
    for (std::uint64_t index = 0; index < 3; ++index) {
        GstBuffer* buffer = gst_harness_pull(harness);
        ASSERT_NE(buffer, nullptr) << "no buffer " << index;
        EXPECT_EQ(BytesOf(buffer), Rendered(index)) << "frame " << index << " is not the adapter's";
        EXPECT_EQ(GST_BUFFER_OFFSET(buffer), index);
        ASSERT_TRUE(GST_BUFFER_PTS_IS_VALID(buffer));
        if (index > 0) {
            EXPECT_GT(GST_BUFFER_PTS(buffer), previous) << "stamps must increase";
        }
        previous = GST_BUFFER_PTS(buffer);
        // 128 * 120 = 15360 bytes of 10 bits each (start, 8 data, stop) are 153600 bits, which
        // take 0.1536 s or 153600000 ns at 1 Mbit/s.
        EXPECT_EQ(GST_BUFFER_DURATION(buffer), 153600000u) << "a frame's time at 1 Mbit/s 8N1";
        gst_buffer_unref(buffer);
    }
    // The pad has caps only once data has flowed, hence the query after the pulls. It returns a
    // reference to be released.
    GstCaps* caps = gst_pad_get_current_caps(harness->sinkpad);
    gchar* text = gst_caps_to_string(caps);
    // The highest rate is the inverse of the frame time: 1 / 0.1536 s = 625/96, about 6.5 frames a
    // second.
    EXPECT_STREQ(text, "video/x-raw, format=(string)GRAY8, width=(int)128, height=(int)120, "
                       "framerate=(fraction)0/1, max-framerate=(fraction)625/96, pixel-aspect-ratio=(fraction)1/1");
    g_free(text);
    gst_caps_unref(caps);
    gst_harness_teardown(harness);
}

TEST(SkarveloSrcHarness, NumBuffersEndsTheStreamAfterAsManyGrabs)
{
    Adapter adapter;
    ASSERT_TRUE(adapter.started);
    GstHarness* harness = Source(adapter, "num-buffers=2");
    for (int index = 0; index < 2; ++index)
        gst_buffer_unref(gst_harness_pull(harness));
    bool ended = false;
    // Stream-start, caps and segment events are queued ahead of the end of stream, so the loop
    // discards events until it comes. A pull that times out returns null and ends the loop too.
    while (GstEvent* event = gst_harness_pull_event(harness)) {
        ended = ended || GST_EVENT_TYPE(event) == GST_EVENT_EOS;
        gst_event_unref(event);
        if (ended)
            break;
    }
    EXPECT_TRUE(ended) << "no end of stream after num-buffers";
    gst_harness_teardown(harness);
    EXPECT_EQ(adapter.grabs(), 2u) << "a grab went out beyond the last buffer";
}

TEST(SkarveloSrcHarness, TeardownMidFrameFreesThePort)
{
    // Two bytes a second: only unlock() ends the wait for this frame.
    Adapter adapter({.paced = false, .fault = sim::Fault::Trickle, .trickleMs = 500});
    ASSERT_TRUE(adapter.started);
    GstHarness* harness = Source(adapter);
    // Teardown must fall inside a frame, so the test first waits until the grab has arrived.
    ASSERT_TRUE(adapter.sim.waitForReceived(1, 30s)) << "no grab came";
    const auto started = std::chrono::steady_clock::now();
    gst_harness_teardown(harness);
    const auto took = std::chrono::steady_clock::now() - started;
    std::printf("teardown mid-frame took %.0f ms\n", std::chrono::duration<double, std::milli>(took).count());
    // Opening the same device from this process succeeds only if the element has let go of it.
    SerialLink link;
    const LinkError error = link.open(adapter.sim.devicePath());
    EXPECT_FALSE(error) << "the port is not free again: " << error.message;
}

} // namespace

int main(int argc, char** argv)
{
    // GStreamer must be initialised before a test creates a harness.
    gst_init(&argc, &argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
