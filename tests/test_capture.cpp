// SPDX-License-Identifier: MIT
// Grabbing frames from the simulated adapter through a pseudo-terminal: what is painted,
// what goes out on the line and when, and how ESC and other input act during a capture.
#include "adapter/Protocol.h"
#include "link/Exchanges.h"
#include "support/BoxWatcher.h"
#include "support/ImageBytes.h"
#include "support/Interrupted.h"
#include "support/SessionTest.h"
#include "ui/view/FrameView.h"
#include "ui/runtime/InputGate.h"

#include <QAccessible>
#include <QElapsedTimer>
#include <QMenu>
#include <QMimeData>
#include <QShortcut>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

#include <algorithm>

using namespace std::chrono_literals;

namespace {

// ESC as the keyboard gives it to the focused window.
void PressEscape()
{
    QTest::keyPress(Form1, Qt::Key_Escape);
}

void ReleaseEscape()
{
    if (Form1)
        QTest::keyRelease(Form1, Qt::Key_Escape);
}

} // namespace

class CaptureTest : public SessionTest {
    Q_OBJECT
private slots:
    void cleanup()
    {
        ReleaseEscape();
        SessionTest::cleanup();
    }

    void exactAdapterPaintsFrameThenAsksForSpot();
    void silentAdapterCostsFiveTimeOutsAndEmptiesSpotFields();
    void escapeHeldWhenGrabbingOneFrame();
    void escapeHeldWhenStartingSeries();
    void seriesPacesFramesByTheirLength_data();
    void seriesPacesFramesByTheirLength();
    void seriesStartedFromKeyboardShowsNoHint();
    void extraBytesArePaintedAndShiftTheNextFrame();
    void clickDuringCaptureRunsAfterIt();
    void clicksDuringCaptureRunAfterItInOrder();
    void closingDuringSeriesEndsProgramAfterIt();
    void lineGoingAwayMidFrameEndsIt();
    void connectDiscardsTheRestOfAnEarlierFrame();
    void connectWaitsForTheRestOfAnEarlierFrame_data();
    void connectWaitsForTheRestOfAnEarlierFrame();
    void lineThatKeepsSendingGetsOneMessage();
    void escapeOnErrorBoxEndsSeries();
    void viewRepaintsWhileBytesArrive();
    void workReachedDuringCaptureWaitsForIt_data();
    void workReachedDuringCaptureWaitsForIt();
    void staleEscapeDoesNotCutNextFrame_data();
    void staleEscapeDoesNotCutNextFrame();
    void escapeTappedDuringFastSeriesEndsIt();
    void pacedLineGivesEveryByteInOrder_data();
    void pacedLineGivesEveryByteInOrder();
    void boxDuringCaptureClosesAnOpenMenu();

private:
    void connectTo(sim::AdapterOptions options)
    {
        adapter_ = StartAdapter(options);
        Connect();
        QCOMPARE(Panel(0), QStringLiteral("connected..."));
    }
};

namespace {

QRgb Grey(std::uint8_t level)
{
    return qRgb(level, level, level);
}

QRgb Block(int k)
{
    return Form1->frameView->pixel(2 * (k % 128), 2 * (k / 128));
}

// Runs `action` `ms` milliseconds from now, in the middle of whatever handler then runs.
void After(int ms, std::function<void()> action)
{
    QTimer::singleShot(ms, Form1, std::move(action));
}

std::vector<std::chrono::steady_clock::time_point> TimesOf(const sim::SimAdapter& adapter, std::uint8_t command)
{
    std::vector<std::chrono::steady_clock::time_point> times;
    for (const sim::ReceivedByte& byte : adapter.received())
        if (byte.value == command)
            times.push_back(byte.at);
    return times;
}

qint64 Milliseconds(std::chrono::steady_clock::duration duration)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
}

QStringList SpotFields()
{
    return {Form1->spotBrightnessField->text(), Form1->spotYField->text(), Form1->spotXField->text(), Form1->spotThresholdField->text()};
}

QStringList AsText(const std::array<std::uint8_t, 4>& values)
{
    QStringList texts;
    for (std::uint8_t value : values)
        texts << QString::number(value);
    return texts;
}

} // namespace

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

void CaptureTest::clickDuringCaptureRunsAfterIt()
{
    connectTo({.paced = false});
    Form1->spotYField->setText(QStringLiteral("55"));
    QString duringCapture;
    After(100, [] {
        // The click comes as the window system delivers it, to the window.
        const QPoint centre = Form1->clearButton->geometry().center();
        QTest::mouseClick(Form1->windowHandle(), Qt::LeftButton, {}, Form1->centralWidget()->mapTo(Form1, centre));
        QTest::mouseClick(Form1->clearButton, Qt::LeftButton);
    });
    After(600, [&] { duringCapture = Form1->spotXField->text(); });
    Click(Form1->grabButton);
    QCOMPARE(duringCapture, QStringLiteral("0"));          // as connect left it: the frame is still arriving
    QVERIFY(Form1->spotYField->text() != QStringLiteral("55")); // the spot reply came
    QTRY_COMPARE(SpotFields(), QStringList({"0", "0", "0", "0"}));
    QCOMPARE(Block(100), Grey(0));
    QVERIFY(!InputGate::instance().handlerRunning());
}

void CaptureTest::clicksDuringCaptureRunAfterItInOrder()
{
    // The grab waits out its read time-out; the spot reply then fills the spot fields.
    connectTo({.paced = false, .fault = sim::Fault::DeafToGrab});
    After(200, [] {
        // Each click comes as the window system delivers it, to the window, at its own place.
        for (QWidget* button : {Form1->clearButton, Form1->dayPresetButton, Form1->uploadButton}) {
            const QPoint centre = button->mapTo(Form1, button->rect().center());
            QTest::mouseClick(Form1->windowHandle(), Qt::LeftButton, {}, centre);
        }
    });
    Click(Form1->grabButton);
    // "lösche" blanks the spot reply, "Tag" fills the registers, "Konf->" sends them.
    QTRY_COMPARE(SpotFields(), QStringList({"0", "0", "0", "0"}));
    QVERIFY(adapter_->waitForReceived(11, 5s));
    QCOMPARE(adapter_->receivedBytes(), (std::vector<std::uint8_t>{'*', '&', '+', 128, 2, 1, 0, 1, 0, 3, 6}));
}

void CaptureTest::closingDuringSeriesEndsProgramAfterIt()
{
    connectTo({.paced = false, .rows = 128});
    bool visibleAfterClose = false;
    After(200, [] {
        // As the window manager asks it: through the window system.
        QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(Form1->windowHandle());
    });
    After(400, [&] {
        visibleAfterClose = Form1->isVisible();
        PressEscape();
    });
    Click(Form1->seriesButton);
    QVERIFY(visibleAfterClose);
    // The held close request is delivered once the series is over; with the main window
    // closed, the program ends.
    QTRY_VERIFY(!Form1->isVisible());
    QVERIFY(Form1->testAttribute(Qt::WA_QuitOnClose));
}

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

namespace {

// The accessibility action "press", as a screen reader gives it.
void PressAccessibly(QAbstractButton* button)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
    QVERIFY(accessible && accessible->actionInterface());
    accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

// Text dragged from elsewhere and dropped onto `edit`, as the window hands it on.
void DropText(QLineEdit* edit, const QString& text)
{
    QMimeData data;
    data.setText(text);
    const QPointF at(edit->width() - 2, edit->height() / 2);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(edit, &enter);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(edit, &drop);
}

// Ways other work can be reached while a capture runs; each must wait for the capture.
struct ReachedWork {
    const char* name;
    std::function<void()> act; // during the capture
    std::function<QString()> probe;
    QString after; // what the probe reads once the work has run
};

const std::vector<ReachedWork>& ReachedWorks()
{
    static const std::vector<ReachedWork> works{
        {"accessibility press on trenne", [] { PressAccessibly(Form1->disconnectButton); }, [] { return Panel(0); },
         QStringLiteral("disconnected...")},
        {"programmatic click on lösche", [] { Form1->clearButton->click(); }, [] { return Form1->spotYField->text(); },
         QStringLiteral("0")},
        {"keyboard shortcut", [] { QTest::keyClick(Form1, Qt::Key_K, Qt::ControlModifier); },
         [] { return Form1->property("shortcutSeen").toString(); }, QStringLiteral("idle")},
        {"text dropped onto Reg 0", [] { DropText(Form1->registerFields[0], QStringLiteral("5")); },
         [] { return Form1->registerFields[0]->text(); }, QStringLiteral("1285")},
    };
    return works;
}

} // namespace

void CaptureTest::workReachedDuringCaptureWaitsForIt_data()
{
    QTest::addColumn<int>("index");
    for (std::size_t i = 0; i < ReachedWorks().size(); ++i)
        QTest::newRow(ReachedWorks()[i].name) << static_cast<int>(i);
}

void CaptureTest::workReachedDuringCaptureWaitsForIt()
{
    QFETCH(int, index);
    const ReachedWork& work = ReachedWorks()[static_cast<std::size_t>(index)];
    // The grab waits out its read time-out; the spot reply then fills the spot fields.
    connectTo({.paced = false, .fault = sim::Fault::DeafToGrab});
    auto* shortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+K")), Form1);
    connect(shortcut, &QShortcut::activated,
            [] { Form1->setProperty("shortcutSeen", InputGate::instance().handlerRunning() ? "inside" : "idle"); });
    BoxWatcher watcher;
    const QString before = work.probe();
    QString duringCapture;
    After(200, work.act);
    After(700, [&] { duringCapture = work.probe(); });
    Click(Form1->grabButton);
    QCOMPARE(duringCapture, before);
    QTRY_COMPARE(work.probe(), work.after);
    QVERIFY(watcher.boxes().empty());
    QVERIFY(adapter_->waitForReceived(2, 2s));
    QCOMPARE(adapter_->receivedBytes(), (std::vector<std::uint8_t>{'*', '&'}));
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

namespace {

// Counts the close requests that reach a popup's window before any filter of the program
// (the newest filter sees an event first). Should the popup stay open past a few of
// them, it is hidden by hand, which ends Qt's retries (they never return to the event
// loop), and the test fails.
class PopupCloseCounter : public QObject {
public:
    explicit PopupCloseCounter(QMenu* menu) : menu_(menu) { qApp->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (event->type() != QEvent::Close || receiver != menu_->windowHandle())
            return false;
        if (++count == 50)
            menu_->hide();
        return false;
    }

private:
    QMenu* menu_;
};

} // namespace

// A menu is open when a capture starts from a press that is not the user's (a program's
// click, as a screen reader's press is); a box the capture shows then closes the menu.
void CaptureTest::boxDuringCaptureClosesAnOpenMenu()
{
    connectTo({.paced = false, .fault = sim::Fault::HangUp, .faultBytes = 1000});
    ClearView(Form1); // a frame to keep: the menu's entries are enabled
    const QPoint at = Form1->frameArea->mapTo(Form1, QPoint(100, 100));
    QTest::mouseClick(Form1->windowHandle(), Qt::RightButton, {}, at);
    QTRY_VERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()));
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    PopupCloseCounter closes(menu);
    BoxWatcher watcher;
    Form1->grabButton->click();
    QCOMPARE(watcher.boxes().size(), 1u);
    QCOMPARE(watcher.boxes()[0].caption, QStringLiteral("WriteFile"));
    QVERIFY2(closes.count < 50, "the menu stayed open");
    QVERIFY(!menu->isVisible());
    QCOMPARE(QApplication::activePopupWidget(), nullptr);
    QVERIFY(!InputGate::instance().handlerRunning());
}

QTEST_MAIN(CaptureTest)
#include "test_capture.moc"
