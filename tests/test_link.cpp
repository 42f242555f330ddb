// The serial link against a simulated adapter on a pseudo-terminal: connect and
// disconnect, the line settings asked of the port, failed opens, the single-byte read,
// the error box's text and a line that goes away.
#include "platform/SystemError.h"
#include "support/BoxWatcher.h"
#include "support/SessionTest.h"
#include "ui/Connection.h"
#include "ui/FrameView.h"

#include <QElapsedTimer>
#include <QProcess>

#include <ctime>

class LinkTest : public SessionTest {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        SessionTest::initTestCase();
        SetComDevice(2, QStringLiteral("/dev/skarvelo-test-no-such-device"));
    }

    void connectAndDisconnectFollowTheStates();
    void lineSettingsAskedOfThePort_data();
    void lineSettingsAskedOfThePort();
    void speedThatIsNoIntegerLeavesLinkOpenWithoutSettings();
    void missingDeviceShowsOneBoxAndNextAttemptWorks();
    void portHeldByAnotherProgramIsBusy();
    void singleByteRead();
    void boxTextIsTrimmed_data();
    void boxTextIsTrimmed();
    void lineThatGoesAwayEndsReadsWithoutBusyLoop();
};

namespace {

QStringList CameraControlStates()
{
    QStringList states;
    for (QWidget* control : std::initializer_list<QWidget*>{
             Form1->but_clear, Form1->but_shot, Form1->but_series, Form1->Button1, Form1->Edit1, Form1->Edit2,
             Form1->Edit3, Form1->Edit4, Form1->Edit5, Form1->Edit6, Form1->Edit7, Form1->Edit8})
        states << (control->isEnabled() ? "on" : "off");
    states.removeDuplicates();
    return states;
}

void PaintOneBlock(std::uint8_t grey)
{
    FramePosition position;
    PaintFramePixel(position, grey);
}

QRgb FirstBlock()
{
    return Form1->PaintBox1->pixel(0, 0);
}

void ExpectDisconnectedLinkControls()
{
    QCOMPARE(Panel(0), QStringLiteral("disconnected..."));
    QVERIFY(Form1->Button2->isEnabled());
    QVERIFY(!Form1->Button3->isEnabled());
}

} // namespace

void LinkTest::connectAndDisconnectFollowTheStates()
{
    adapter_ = StartAdapter();
    Form1->StatusBar2->setPanelText(5, QStringLiteral("message"));
    PaintOneBlock(200);
    Form1->Edit9->setText(QStringLiteral("17"));

    Connect();
    QCOMPARE(Panel(0), QStringLiteral("connected..."));
    QCOMPARE(Panel(1), QStringLiteral("115200"));
    QCOMPARE(Panel(2), QStringLiteral("8"));
    QCOMPARE(Panel(3), QStringLiteral("None"));
    QCOMPARE(Panel(4), QStringLiteral("1"));
    QCOMPARE(Panel(5), QStringLiteral("message"));
    QVERIFY(!Form1->Button2->isEnabled());
    QVERIFY(Form1->Button3->isEnabled());
    QCOMPARE(CameraControlStates(), QStringList{"on"});
    QCOMPARE(FirstBlock(), qRgb(0, 0, 0));
    QCOMPARE(Form1->Edit9->text(), QStringLiteral("0"));
    QVERIFY(!PortHandle.isNull() && !(PortHandle == INVALID_HANDLE_VALUE));
    QVERIFY(adapter_->receivedBytes().empty()); // connecting sends nothing

    PaintOneBlock(100);
    Click(Form1->Button3);
    ExpectDisconnectedLinkControls();
    for (int panel = 1; panel <= 4; ++panel)
        QVERIFY(Panel(panel).isEmpty());
    QCOMPARE(Panel(5), QStringLiteral("message"));
    QCOMPARE(CameraControlStates(), QStringList{"off"});
    QCOMPARE(FirstBlock(), qRgb(100, 100, 100));
    QVERIFY(PortHandle.device() != nullptr); // keeps the closed port's value

    // The port is free again: the next connect opens it anew.
    Connect();
    QCOMPARE(Panel(0), QStringLiteral("connected..."));
}

void LinkTest::lineSettingsAskedOfThePort_data()
{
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
    QTest::newRow("odd speed, leading zero") << "0250000"
                                             << "8"
                                             << "None"
                                             << "1" << 250000 << 8 << 0 << QStringList{"250000", "8", "None", "1"};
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
    ComPort->ComboBox1->setEditText(speed);
    ComPort->ComboBox2->setEditText(dataBits);
    ComPort->ComboBox4->setEditText(parity);
    ComPort->ComboBox3->setEditText(stopBits);

    Connect();
    const DCB asked = RequestedCommState(PortHandle);
    QCOMPARE(int(asked.BaudRate), baud);
    QCOMPARE(int(asked.ByteSize), byteSize);
    QCOMPARE(int(asked.Parity), parityCode);
    QCOMPARE(int(asked.StopBits), int(ONESTOPBIT));
    for (int i = 0; i < panels.size(); ++i)
        QCOMPARE(Panel(i + 1), panels[i]);
    DCB actual;
    QVERIFY(GetCommState(PortHandle, actual));
    // A driver takes 5 to 8 data bits; other settings are refused as a whole and change
    // nothing, without a word (the link does not look at the answer).
    if (byteSize > 8) {
        QCOMPARE(int(actual.ByteSize), 8);
        QVERIFY(int(actual.BaudRate) != baud);
    } else {
        QCOMPARE(int(actual.BaudRate), baud);
    }
}

void LinkTest::speedThatIsNoIntegerLeavesLinkOpenWithoutSettings()
{
    adapter_ = StartAdapter();
    ComPort->ComboBox1->setEditText(QStringLiteral("abc"));
    BoxWatcher watcher;
    Connect();
    QCOMPARE(watcher.boxes().size(), 1u);
    QCOMPARE(watcher.boxes()[0].text, QStringLiteral("'abc' is not a valid integer value."));
    QCOMPARE(Panel(0), QStringLiteral("connected..."));
    QVERIFY(Form1->Button3->isEnabled());
    QCOMPARE(CameraControlStates(), QStringList{"on"});
    for (int panel = 1; panel <= 4; ++panel)
        QVERIFY(Panel(panel).isEmpty());
    QCOMPARE(int(RequestedCommState(PortHandle).BaudRate), 0); // never asked

    Click(Form1->Button3);
    ExpectDisconnectedLinkControls();
    std::uint8_t byte = '*';
    std::uint32_t written = 0;
    QVERIFY(!WriteFile(PortHandle, &byte, 1, &written));
}

void LinkTest::missingDeviceShowsOneBoxAndNextAttemptWorks()
{
    adapter_ = StartAdapter();
    PaintOneBlock(200);
    Form1->Edit12->setText(QStringLiteral("5"));
    ComPort->RadioButton2->setChecked(true);
    BoxWatcher watcher;
    Connect();
    QCOMPARE(watcher.boxes().size(), 1u);
    QCOMPARE(watcher.boxes()[0].caption, QStringLiteral("Error open Com-Port: COM2"));
    QCOMPARE(watcher.boxes()[0].text, QStringLiteral("No such file or directory"));
    ExpectDisconnectedLinkControls();
    QCOMPARE(CameraControlStates(), QStringList{"off"});
    QCOMPARE(FirstBlock(), qRgb(0, 0, 0));
    QCOMPARE(Form1->Edit12->text(), QStringLiteral("0"));
    QVERIFY(PortHandle == INVALID_HANDLE_VALUE);
    for (int panel = 1; panel <= 4; ++panel)
        QVERIFY(Panel(panel).isEmpty());

    ComPort->RadioButton1->setChecked(true);
    Connect();
    QCOMPARE(watcher.boxes().size(), 1u);
    QCOMPARE(Panel(0), QStringLiteral("connected..."));
}

void LinkTest::portHeldByAnotherProgramIsBusy()
{
    adapter_ = StartAdapter();
    QProcess holder;
    holder.start(QStringLiteral(HOLD_PORT_PATH), {QString::fromStdString(adapter_->devicePath())});
    QVERIFY(holder.waitForReadyRead(5000));
    QCOMPARE(holder.readLine().trimmed(), QByteArray("held"));

    BoxWatcher watcher;
    Connect();
    QCOMPARE(watcher.boxes().size(), 1u);
    QCOMPARE(watcher.boxes()[0].caption, QStringLiteral("Error open Com-Port: COM1"));
    QCOMPARE(watcher.boxes()[0].text, QStringLiteral("Device or resource busy"));
    ExpectDisconnectedLinkControls();

    holder.closeWriteChannel();
    QVERIFY(holder.waitForFinished(5000));
    Connect();
    QCOMPARE(Panel(0), QStringLiteral("connected..."));
}

void LinkTest::singleByteRead()
{
    adapter_ = StartAdapter({.paced = false});
    Connect();
    SetPortTimeouts(PortHandle);
    const std::uint8_t spot = '&';
    WritePort(&spot, 1);
    QTest::qWait(200); // the reply is queued by now
    std::uint8_t buffer = 0;
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(ReadPortByte(buffer), 1u);
    QVERIFY2(clock.elapsed() < 100, "a queued byte comes back at once");
    for (int i = 0; i < 3; ++i)
        QCOMPARE(ReadPortByte(buffer), 1u);

    const std::uint8_t last = buffer;
    clock.restart();
    QCOMPARE(ReadPortByte(buffer), 0u);
    const qint64 waited = clock.elapsed();
    QVERIFY2(waited >= 950 && waited < 1500, qPrintable(QString::number(waited)));
    QCOMPARE(buffer, last);
}

void LinkTest::boxTextIsTrimmed_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("boxText");
    QTest::newRow("line break") << "No such file or directory\r\n"
                                << "No such file or directory";
    QTest::newRow("full stop and break") << "Access is denied.\r\n"
                                         << "Access is denied";
    QTest::newRow("stops and blanks mixed") << "Busy . .\t\n"
                                            << "Busy";
    QTest::newRow("control characters") << QString("Gone") + QChar(1) + QChar(31) << "Gone";
    QTest::newRow("inner stops stay") << "v1.2 failed"
                                      << "v1.2 failed";
    QTest::newRow("only stops and blanks") << ". . .\n"
                                           << "";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("non-ASCII end") << "Gerät nicht bereit."
                                   << "Gerät nicht bereit";
}

void LinkTest::boxTextIsTrimmed()
{
    QFETCH(QString, message);
    QFETCH(QString, boxText);
    SetLastError(5, message);
    BoxWatcher watcher;
    ShowLastError(QStringLiteral("WriteFile"));
    QCOMPARE(watcher.boxes().size(), 1u);
    QCOMPARE(watcher.boxes()[0].caption, QStringLiteral("WriteFile"));
    QCOMPARE(watcher.boxes()[0].text, boxText);
}

void LinkTest::lineThatGoesAwayEndsReadsWithoutBusyLoop()
{
    adapter_ = StartAdapter({.paced = false, .fault = sim::Fault::HangUp, .faultBytes = 100});
    Connect();
    SetPortTimeouts(PortHandle);
    const std::uint8_t grab = '*';
    WritePort(&grab, 1);
    std::uint8_t buffer = 0;
    int received = 0;
    while (ReadPortByte(buffer) == 1)
        ++received;
    QVERIFY2(received <= 100, qPrintable(QString::number(received)));

    // Later reads give nothing at once, and nothing spins meanwhile.
    const std::clock_t cpuBefore = std::clock();
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(ReadPortByte(buffer), 0u);
    QVERIFY(clock.elapsed() < 100);
    QTest::qWait(300);
    const double cpuSeconds = double(std::clock() - cpuBefore) / CLOCKS_PER_SEC;
    QVERIFY2(cpuSeconds < 0.15, qPrintable(QString::number(cpuSeconds)));

    BoxWatcher watcher;
    WritePort(&grab, 1);
    QCOMPARE(watcher.boxes().size(), 1u);
    QCOMPARE(watcher.boxes()[0].caption, QStringLiteral("WriteFile"));
    QVERIFY(!watcher.boxes()[0].text.isEmpty());

    Click(Form1->Button3);
    ExpectDisconnectedLinkControls();
}

QTEST_MAIN(LinkTest)
#include "test_link.moc"
