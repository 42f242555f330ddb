// The command line, and how "COM1".."COM4" find their devices.
#include "app/Options.h"
#include "platform/ComPorts.h"

#include <QProcess>
#include <QTest>

class OptionsTest : public QObject {
    Q_OBJECT
private slots:
    void commandLine_data();
    void commandLine();
    void portsNamedOnTheCommandLine();
    void systemPortsAreOrderedUsbFirstThenNaturally();
    void unknownOptionEndsTheProgramWithAMessage();
};

void OptionsTest::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("textContains");
    using A = Options::Action;
    QTest::newRow("none") << QStringList{} << int(A::Run) << "";
    QTest::newRow("help") << QStringList{"--help"} << int(A::Help) << "Usage: skarvelo";
    QTest::newRow("version") << QStringList{"--version"} << int(A::Version) << "skarvelo " SKARVELO_VERSION;
    QTest::newRow("list ports") << QStringList{"--list-ports"} << int(A::ListPorts) << "";
    QTest::newRow("unknown option") << QStringList{"--bogus"} << int(A::Error) << "Unknown option 'bogus'";
    QTest::newRow("missing device") << QStringList{"--com1"} << int(A::Error) << "Missing value after '--com1'";
    QTest::newRow("stray argument") << QStringList{"COM1"} << int(A::Error) << "Unexpected argument 'COM1'";
}

void OptionsTest::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, action);
    QFETCH(QString, textContains);
    const Options options = ParseOptions(QStringList{"skarvelo"} + arguments);
    QCOMPARE(int(options.action), action);
    QVERIFY2(options.text.contains(textContains), qPrintable(options.text));
}

void OptionsTest::portsNamedOnTheCommandLine()
{
    const Options options =
        ParseOptions({"skarvelo", "--demo", "--com2", "/dev/ttyUSB3", "--com4", "/dev/serial/by-id/usb-x"});
    QVERIFY(options.demo);
    QCOMPARE(options.comDevices[1], QStringLiteral("/dev/ttyUSB3"));
    QCOMPARE(options.comDevices[3], QStringLiteral("/dev/serial/by-id/usb-x"));
    QVERIFY(options.comDevices[0].isEmpty());

    SetComDevice(2, QStringLiteral("/dev/ttyUSB3"));
    QCOMPARE(ComDevice(QStringLiteral("COM2")), QStringLiteral("/dev/ttyUSB3"));
    // The system's other ports fill COM1, COM3 and COM4, never the one COM2 names.
    for (const char* name : {"COM1", "COM3", "COM4"})
        QVERIFY(ComDevice(QString::fromLatin1(name)) != QStringLiteral("/dev/ttyUSB3"));
    for (const char* name : {"COM5", "COM0", "com2", "LPT1", ""})
        QVERIFY(ComDevice(QString::fromLatin1(name)).isEmpty());
}

void OptionsTest::systemPortsAreOrderedUsbFirstThenNaturally()
{
    const QStringList found{"/dev/ttyS1", "/dev/ttyUSB10", "/dev/ttyS0", "/dev/ttyACM0", "/dev/ttyUSB2", "/dev/ttyS10"};
    const QStringList ordered{"/dev/ttyACM0", "/dev/ttyUSB2", "/dev/ttyUSB10",
                              "/dev/ttyS0",   "/dev/ttyS1",   "/dev/ttyS10"};
    QCOMPARE(OrderSerialPorts(found), ordered);
}

void OptionsTest::unknownOptionEndsTheProgramWithAMessage()
{
    QProcess program;
    program.start(QStringLiteral(SKARVELO_PROGRAM), {QStringLiteral("--no-such-option")});
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitCode(), 2);
    QVERIFY(program.readAllStandardError().contains("Unknown option 'no-such-option'"));
}

QTEST_GUILESS_MAIN(OptionsTest)
#include "test_options.moc"
