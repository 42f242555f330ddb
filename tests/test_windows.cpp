// SPDX-License-Identifier: MIT
// The two windows right after start-up, the control switch, the settings window as one
// window, Enter and resizing (the test case: windowcontrols/WindowsTest.h).
#include "windowcontrols/WindowsTest.h"

namespace {

// findChildren() searches the whole tree below Form1, and QAbstractButton also takes in radio
// buttons and check boxes, so a control added anywhere in the window turns up in the lists
// compared below.
QList<QWidget*> ButtonsAndEdits()
{
    QList<QWidget*> controls;
    for (QAbstractButton* button : Form1->findChildren<QAbstractButton*>())
        controls << button;
    for (QLineEdit* edit : Form1->findChildren<QLineEdit*>())
        controls << edit;
    return controls;
}

// isEnabled() is also false for a control inside a disabled parent. The names are Qt object names
// such as "Button2", not the C++ members, and they are sorted so that the order of the children
// does not matter.
QStringList EnabledNames()
{
    QStringList names;
    for (QWidget* control : ButtonsAndEdits())
        if (control->isEnabled())
            names << control->objectName();
    names.sort();
    return names;
}

} // namespace

void WindowsTest::startStateOfTheMainWindow()
{
    QCOMPARE(Form1->windowTitle(), QStringLiteral("Skarvelo"));
    // The expected size leaves out the window frame: it is the central widget plus the height of
    // the status panels.
    QCOMPARE(Form1->centralWidget()->size() + QSize(0, Form1->statusPanels->height()), QSize(474, 451));
    QStringList expected{"Button2", "Button4", "Button5", "Button6", "Button7",
                         "Button8", "Edit9",   "Edit10",  "Edit11",  "Edit12"};
    // Sorting as text puts "Edit10" before "Edit9", so the expected list has to go through the
    // same sort as EnabledNames().
    expected.sort();
    QCOMPARE(EnabledNames(), expected);
    const QStringList registers{"128", "14", "6", "0", "1", "0", "1", "7"};
    const QList<QLineEdit*> edits{Form1->registerFields[0], Form1->registerFields[1], Form1->registerFields[2], Form1->registerFields[3],
                                  Form1->registerFields[4], Form1->registerFields[5], Form1->registerFields[6], Form1->registerFields[7]};
    for (int i = 0; i < edits.size(); ++i)
        QCOMPARE(edits[i]->text(), registers[i]);
    for (QLineEdit* spot : {Form1->spotYField, Form1->spotXField, Form1->spotBrightnessField, Form1->spotThresholdField}) {
        QCOMPARE(spot->text(), QStringLiteral("0"));
        QVERIFY(spot->isReadOnly());
    }
    QCOMPARE(Form1->statusPanels->panelCount(), 6);
    QCOMPARE(Panel(0), QStringLiteral("disconnected..."));
    for (int panel = 1; panel < 6; ++panel)
        QVERIFY(Panel(panel).isEmpty());
    QCOMPARE(QApplication::focusWidget(), Form1->settingsButton);
    QVERIFY(!ComPort->isVisible());
    QVERIFY(!Form1->splashPicture->pixmap().isNull());
    QCOMPARE(Form1->splashPicture->pixmap().size(), QSize(256, 240));
}

void WindowsTest::startStateOfTheSettingsWindow()
{
    QCOMPARE(ComPort->windowTitle(), QStringLiteral("Einstellungen"));
    QVERIFY(ComPort->com1Choice->isChecked());
    QCOMPARE(ComPort->speedBox->currentText(), QStringLiteral("115200"));
    QCOMPARE(ComPort->dataBitsBox->currentText(), QStringLiteral("8"));
    QCOMPARE(ComPort->parityBox->currentText(), QStringLiteral("None"));
    QCOMPARE(ComPort->stopBitsBox->currentText(), QStringLiteral("1"));
    QCOMPARE(ComPort->parityBox->count(), 4);
    QCOMPARE(ComPort->speedBox->count(), 13);
    // Its top edge lies below the bottom of its group box.
    QVERIFY(ComPort->speedLabel->geometry().top() >= ComPort->speedGroup->height());
}

void WindowsTest::cameraControlsSwitchExactlyTheirTwelve()
{
    // Comparing the enabled names before and after leaves just those the switch turned on,
    // whatever else was enabled at the start. Switching off must lead back to the same list.
    const QStringList before = EnabledNames();
    SetCameraControlsEnabled(true);
    QStringList switched = EnabledNames();
    for (const QString& name : before)
        switched.removeOne(name);
    QStringList twelve{"but_clear", "but_shot", "but_series", "Button1", "Edit1", "Edit2",
                       "Edit3",     "Edit4",    "Edit5",      "Edit6",   "Edit7", "Edit8"};
    twelve.sort();
    switched.sort();
    QCOMPARE(switched, twelve);
    SetCameraControlsEnabled(false);
    QCOMPARE(EnabledNames(), before);
}

void WindowsTest::settingsWindowIsOneWindowThatKeepsItsValues()
{
    // The number of top-level widgets is the yardstick: opening the settings again, even by a
    // second click while they are showing, must not add a window.
    const int windowsBefore = QApplication::topLevelWidgets().size();
    Click(Form1->settingsButton);
    QVERIFY(ComPort->isVisible());
    Click(ComPort->com3Choice);
    // The speed is typed into the box instead of picked from its list, and it must survive hiding
    // and showing the window.
    ComPort->speedBox->setEditText(QStringLiteral("9600"));
    Click(ComPort->okButton);
    QVERIFY(!ComPort->isVisible());
    Click(Form1->settingsButton);
    Click(Form1->settingsButton);
    QVERIFY(ComPort->isVisible());
    QCOMPARE(QApplication::topLevelWidgets().size(), windowsBefore);
    QVERIFY(ComPort->com3Choice->isChecked());
    QCOMPARE(ComPort->speedBox->currentText(), QStringLiteral("9600"));
    // Closing must only hide the window, because ComPort is used again below and has to be the
    // same object.
    ComPort->close();
    QVERIFY(!ComPort->isVisible());
    QVERIFY(Form1->isVisible());

    // Enter presses "ok" only while it has the focus.
    Click(Form1->settingsButton);
    // A widget gets the keyboard focus only in the active window, so the test waits for activation
    // before it moves the focus.
    ComPort->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(ComPort));
    ComPort->dataBitsBox->setFocus();
    QTest::keyClick(ComPort->dataBitsBox, Qt::Key_Return);
    QVERIFY(ComPort->isVisible());
    ComPort->okButton->setFocus();
    QTest::keyClick(ComPort->okButton, Qt::Key_Return);
    QVERIFY(!ComPort->isVisible());
}

void WindowsTest::enterPressesFocusedMainWindowButton_data()
{
    QTest::addColumn<int>("key");
    // Qt has separate codes for the main Return key and the one on the keypad, so a handler that
    // knows only one of them fails a row.
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter on the keypad") << int(Qt::Key_Enter);
}

void WindowsTest::enterPressesFocusedMainWindowButton()
{
    QFETCH(int, key);
    // "einstell." has the focus at start.
    QVERIFY(Form1->settingsButton->hasFocus());
    QTest::keyClick(Form1->settingsButton, Qt::Key(key));
    QVERIFY(ComPort->isVisible());
    // Any other button of the window likewise: "Raum" fills the register fields.
    Form1->registerFields[0]->setText(QStringLiteral("9"));
    // The 9 written above is a marker that differs from the start value 128. The test only asks
    // that the preset overwrites it, not with which value.
    Form1->roomPresetButton->setFocus();
    QTest::keyClick(Form1->roomPresetButton, Qt::Key(key));
    QVERIFY(Form1->registerFields[0]->text() != QStringLiteral("9"));
}

void WindowsTest::resizingMovesNoControl()
{
    const QRect shot = Form1->grabButton->geometry();
    const QRect panel = Form1->spotPanel->geometry();
    Form1->resize(700, 600);
    // Runs the event loop for a moment so that the resize and its layout work are done before the
    // positions are compared.
    QTest::qWait(20);
    QCOMPARE(Form1->grabButton->geometry(), shot);
    QCOMPARE(Form1->spotPanel->geometry(), panel);
    // QRect::bottom() is top + height - 1, so a bar flush with the lower edge ends at height() -
    // 1.
    QCOMPARE(Form1->statusPanels->geometry().bottom(), Form1->height() - 1);
    const QRect message = Form1->statusPanels->panelGeometry(5);
    QCOMPARE(message.left(), 250);
    // The last panel takes up the added width: at 700 pixels it has to be wider than 700 - 250 -
    // 30 = 420.
    QVERIFY(message.width() > 700 - 250 - 30);
    // QRect::right() is also one short of the edge, hence the + 1. The fifth panel ends at 250,
    // where the message panel begins.
    for (int i = 0; i < 5; ++i)
        QCOMPARE(Form1->statusPanels->panelGeometry(i).right() + 1, std::vector<int>({100, 150, 180, 230, 250})[i]);
}

void WindowsTest::portChoicesNameTheirDevices()
{
    // The device is set before the windows are made anew, which checks the naming at creation; the
    // second call below checks the naming when the window is shown.
    SetComDevice(3, "/dev/ttyUSB7");
    FreshWindows();
    QCOMPARE(ComPort->com3Choice->toolTip(), QStringLiteral("/dev/ttyUSB7"));
    // A device that appears later is named the next time the window shows.
    SetComDevice(3, "/dev/ttyACM1");
    Click(Form1->settingsButton);
    QCOMPARE(ComPort->com3Choice->toolTip(), QStringLiteral("/dev/ttyACM1"));
    for (QRadioButton* choice : {ComPort->com1Choice, ComPort->com2Choice, ComPort->com4Choice})
        QVERIFY(!choice->toolTip().isEmpty()); // a device, or "kein Gerät"
    // The assignment outlives the windows, as the tool tip after FreshWindows() shows, so the test
    // takes its device name out again before it ends.
    SetComDevice(3, std::string());
}

// Widgets need a QApplication, which this macro creates before it runs the tests.
QTEST_MAIN(WindowsTest)
