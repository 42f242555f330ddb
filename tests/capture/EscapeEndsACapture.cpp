// SPDX-License-Identifier: MIT
// ESC during a capture: on an error box, left over from before, and tapped during a fast
// series.
#include "capture/CaptureTest.h"

void CaptureTest::escapeOnErrorBoxEndsSeries()
{
    connectTo({.paced = false, .fault = sim::Fault::HangUp, .faultBytes = 10});
    BoxWatcher watcher(BoxWatcher::Answer::Escape);
    QElapsedTimer clock;
    clock.start();
    Click(Form1->seriesButton);
    QVERIFY(clock.elapsed() < 5000);
    QVERIFY(!watcher.boxes().empty());
    QVERIFY(watcher.boxes().size() <= 3);
    QCOMPARE(Panel(5), QString());
}

void CaptureTest::staleEscapeDoesNotCutNextFrame_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("tapped while idle") << "tap";
    QTest::newRow("closing an error box of an earlier handler") << "box";
    QTest::newRow("released while the program had lost the focus") << "focus";
}

void CaptureTest::staleEscapeDoesNotCutNextFrame()
{
    QFETCH(QString, how);
    connectTo({.paced = false});
    if (how == "box") {
        // A speed that is no number: the box comes after the port was opened.
        Click(Form1->disconnectButton);
        ComPort->speedBox->setEditText(QStringLiteral("abc"));
        BoxWatcher watcher(BoxWatcher::Answer::Escape);
        Connect();
        QCOMPARE(watcher.boxes().size(), 1u);
        QCOMPARE(Panel(0), QStringLiteral("connected..."));
    } else if (how == "focus") {
        // The release goes to whichever program has the focus by then.
        PressEscape();
        QWindowSystemInterface::handleApplicationStateChanged<QWindowSystemInterface::SynchronousDelivery>(
            Qt::ApplicationInactive);
        QWindowSystemInterface::handleApplicationStateChanged<QWindowSystemInterface::SynchronousDelivery>(
            Qt::ApplicationActive);
    } else {
        PressEscape();
        ReleaseEscape();
    }
    QTest::qWait(50);
    adapter_->clearRecord();
    Click(Form1->grabButton);
    const std::vector<std::uint8_t> frame = adapter_->lastFrame();
    QCOMPARE(frame.size(), std::size_t(adapter::kFrameBytes));
    QCOMPARE(Block(adapter::kFrameBytes - 1), Grey(frame.back()));
    QCOMPARE(SpotFields(), AsText(sim::ComputeSpot(frame)));
}

void CaptureTest::escapeTappedDuringFastSeriesEndsIt()
{
    connectTo({.paced = false, .rows = 128});
    std::size_t grabsAtTap = 0;
    After(400, [&] {
        grabsAtTap = TimesOf(*adapter_, '*').size();
        PressEscape();
        ReleaseEscape();
    });
    After(6000, PressEscape); // ends a series that missed the tap
    QElapsedTimer clock;
    clock.start();
    Click(Form1->seriesButton);
    QVERIFY2(clock.elapsed() < 5000, "the tap did not end the series");
    QVERIFY(TimesOf(*adapter_, '*').size() <= grabsAtTap + 1);
    QCOMPARE(Panel(5), QString());
}
