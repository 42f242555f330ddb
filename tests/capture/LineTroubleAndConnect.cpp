// SPDX-License-Identifier: MIT
// A line that goes away or keeps sending, and a connect that meets the rest of an
// earlier frame.
#include "capture/CaptureTest.h"

using namespace camlink;

void CaptureTest::lineGoingAwayMidFrameEndsIt()
{
    connectTo({.paced = false, .fault = sim::Fault::HangUp, .faultBytes = 1000});
    BoxWatcher watcher;
    Click(Form1->grabButton);
    QCOMPARE(watcher.boxes().size(), 1u);
    QCOMPARE(watcher.boxes()[0].caption, QStringLiteral("WriteFile"));
    QTRY_VERIFY_WITH_TIMEOUT(!adapter_->lastFrame().empty(), 5000);
    const std::vector<std::uint8_t> frame = adapter_->lastFrame();
    QCOMPARE(Block(999), Grey(frame[999]));
    QCOMPARE(Block(1000), Grey(0));
    QCOMPARE(SpotFields(), QStringList({"", "", "", ""}));
}

// Another program's grab, given up a few rows in: the adapter sent the rest of that frame
// to a port nobody had open. A port the window opens starts with nothing waiting, so the
// next grab shows the next frame whole, and the spot reply is the spot reply.
void CaptureTest::connectDiscardsTheRestOfAnEarlierFrame()
{
    adapter_ = StartAdapter({.paced = false});
    {
        SerialLink other;
        QVERIFY(!other.open(adapter_->devicePath(), {}));
        QVERIFY(GiveUpAGrab(other, 300));
    }
    QVERIFY(adapter_->waitForReplies(1, 5s));
    const std::vector<std::uint8_t> earlier = adapter_->lastFrame();

    Connect();
    QCOMPARE(Panel(0), QStringLiteral("connected..."));
    Click(Form1->grabButton);
    const std::vector<std::uint8_t> frame = adapter_->lastFrame();
    QVERIFY(frame != earlier);
    QCOMPARE(BytesOf(Form1->frameView->frame()), BytesOf(frame));
    QCOMPARE(SpotFields(), AsText(sim::ComputeSpot(frame)));
}

// Every text the message line showed, in order, while handlers ran.
class MessageLineLog : public QObject {
public:
    MessageLineLog()
    {
        connect(&timer_, &QTimer::timeout, this, [this] {
            const QString text = Panel(5);
            if (texts.isEmpty() || texts.last() != text)
                texts << text;
        });
        timer_.start(20);
    }
    QStringList texts;

private:
    QTimer timer_;
};

void CaptureTest::connectWaitsForTheRestOfAnEarlierFrame_data()
{
    QTest::addColumn<QString>("speed");
    QTest::addColumn<bool>("hintFirst");
    QTest::newRow("38400, plain") << "38400" << false;
    // The series' hint stays where it was once the line is quiet.
    QTest::newRow("19200, grab by series") << "19200" << true;
}

// Another program stopped part way through a frame at a low speed: the rest of it is
// still coming when the window connects. The window's first frame is the adapter's
// own, whole and unshifted.
void CaptureTest::connectWaitsForTheRestOfAnEarlierFrame()
{
    QFETCH(QString, speed);
    QFETCH(bool, hintFirst);
    adapter_ = StartAdapter({.paced = true});
    {
        SerialLink other;
        QVERIFY(!other.open(adapter_->devicePath(), {.speed = speed.toInt()}));
        QVERIFY(GiveUpAGrab(other, 300));
    }
    SetSettingsText(ComPort->speedBox, speed);
    MessageLineLog log;
    Connect();
    QCOMPARE(Panel(0), QStringLiteral("connected..."));
    QVERIFY2(adapter_->waitForReplies(1, 0s), "connected before the earlier frame had ended");
    QVERIFY2(log.texts.contains(QStringLiteral("Die Leitung sendet noch – warte, bis sie ruht…")),
             qPrintable(log.texts.join(" | ")));
    QCOMPARE(Panel(5), QString());

    if (hintFirst) {
        After(500, PressEscape);
        QTest::mousePress(Form1->seriesButton, Qt::LeftButton);
        QTest::mouseRelease(Form1->seriesButton, Qt::LeftButton);
    } else {
        Click(Form1->grabButton);
    }
    const std::vector<std::uint8_t> frame = adapter_->lastFrame();
    const QByteArray shown = BytesOf(Form1->frameView->frame());
    if (hintFirst) { // cut by ESC: what came is the start of the adapter's frame
        QVERIFY2(BytesOf(frame).startsWith(shown.left(100)), "the series' first frame does not start as the adapter's");
    } else {
        QCOMPARE(shown, BytesOf(frame));
        QCOMPARE(SpotFields(), AsText(sim::ComputeSpot(frame)));
    }
}

// A line that never falls quiet: the connect gives up at its bound and says so once.
void CaptureTest::lineThatKeepsSendingGetsOneMessage()
{
    const QString sending = QStringLiteral("Die Leitung sendet ohne Pause – Bilder können verschoben sein");
    connectTo({.paced = true, .fault = sim::Fault::Chatter});
    QCOMPARE(Panel(5), sending);
    QCOMPARE(Form1->grabButton->isEnabled(), true);
    // The next command does not listen again: the window's exchanges keep the line as it is.
    Click(Form1->uploadButton);
    QCOMPARE(Panel(5), QStringLiteral("ok"));
}
