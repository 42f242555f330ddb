// SPDX-License-Identifier: MIT
// Waits that end: a line that never falls quiet or goes away, a caller that stops a wait,
// a link closed, also from another thread while a call waits.
#include "seriallink/SerialLinkTest.h"

using namespace camlink;

void SerialLinkTest::lineThatNeverFallsQuietFailsWithinTheBound()
{
    // A byte every 20 ms never leaves the line quiet for 100 ms.
    const auto adapter = StartSimAdapter({.paced = false, .fault = sim::Fault::Trickle, .trickleMs = 20});
    SerialLink link;
    QVERIFY(!link.open(adapter->devicePath(), {}));
    QVERIFY(!RequestFrame(link));
    QElapsedTimer clock;
    clock.start();
    const LinkError error = SettleLine(link, 500);
    QCOMPARE(error.step, LinkStep::Discard);
    QCOMPARE(error.code, EBUSY);
    QVERIFY2(clock.elapsed() >= 500 && clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
}

void SerialLinkTest::callerStopsAWait()
{
    // The caller asks for the end 150 ms into a grab that gets no answer; the wait ends
    // within one slice of that, not after the second of the read time-out.
    const auto adapter = StartSimAdapter({.paced = false, .fault = sim::Fault::Silent});
    SerialLink link;
    QVERIFY(!OpenForExchanges(link, adapter->devicePath(), {}));
    QElapsedTimer clock;
    clock.start();
    const WaitControl wait{[&] { return clock.elapsed() >= 150; }, 50};
    const ReplyResult frame = GrabFrame(link, wait);
    const qint64 waited = clock.elapsed();
    QVERIFY(frame.stopped);
    QVERIFY(!frame.error);
    QVERIFY(!frame.complete());
    QVERIFY2(waited >= 150 && waited < 500, qPrintable(QString::number(waited)));
    // The link is still open: the next exchange goes out.
    QVERIFY(!RequestFrame(link));
    QVERIFY(adapter->waitForReceived(2, std::chrono::seconds(2)));
}

void SerialLinkTest::lineThatGoesAwayFailsEveryLaterCall()
{
    const auto adapter = StartSimAdapter({.paced = false, .fault = sim::Fault::HangUp, .faultBytes = 100});
    SerialLink link;
    QVERIFY(!OpenForExchanges(link, adapter->devicePath(), {}));
    const ReplyResult frame = GrabFrame(link);
    QCOMPARE(frame.error.step, LinkStep::Read);
    QCOMPARE(frame.error.code, EIO);
    QVERIFY(frame.received <= 100);
    QVERIFY(!link.isOpen());
    const std::uint8_t grab = '*';
    const WriteResult written = link.write(&grab, 1);
    QCOMPARE(written.error.step, LinkStep::Write);
    QCOMPARE(written.error.code, EIO);
    QCOMPARE(written.error.message, std::string("Input/output error"));
    QCOMPARE(link.setTimeouts(kAdapterTimeouts).code, EIO);
}

void SerialLinkTest::closedLinkFails()
{
    SerialLink link;
    std::uint8_t byte = 0;
    QCOMPARE(link.read(&byte, 1).error.code, EBADF);
    QCOMPARE(link.write(&byte, 1).error.code, EBADF);
    QCOMPARE(link.settings().error.step, LinkStep::Settings);
    const auto adapter = StartSimAdapter({.paced = false});
    const LinkError refused = link.open(adapter->devicePath(), {.speed = 9600, .dataBits = 9});
    QCOMPARE(refused.step, LinkStep::Settings);
    QCOMPARE(refused.code, EINVAL);
    QVERIFY(!link.isOpen()); // the port is closed again
    QVERIFY(!link.open(adapter->devicePath(), {.speed = 9600}));
    QCOMPARE(link.settings().line.speed, 9600);
    link.close();
    QCOMPARE(link.write(&byte, 1).error.code, EBADF);
}

void SerialLinkTest::closeFromAnotherThreadEndsTheWait()
{
    // A watchdog closes the link while its owner waits for a frame that never comes:
    // the wait ends at once with EBADF, and the port is closed, lock file and all.
    const auto adapter = StartSimAdapter({.paced = false, .fault = sim::Fault::Silent});
    SerialLink link;
    QVERIFY(!OpenForExchanges(link, adapter->devicePath(), {}));
    QElapsedTimer clock;
    clock.start();
    std::thread watchdog([&] {
        QThread::msleep(150);
        link.close();
    });
    const ReplyResult frame = GrabFrame(link);
    const qint64 waited = clock.elapsed();
    watchdog.join();
    QCOMPARE(frame.error.code, EBADF);
    QCOMPARE(ReplyFailureMessage(frame, "the frame"),
             std::string("the port was closed after 0 of the 15360 bytes of the frame"));
    QVERIFY2(waited >= 150 && waited < 800, qPrintable(QString::number(waited)));
    QVERIFY(!link.isOpen());
    // Another link may have the port now.
    SerialLink next;
    QVERIFY(!next.open(adapter->devicePath(), {}));
    // A close from another thread while nothing waits, and twice, is as harmless.
    std::thread([&] { next.close(); }).join();
    next.close();
    QVERIFY(!next.isOpen());
}
