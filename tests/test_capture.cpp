// SPDX-License-Identifier: MIT
// A single frame and a series: what is painted, what goes out on the line and when, a
// silent adapter, and ESC held as a capture starts (the test case: capture/CaptureTest.h).
#include "capture/CaptureTest.h"

void CaptureTest::exactAdapterPaintsFrameThenAsksForSpot()
{
    connectTo({.paced = false});
    Click(Form1->grabButton);

    const std::vector<std::uint8_t> frame = adapter_->lastFrame();
    QCOMPARE(frame.size(), std::size_t(adapter::kFrameBytes));
    // Command bytes inside a frame are pixels like any other.
    for (std::uint8_t command : {adapter::kGrabCommand, adapter::kSpotCommand, adapter::kRegisterCommand})
        QVERIFY(std::count(frame.begin(), frame.end(), command) > 0);
    const QImage& view = Form1->frameView->surface();
    for (int k = 0; k < adapter::kFrameBytes; ++k) {
        const int x = 2 * (k % 128), y = 2 * (k / 128);
        for (const QPoint& p : {QPoint(x, y), QPoint(x + 1, y), QPoint(x, y + 1), QPoint(x + 1, y + 1)})
            if (view.pixel(p) != Grey(frame[k]))
                QFAIL(qPrintable(QString("camera pixel %1 painted wrong").arg(k)));
    }
    QCOMPARE(view.pixel(0, 240), Grey(0)); // row 120 stays as connect left it

    QCOMPARE(SpotFields(), AsText(sim::ComputeSpot(frame)));
    QVERIFY(adapter_->waitForReceived(2, 2s));
    QCOMPARE(adapter_->receivedBytes(), (std::vector<std::uint8_t>{'*', '&'}));
    // The adapter books a reply once its last byte is out, which may be after we read it.
    QVERIFY(adapter_->waitForReplies(2, 2s));
    const std::vector<sim::SentReply> replies = adapter_->sent();
    QCOMPARE(replies.size(), 2u);
    const qint64 quiet = Milliseconds(TimesOf(*adapter_, '&').front() - replies[0].last);
    QVERIFY2(quiet >= 950 && quiet < 1500, qPrintable(QString::number(quiet)));
}

void CaptureTest::silentAdapterCostsFiveTimeOutsAndEmptiesSpotFields()
{
    connectTo({.paced = false, .fault = sim::Fault::Silent});
    FramePosition position;
    PaintFramePixel(*Form1->frameView, position, 99);
    QElapsedTimer clock;
    clock.start();
    Click(Form1->grabButton);
    const qint64 took = clock.elapsed();
    QVERIFY2(took >= 4800 && took < 7000, qPrintable(QString::number(took)));
    QCOMPARE(Block(0), Grey(99));
    QCOMPARE(Block(1), Grey(0));
    QCOMPARE(SpotFields(), QStringList({"", "", "", ""}));
    QVERIFY(adapter_->waitForReceived(2, 2s));
    QCOMPARE(adapter_->receivedBytes(), (std::vector<std::uint8_t>{'*', '&'}));
}

void CaptureTest::escapeHeldWhenGrabbingOneFrame()
{
    connectTo({.paced = false});
    PressEscape();
    Click(Form1->grabButton);

    // The adapter may still be drawing the frame it has begun to send.
    QTRY_VERIFY_WITH_TIMEOUT(!adapter_->lastFrame().empty(), 5000);
    const std::vector<std::uint8_t> frame = adapter_->lastFrame();
    QCOMPARE(Block(0), Grey(frame[0]));
    QCOMPARE(Form1->frameView->pixel(2, 0), Grey(0)); // block 1 never painted
    // The frame was still arriving: its next four bytes became the spot reply.
    QCOMPARE(SpotFields(), AsText({frame[1], frame[2], frame[3], frame[4]}));
    QVERIFY(adapter_->waitForReceived(2, 2s));
    QCOMPARE(adapter_->receivedBytes(), (std::vector<std::uint8_t>{'*', '&'}));
}

void CaptureTest::escapeHeldWhenStartingSeries()
{
    connectTo({.paced = false});
    QTest::mousePress(Form1->seriesButton, Qt::LeftButton);
    QCOMPARE(Panel(5), QStringLiteral("ESC zum Abbrechen drücken"));
    PressEscape();
    QTest::mouseRelease(Form1->seriesButton, Qt::LeftButton);
    QCOMPARE(Panel(5), QString());
    QTest::qWait(100);
    QVERIFY(adapter_->receivedBytes().empty());
}

void CaptureTest::seriesPacesFramesByTheirLength_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("minGapMs");
    QTest::addColumn<int>("maxGapMs");
    QTest::newRow("128 rows: no time-out") << 128 << 0 << 400;
    QTest::newRow("120 rows: one time-out") << 120 << 950 << 1600;
}

void CaptureTest::seriesPacesFramesByTheirLength()
{
    QFETCH(int, rows);
    QFETCH(int, minGapMs);
    QFETCH(int, maxGapMs);
    connectTo({.paced = false, .rows = rows});
    Form1->spotYField->setText(QStringLiteral("7"));
    QStringList messages;
    QTimer sampler;
    connect(&sampler, &QTimer::timeout, [&] { messages << Panel(5); });
    sampler.start(50);
    After(rows == 128 ? 700 : 2600, PressEscape);
    QTest::mousePress(Form1->seriesButton, Qt::LeftButton);
    QTest::mouseRelease(Form1->seriesButton, Qt::LeftButton);
    sampler.stop();

    const auto grabs = TimesOf(*adapter_, '*');
    QVERIFY2(grabs.size() >= 2, qPrintable(QString::number(grabs.size())));
    for (std::size_t i = 0; i + 1 < grabs.size(); ++i) {
        const std::vector<sim::SentReply> replies = adapter_->sent();
        const qint64 gap = Milliseconds(grabs[i + 1] - replies[i].last);
        QVERIFY2(gap >= minGapMs && gap < maxGapMs, qPrintable(QString::number(gap)));
    }
    for (std::uint8_t byte : adapter_->receivedBytes())
        QCOMPARE(byte, adapter::kGrabCommand);
    QCOMPARE(Form1->spotYField->text(), QStringLiteral("7"));
    QVERIFY(messages.contains(QStringLiteral("ESC zum Abbrechen drücken")));
    QCOMPARE(Panel(5), QString());
    // The last complete frame of 128 rows fills view rows up to 255.
    if (rows == 128)
        QVERIFY(qAlpha(Form1->frameView->pixel(254, 255)) != 0);
}

void CaptureTest::seriesStartedFromKeyboardShowsNoHint()
{
    connectTo({.paced = false, .rows = 128});
    Form1->statusPanels->setPanelText(5, QStringLiteral("ok"));
    QStringList messages;
    QTimer sampler;
    connect(&sampler, &QTimer::timeout, [&] { messages << Panel(5); });
    sampler.start(20);
    After(300, PressEscape);
    Form1->seriesButton->setFocus();
    QTest::keyClick(Form1->seriesButton, Qt::Key_Space);
    sampler.stop();
    QVERIFY(!messages.isEmpty());
    QVERIFY(!messages.contains(QStringLiteral("ESC zum Abbrechen drücken")));
    QCOMPARE(Panel(5), QString());
    QVERIFY(!adapter_->receivedBytes().empty());
}

QTEST_MAIN(CaptureTest)
