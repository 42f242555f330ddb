// SPDX-License-Identifier: MIT
// Exchanges over the link: frames byte for byte on links side by side and on a thread of
// their own, series, spots and uploads, and replies that stop short or run long.
#include "seriallink/SerialLinkTest.h"

using namespace camlink;

void SerialLinkTest::twoLinksSideBySide()
{
    // Two adapters with different scenes, grabs interleaved: each link gets its own
    // adapter's frames, byte for byte.
    const auto first = StartSimAdapter({.paced = false, .seed = 1});
    const auto second = StartSimAdapter({.paced = false, .seed = 2});
    SerialLink a, b;
    QVERIFY(!OpenForExchanges(a, first->devicePath(), {}));
    QVERIFY(!OpenForExchanges(b, second->devicePath(), {}));
    for (std::uint64_t index = 0; index < 3; ++index) {
        QVERIFY(!RequestFrame(a));
        QVERIFY(!RequestFrame(b));
        const ReplyResult fromB = ReceiveFrame(b);
        const ReplyResult fromA = ReceiveFrame(a);
        QVERIFY(fromA.complete() && fromB.complete());
        QCOMPARE(fromA.bytes, Frame(index, 1));
        QCOMPARE(fromB.bytes, Frame(index, 2));
    }
    QCOMPARE(a.device(), first->devicePath());
    QCOMPARE(first->receivedBytes(), (std::vector<std::uint8_t>{'*', '*', '*'}));
}

void SerialLinkTest::linkOnAThreadOfItsOwn()
{
    // A script may open the link on any thread of its own (Qt knows nothing of it): the
    // link works there, and Qt has nothing to warn about.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    const auto adapter = StartSimAdapter({.paced = false});
    ReplyResult frame;
    LinkError opened;
    std::thread script([&] {
        SerialLink link;
        opened = OpenForExchanges(link, adapter->devicePath(), {});
        if (!opened)
            frame = GrabFrame(link);
    });
    script.join();
    QVERIFY(!opened);
    QVERIFY(frame.complete());
    QCOMPARE(frame.bytes, Frame(0, 1));
}

void SerialLinkTest::seriesSendsTheNextGrabAtOnce()
{
    const auto adapter = StartSimAdapter({.paced = false});
    SerialLink link;
    QVERIFY(!OpenForExchanges(link, adapter->devicePath(), {}));
    QVERIFY(!RequestFrame(link));
    for (std::uint64_t index = 0; index < 4; ++index) {
        const ReplyResult frame = ReceiveFrame(link);
        QVERIFY(frame.complete());
        if (index < 3)
            QVERIFY(!RequestFrame(link)); // before this frame is looked at
        QCOMPARE(frame.bytes, Frame(index, 1));
    }
    // The adapter books a reply just after its last write: wait for the booking.
    QVERIFY(adapter->waitForReplies(4, std::chrono::seconds(10)));
    QCOMPARE(adapter->sent().size(), 4u);
}

void SerialLinkTest::spotAndUpload()
{
    const auto adapter = StartSimAdapter({.paced = false});
    SerialLink link;
    QVERIFY(!OpenForExchanges(link, adapter->devicePath(), {}));
    QVERIFY(!UploadRegisters(link, {42, 38, 43, 0, 1, 0, 1, 255}));
    QVERIFY(GrabFrame(link).complete());
    const SpotResult spot = ReadSpot(link);
    QVERIFY(spot.complete());
    // The reply comes as brightness, Y, X, threshold.
    const std::array<std::uint8_t, 4> reply = sim::ComputeSpot(adapter->lastFrame());
    QCOMPARE(spot.values.brightness, reply[0]);
    QCOMPARE(spot.values.yPosition, reply[1]);
    QCOMPARE(spot.values.xPosition, reply[2]);
    QCOMPARE(spot.values.threshold, reply[3]);
    QCOMPARE(BytesOf(adapter->receivedBytes()), QByteArray("+*&+\0\1\0\1\xff*&", 11));
}

void SerialLinkTest::replyThatStopsShortCarriesTheCount_data()
{
    QTest::addColumn<sim::AdapterOptions>("options");
    QTest::addColumn<int>("received");
    QTest::newRow("silent adapter") << sim::AdapterOptions{.paced = false, .fault = sim::Fault::Silent} << 0;
    QTest::newRow("short frame") << sim::AdapterOptions{.paced = false,
                                                        .fault = sim::Fault::ShortFrame,
                                                        .faultBytes = 1000}
                                 << 1000;
}

void SerialLinkTest::replyThatStopsShortCarriesTheCount()
{
    QFETCH(sim::AdapterOptions, options);
    QFETCH(int, received);
    const auto adapter = StartSimAdapter(options);
    SerialLink link;
    QVERIFY(!OpenForExchanges(link, adapter->devicePath(), {}));
    QElapsedTimer clock;
    clock.start();
    const ReplyResult frame = GrabFrame(link);
    const qint64 waited = clock.elapsed();
    QVERIFY(!frame.complete());
    QCOMPARE(frame.error.step, LinkStep::Read);
    QCOMPARE(frame.error.code, ETIMEDOUT);
    QCOMPARE(int(frame.received), received);
    QCOMPARE(int(frame.expected), 15360);
    QVERIFY(frame.bytes.empty()); // never handed out as if it were whole
    // A byte must come within a second.
    QVERIFY2(waited >= 950 && waited < 3000, qPrintable(QString::number(waited)));
}

void SerialLinkTest::grabAfterAnInterruptedOneIsWhole_data()
{
    QTest::addColumn<sim::AdapterOptions>("options");
    QTest::addColumn<int>("takenBytes");
    // Given up a few rows in, while the adapter goes on sending at the line's pace.
    QTest::newRow("the rest comes at once") << sim::AdapterOptions{.paced = true} << 2000;
    // Given up inside a pause of 600 ms after 4,096 bytes: the next link must wait the
    // pause out, not take the quiet for the end of the old frame.
    QTest::newRow("the rest comes after a pause")
        << sim::AdapterOptions{.paced = false, .fault = sim::Fault::Pause, .faultBytes = 4096, .pauseMs = 600} << 4096;
}

// The next grab, on a link opened anew, gets a whole frame of its own and nothing of the
// one given up.
void SerialLinkTest::grabAfterAnInterruptedOneIsWhole()
{
    QFETCH(sim::AdapterOptions, options);
    QFETCH(int, takenBytes);
    const auto adapter = StartSimAdapter(options);
    {
        SerialLink interrupted;
        QVERIFY(!interrupted.open(adapter->devicePath(), {}));
        QVERIFY(!RequestFrame(interrupted));
        std::vector<std::uint8_t> head(static_cast<std::size_t>(takenBytes));
        QVERIFY(!interrupted.setTimeouts({ReadTimeouts::kNoLimit, ReadTimeouts::kNoLimit}));
        QCOMPARE(interrupted.read(head.data(), head.size()).count, head.size());
    }
    SerialLink link;
    QVERIFY(!OpenForExchanges(link, adapter->devicePath(), {}));
    const ReplyResult frame = GrabFrame(link);
    QVERIFY(frame.complete());
    QCOMPARE(frame.bytes, Frame(1, 1));
}

void SerialLinkTest::replyLongerThanItsLengthIsAnError_data()
{
    QTest::addColumn<sim::AdapterOptions>("options");
    QTest::addColumn<int>("extra");
    QTest::newRow("100 more, at the line's pace")
        << sim::AdapterOptions{.paced = true, .fault = sim::Fault::ExtraBytes, .faultBytes = 100} << 100;
    QTest::newRow("38 more, as fast as the line takes them")
        << sim::AdapterOptions{.paced = false, .fault = sim::Fault::ExtraBytes, .faultBytes = 38} << 38;
    QTest::newRow("a single byte more") << sim::AdapterOptions{.paced = false,
                                                               .fault = sim::Fault::ExtraBytes,
                                                               .faultBytes = 1}
                                        << 1;
}

void SerialLinkTest::replyLongerThanItsLengthIsAnError()
{
    QFETCH(sim::AdapterOptions, options);
    QFETCH(int, extra);
    const auto adapter = StartSimAdapter(options);
    SerialLink link;
    QVERIFY(!OpenForExchanges(link, adapter->devicePath(), {.speed = 1000000}));
    const ReplyResult frame = GrabFrame(link);
    QCOMPARE(frame.error.step, LinkStep::Read);
    QCOMPARE(frame.error.code, EPROTO);
    QCOMPARE(frame.error.unasked, std::size_t(extra));
    QVERIFY(frame.bytes.empty());
    QCOMPARE(ReplyFailureMessage(frame, "the frame"), std::to_string(extra) + " bytes more than the frame's 15,360");
    // The line was settled after them: the spot reply is the adapter's, not frame bytes.
    const SpotResult spot = ReadSpot(link);
    QVERIFY(spot.complete());
    const std::array<std::uint8_t, 4> reply = sim::ComputeSpot(adapter->lastFrame());
    QCOMPARE(spot.values.brightness, reply[0]);
    QCOMPARE(spot.values.threshold, reply[3]);
}

void SerialLinkTest::seriesNeverHandsOutAShiftedFrame()
{
    // A series sends the next grab the moment a frame is complete, and looks for bytes
    // past a frame as a series does; the extra bytes of a frame must never become the
    // head of a frame handed out.
    const auto adapter = StartSimAdapter({.paced = true, .fault = sim::Fault::ExtraBytes, .faultBytes = 100});
    SerialLink link;
    QVERIFY(!OpenForExchanges(link, adapter->devicePath(), {.speed = 1000000}));
    QVERIFY(!RequestFrame(link));
    const ReplyResult first = ReceiveFrame(link, {}, SeriesTrailing(0));
    QCOMPARE(first.error.code, EPROTO);
    QVERIFY(first.bytes.empty());
    // Frames that run long show on the first frame of a series.
    QCOMPARE(first.error.unasked, std::size_t(100));
}

void SerialLinkTest::seriesLooksLongPastAFrameThatLostItsGap_data()
{
    QTest::addColumn<QList<qint64>>("gapsUs");
    QTest::addColumn<bool>("wholeWindow");
    // An adapter that holds its last byte 3 ms: a stray shifts frame 4, whose true end is
    // then still to come; a machine late to see it must not make the looks ever shorter.
    QTest::newRow("recurring gap, then missing") << QList<qint64>{3000, 3000, 3000, 100} << true;
    QTest::newRow("recurring gap, still there") << QList<qint64>{3000, 3000, 3000, 2900} << false;
    QTest::newRow("one stall, not recurring") << QList<qint64>{100, 100, 3000, 100} << false;
    QTest::newRow("a hand-over's unevenness") << QList<qint64>{600, 600, 600, 100} << false;
}

void SerialLinkTest::seriesLooksLongPastAFrameThatLostItsGap()
{
    QFETCH(QList<qint64>, gapsUs);
    QFETCH(bool, wholeWindow);
    const LineSettings line{.speed = 1000000};
    SeriesLook look;
    for (const qint64 gapUs : gapsUs) {
        ReplyResult frame;
        frame.longestGapUs = gapUs;
        frame.medianWaitUs = 600;
        look.learn(frame);
    }
    const auto lookedUs = look.after(gapsUs.size() - 1, line).count();
    const std::int64_t windowUs = TrailingWindowMs(line) * 1000;
    QVERIFY2((lookedUs >= windowUs) == wholeWindow,
             qPrintable(QString("looked %1 us past the frame; the whole window is %2 us").arg(lookedUs).arg(windowUs)));
}

void SerialLinkTest::bytesWaitingBeforeACommandAreAnError()
{
    const auto adapter = StartSimAdapter({.paced = true, .fault = sim::Fault::Chatter});
    SerialLink link;
    // Opening for exchanges waits for a quiet line, which never comes.
    QElapsedTimer clock;
    clock.start();
    const LinkError settled = OpenForExchanges(link, adapter->devicePath(), {.speed = 115200});
    QCOMPARE(settled.step, LinkStep::Discard);
    QCOMPARE(settled.code, EBUSY);
    QVERIFY2(clock.elapsed() < SettleBoundMs({.speed = 115200}) + 3000, qPrintable(QString::number(clock.elapsed())));
    // A link opened without settling finds the bytes before its command, and sends nothing.
    adapter->clearRecord();
    QVERIFY(!link.open(adapter->devicePath(), {.speed = 115200}));
    QThread::msleep(50);
    const ReplyResult frame = GrabFrame(link);
    QCOMPARE(frame.error.step, LinkStep::Discard);
    QCOMPARE(frame.error.code, EPROTO);
    QVERIFY(frame.error.unasked > 0);
    QVERIFY(ReplyFailureMessage(frame, "the frame")
                .ends_with("bytes waited on the line before the command: the adapter sent them unasked"));
    QVERIFY(adapter->receivedBytes().empty());
}

QTEST_GUILESS_MAIN(SerialLinkTest)
