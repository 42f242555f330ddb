// SPDX-License-Identifier: MIT
// A frame's bytes as they come: bytes past the frame, the view painting while they
// arrive, and every byte of a paced line in order.
#include "capture/CaptureTest.h"

void CaptureTest::extraBytesArePaintedAndShiftTheNextFrame()
{
    connectTo({.paced = false, .fault = sim::Fault::ExtraBytes, .faultBytes = 5});
    Click(Form1->grabButton);
    const std::vector<std::uint8_t> tall = sim::RenderFrame(0, sim::kDefaultRegisters, 1, 128);
    // The 15,361st byte is the first block of a 121st double row; the loop reads no further.
    QCOMPARE(Block(15360), Grey(tall[15360]));
    QCOMPARE(Form1->frameView->pixel(2, 240), Grey(0));
    QCOMPARE(SpotFields(), AsText({tall[15361], tall[15362], tall[15363], tall[15364]}));

    // The real spot reply is still queued and becomes the first pixels of the next frame.
    const std::array<std::uint8_t, 4> spot = sim::ComputeSpot(adapter_->lastFrame());
    Click(Form1->grabButton);
    const std::vector<std::uint8_t> second = adapter_->lastFrame();
    for (int k = 0; k < 4; ++k)
        QCOMPARE(Block(k), Grey(spot[k]));
    QCOMPARE(Block(4), Grey(second[0]));
}

void CaptureTest::viewRepaintsWhileBytesArrive()
{
    connectTo({.paced = true});
    int paints = 0;
    struct PaintCounter : QObject {
        int& count;
        explicit PaintCounter(int& c) : count(c) {}
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                ++count;
            return false;
        }
    } counter(paints);
    Form1->frameView->installEventFilter(&counter);
    QElapsedTimer clock;
    clock.start();
    After(1000, PressEscape); // a frame at 115200 takes 1.33 s; stop it after one second
    Click(Form1->grabButton);
    Form1->frameView->removeEventFilter(&counter);
    const double seconds = clock.elapsed() / 1000.0;
    QVERIFY2(paints / seconds >= 30, qPrintable(QString("%1 paints in %2 s").arg(paints).arg(seconds)));
}

void CaptureTest::pacedLineGivesEveryByteInOrder_data()
{
    QTest::addColumn<sim::Fault>("fault");
    QTest::addColumn<int>("faultBytes");
    QTest::addColumn<int>("painted");
    QTest::newRow("whole frame, then the read time-out") << sim::Fault::None << 0 << adapter::kFrameBytes;
    QTest::newRow("silent mid-frame: the read time-out ends it") << sim::Fault::ShortFrame << 5000 << 5000;
    QTest::newRow("line gone mid-frame") << sim::Fault::HangUp << 3000 << 3000;
}

// At 115,200 bit/s the capture takes the line's bytes in looks, not one burst at a time.
// Whatever the line does, what is painted is what came, and silence still ends the frame
// after the read time-out and no later.
void CaptureTest::pacedLineGivesEveryByteInOrder()
{
    QFETCH(sim::Fault, fault);
    QFETCH(int, faultBytes);
    QFETCH(int, painted);
    connectTo({.paced = true, .fault = fault, .faultBytes = faultBytes});
    BoxWatcher watcher;
    Click(Form1->grabButton);

    QTRY_VERIFY_WITH_TIMEOUT(!adapter_->lastFrame().empty(), 5000);
    const std::vector<std::uint8_t> frame = adapter_->lastFrame();
    QVERIFY(frame.size() >= std::size_t(painted));
    for (int k = 0; k < painted; ++k)
        if (Block(k) != Grey(frame[k]))
            QFAIL(qPrintable(QString("camera pixel %1 painted wrong").arg(k)));
    if (painted < adapter::kFrameBytes)
        QCOMPARE(Block(painted), Grey(0)); // as connect left it
    if (fault == sim::Fault::HangUp) {
        QCOMPARE(SpotFields(), QStringList({"", "", "", ""}));
        return;
    }
    QVERIFY(watcher.boxes().empty());
    QVERIFY(adapter_->waitForReplies(2, 2s));
    const qint64 quiet = Milliseconds(TimesOf(*adapter_, '&').front() - adapter_->sent()[0].last);
    QVERIFY2(quiet >= 950 && quiet < 1500, qPrintable(QString::number(quiet)));
    if (fault == sim::Fault::None)
        QCOMPARE(SpotFields(), AsText(sim::ComputeSpot(frame)));
}
