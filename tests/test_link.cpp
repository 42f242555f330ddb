// SPDX-License-Identifier: MIT
// Connect and disconnect, the line settings asked of the port and a device that is not
// there (the test case: windowlink/LinkTest.h).
#include "windowlink/LinkTest.h"

using namespace camlink;

namespace {

// Connects and disconnects the main window through its own controls and checks that status panels,
// buttons, picture and link agree after each step. Line settings are typed into the ComPort boxes
// before Connect, then compared at three places: the request the link made, the settings the port
// reports, and the panel texts. A marked block in the view and a stale spot value show whether an
// attempt cleared the window. BoxWatcher must be alive before an attempt that is expected to raise
// a message box.
QStringList CameraControlStates()
{
    QStringList states;
    for (QWidget* control : std::initializer_list<QWidget*>{
             Form1->clearButton, Form1->grabButton, Form1->seriesButton, Form1->uploadButton, Form1->registerFields[0], Form1->registerFields[1],
             Form1->registerFields[2], Form1->registerFields[3], Form1->registerFields[4], Form1->registerFields[5], Form1->registerFields[6], Form1->registerFields[7]})
        states << (control->isEnabled() ? "on" : "off");
    // The twelve states shrink to the distinct ones: a lone "on" or "off" means that all controls
    // agree, while a mixture leaves two entries and fails either comparison.
    states.removeDuplicates();
    return states;
}

void PaintOneBlock(std::uint8_t grey)
{
    // The position starts afresh on each call, so the same first camera pixel is painted every
    // time, the one FirstBlock reads back.
    FramePosition position;
    PaintFramePixel(*Form1->frameView, position, grey);
}

QRgb FirstBlock()
{
    return Form1->frameView->pixel(0, 0);
}

} // namespace

void LinkTest::connectAndDisconnectFollowTheStates()
{
    adapter_ = StartAdapter();
    // Panel 5 is set beforehand because neither connecting nor disconnecting may wipe a message
    // standing there.
    Form1->statusPanels->setPanelText(5, QStringLiteral("message"));
    PaintOneBlock(200);
    Form1->spotYField->setText(QStringLiteral("17"));

    Connect();
    QCOMPARE(Panel(0), QStringLiteral("connected..."));
    QCOMPARE(Panel(1), QStringLiteral("115200"));
    QCOMPARE(Panel(2), QStringLiteral("8"));
    QCOMPARE(Panel(3), QStringLiteral("None"));
    QCOMPARE(Panel(4), QStringLiteral("1"));
    QCOMPARE(Panel(5), QStringLiteral("message"));
    QVERIFY(!Form1->connectButton->isEnabled());
    QVERIFY(Form1->disconnectButton->isEnabled());
    QCOMPARE(CameraControlStates(), QStringList{"on"});
    // Connecting clears the view: the grey 200 and the 17 set before must both be gone.
    QCOMPARE(FirstBlock(), qRgb(0, 0, 0));
    QCOMPARE(Form1->spotYField->text(), QStringLiteral("0"));
    QCOMPARE(Form1->link().state(), WindowLink::State::Open);
    QVERIFY(adapter_->receivedBytes().empty()); // connecting sends nothing

    // A new grey, neither black nor the earlier 200, shows that disconnecting leaves the picture
    // alone, unlike connecting.
    PaintOneBlock(100);
    Click(Form1->disconnectButton);
    ExpectDisconnectedLinkControls();
    for (int panel = 1; panel <= 4; ++panel)
        QVERIFY(Panel(panel).isEmpty());
    QCOMPARE(Panel(5), QStringLiteral("message"));
    QCOMPARE(CameraControlStates(), QStringList{"off"});
    QCOMPARE(FirstBlock(), qRgb(100, 100, 100));
    // The link still names the closed port.
    QVERIFY(Form1->link().state() == WindowLink::State::Closed && !Form1->link().device().isEmpty());

    // The port is free again: the next connect opens it anew.
    Connect();
    QCOMPARE(Panel(0), QStringLiteral("connected..."));
}

void LinkTest::lineSettingsAskedOfThePort_data()
{
    // The first four columns are typed into the boxes, the next three are what the link must ask
    // of the port, and the last is what panels 1 to 4 must show. In parityCode, 0 is none, 1 odd
    // and 2 even.
    QTest::addColumn<QString>("speed");
    QTest::addColumn<QString>("dataBits");
    QTest::addColumn<QString>("parity");
    QTest::addColumn<QString>("stopBits");
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("byteSize");
    QTest::addColumn<int>("parityCode");
    QTest::addColumn<QStringList>("panels");
    QTest::newRow("defaults") << "115200"
                              << "8"
                              << "None"
                              << "1" << 115200 << 8 << 0 << QStringList{"115200", "8", "None", "1"};
    // The panel repeats the chosen 2, yet the port is asked for one stop bit, as in every row.
    QTest::newRow("even, two stop bits shown") << "9600"
                                               << "8"
                                               << "Even"
                                               << "2" << 9600 << 8 << 2 << QStringList{"9600", "8", "Even", "2"};
    QTest::newRow("odd") << "19200"
                         << "8"
                         << "Odd"
                         << "1.5" << 19200 << 8 << 1 << QStringList{"19200", "8", "Odd", "1.5"};
    QTest::newRow("seven bits") << "115200"
                                << "7"
                                << "None"
                                << "1" << 115200 << 7 << 0 << QStringList{"115200", "7", "None", "1"};
    QTest::newRow("nine bits, refused") << "115200"
                                        << "9"
                                        << "None"
                                        << "1" << 115200 << 9 << 0 << QStringList{"115200", "9", "None", "1"};
    // 264 is 256 + 8, so its low byte asks for 8 data bits, while the panel still shows the full
    // number.
    QTest::newRow("264 bits") << "115200"
                              << "264"
                              << "None"
                              << "1" << 115200 << 8 << 0 << QStringList{"115200", "264", "None", "1"};
    QTest::newRow("lower-case parity") << "115200"
                                       << "8"
                                       << "none"
                                       << "1" << 115200 << 8 << 0 << QStringList{"115200", "8", "none", "1"};
    QTest::newRow("empty parity") << "115200"
                                  << "8"
                                  << ""
                                  << "1" << 115200 << 8 << 0 << QStringList{"115200", "8", "", "1"};
    // The panel shows the parsed number, not the typed text: the leading zero is gone.
    QTest::newRow("odd speed, leading zero") << "0250000"
                                             << "8"
                                             << "None"
                                             << "1" << 250000 << 8 << 0 << QStringList{"250000", "8", "None", "1"};
    // A leading $ marks hexadecimal: 2580 is 8192 + 1280 + 128 = 9600.
    QTest::newRow("hex speed") << "$2580"
                               << "8"
                               << "None"
                               << "1" << 9600 << 8 << 0 << QStringList{"9600", "8", "None", "1"};
}

void LinkTest::lineSettingsAskedOfThePort()
{
    QFETCH(QString, speed);
    QFETCH(QString, dataBits);
    QFETCH(QString, parity);
    QFETCH(QString, stopBits);
    QFETCH(int, baud);
    QFETCH(int, byteSize);
    QFETCH(int, parityCode);
    QFETCH(QStringList, panels);
    adapter_ = StartAdapter();
    ComPort->speedBox->setEditText(speed);
    ComPort->dataBitsBox->setEditText(dataBits);
    ComPort->parityBox->setEditText(parity);
    ComPort->stopBitsBox->setEditText(stopBits);

    Connect();
    // The request is kept apart from what the port reports below, because a driver may refuse it
    // and keep its old settings.
    const LineSettings asked = Form1->link().requestedLine();
    QCOMPARE(int(asked.speed), baud);
    QCOMPARE(asked.dataBits, byteSize);
    QCOMPARE(int(asked.parity), parityCode);
    QCOMPARE(asked.stopBits, LineStopBits::One);
    // Panel 0 holds the connection state, so the expected texts start at panel 1.
    for (int i = 0; i < panels.size(); ++i)
        QCOMPARE(Panel(i + 1), panels[i]);
    const SettingsResult current = Form1->link().currentLine();
    QVERIFY(!current.error);
    const LineSettings& actual = current.line;
    // A driver takes 5 to 8 data bits; other settings are refused as a whole and change
    // nothing, without a word (the link does not look at the answer).
    if (byteSize > 8) {
        // In the nine-bit row the port keeps 8 data bits and must not run at 115200 either. The
        // speed alone would have been acceptable, so this shows that nothing of the request was
        // applied.
        QCOMPARE(actual.dataBits, 8);
        QVERIFY(int(actual.speed) != baud);
    } else {
        QCOMPARE(int(actual.speed), baud);
    }
}

// The port is opened before the speed is read as a number. A bad speed therefore gives one message
// and stops the settings, but the link stays open: the camera controls are on and panels 1 to 4
// stay empty.
void LinkTest::speedThatIsNoIntegerLeavesLinkOpenWithoutSettings()
{
    adapter_ = StartAdapter();
    ComPort->speedBox->setEditText(QStringLiteral("abc"));
    BoxWatcher watcher;
    Connect();
    QCOMPARE(watcher.boxes().size(), 1u);
    QCOMPARE(watcher.boxes()[0].text, QStringLiteral("'abc' is not a valid integer value."));
    QCOMPARE(Panel(0), QStringLiteral("connected..."));
    QVERIFY(Form1->disconnectButton->isEnabled());
    QCOMPARE(CameraControlStates(), QStringList{"on"});
    for (int panel = 1; panel <= 4; ++panel)
        QVERIFY(Panel(panel).isEmpty());
    // A speed of 0 in the request is how the link shows that no settings were asked for.
    QCOMPARE(int(Form1->link().requestedLine().speed), 0); // never asked

    Click(Form1->disconnectButton);
    ExpectDisconnectedLinkControls();
    // Writing to a link that has been closed must report failure to the caller.
    QVERIFY(Form1->link().write('*').failed());
}

void LinkTest::missingDeviceShowsOneBoxAndNextAttemptWorks()
{
    adapter_ = StartAdapter();
    PaintOneBlock(200);
    Form1->spotThresholdField->setText(QStringLiteral("5"));
    // COM2 leads to no device in this setup, while COM1, chosen further down, connects.
    ComPort->com2Choice->setChecked(true);
    BoxWatcher watcher;
    Connect();
    QCOMPARE(watcher.boxes().size(), 1u);
    QCOMPARE(watcher.boxes()[0].caption, QStringLiteral("Error open Com-Port: COM2"));
    QCOMPARE(watcher.boxes()[0].text, QStringLiteral("No such file or directory"));
    ExpectDisconnectedLinkControls();
    QCOMPARE(CameraControlStates(), QStringList{"off"});
    // The picture and the spot fields are cleared even though the port could not be opened.
    QCOMPARE(FirstBlock(), qRgb(0, 0, 0));
    QCOMPARE(Form1->spotThresholdField->text(), QStringLiteral("0"));
    // A failed open has a state of its own, distinct from the Closed that follows a disconnect.
    QCOMPARE(Form1->link().state(), WindowLink::State::OpenFailed);
    for (int panel = 1; panel <= 4; ++panel)
        QVERIFY(Panel(panel).isEmpty());

    ComPort->com1Choice->setChecked(true);
    Connect();
    // The watcher is still the one from the first attempt, so a count that stays at 1 means the
    // second attempt raised no box.
    QCOMPARE(watcher.boxes().size(), 1u);
    QCOMPARE(Panel(0), QStringLiteral("connected..."));
}

QTEST_MAIN(LinkTest)
