// SPDX-License-Identifier: MIT
// Other input while a capture runs: clicks, closing the window, work reached by other
// ways, and a menu open when a box comes.
#include "capture/CaptureTest.h"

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
