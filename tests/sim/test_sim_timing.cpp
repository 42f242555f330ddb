// SPDX-License-Identifier: MIT
// When the simulated adapter's bytes go out: paced to the line, the faults and timing
// quirks a real adapter shows, and a prompt stop.
#include "sim/SimTestSupport.h"

namespace {

using namespace simtest;

// Checks when bytes leave the adapter, mostly from the first and last times its record keeps for a
// reply, so that delays on the reading side do not count. Each adapter case gets an adapter of its
// own, so no fault, quirk or queued byte carries over to the next. Content is compared first, then
// timing, once the reply is known to be booked.
TEST(Adapter, PacesFramesToTheLineSpeed)
{
    struct Case {
        int bitsPerSecond;
        std::chrono::milliseconds shortest, longest; // nominal: 15,360 bytes * 10 bits / speed
    };
    // A frame is 153,600 bits on the line, about 1333 ms at 115200 and 667 ms at 230400. The
    // windows reach from a tenth below that to about a third above.
    for (const Case c : {Case{115200, 1200ms, 1800ms}, Case{230400, 600ms, 900ms}}) {
        // Default options keep the pacing on. The speed is given only to the program's end, so the
        // adapter has to learn it from the terminal.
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
    // 122 rows make 15,616 bytes, 256 more than a standard frame, which is enough for the 200
    // extra bytes: they carry on the picture below its last row.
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
        // A silent adapter sends nothing back, so waiting for its record is the only way to know
        // the commands arrived before the silence is judged.
        EXPECT_TRUE(sim.adapter.waitForReceived(c.commands.size(), kGenerousTimeout)) << c.name;
        EXPECT_EQ(sim.adapter.receivedBytes(), Bytes(c.commands.begin(), c.commands.end())) << c.name;
        if (c.hangsUp)
            EXPECT_TRUE(line.seesHangUp()) << c.name;
        else
            EXPECT_TRUE(line.staysQuiet()) << c.name;
        if (c.fault == Fault::Trickle) {
            ASSERT_TRUE(sim.adapter.waitForReplies(1, kGenerousTimeout));
            const sim::SentReply reply = sim.adapter.sent()[0];
            // Four spot bytes have three gaps: 3 * 20 ms is 60 ms, and a quarter of slack lowers
            // the limit to 45 ms.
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
    // The expected stray starts at 0x5A and steps by 3, wrapping at 256: index 55 gives 255, index
    // 56 gives 2.
    Bytes strayRow(128);
    for (std::size_t i = 0; i < strayRow.size(); ++i)
        strayRow[i] = static_cast<std::uint8_t>(0x5A + 3 * i);
    const Bytes frames = Concat(Frame(0), Frame(1));
    // strayAfterFrame counts from 1 while Frame counts from 0, so the stray lands behind Frame(0).
    // The bursts leave 119 gaps between 120 rows, 238 ms in all, of which the check below demands
    // 178.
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
    // Ten bytes read prove that the frame is under way, so stop() interrupts a reply with most of
    // its 15,360 bytes still to go.
    ASSERT_EQ(line.read(10).size(), 10u);
    const auto before = Clock::now();
    sim.adapter.stop();
    EXPECT_LT(Clock::now() - before, 1s);
    EXPECT_EQ(sim.adapter.receivedBytes(), Bytes{'*'});
}

} // namespace
