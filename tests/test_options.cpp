// SPDX-License-Identifier: MIT
// The command line, and how "COM1".."COM4" find their devices.
#include "app/Options.h"
#include "link/PortList.h"
#include "platform/ComPorts.h"
#include "ui/runtime/LocalText.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace camlink;

// Checks how an argument list becomes an Options value and how the names COM1 to COM4 find their
// device paths. commandLine runs once for each row of commandLine_data. The port tests call the
// mapping, ordering and formatting functions directly, mostly on lists written out here, so the
// results don't depend on the hardware of the machine. Only the last test starts the built
// program, because there Qt takes its own options out before the rest are judged.
class OptionsTest : public QObject {
    Q_OBJECT
private slots:
    void commandLine_data();
    void commandLine();
    void portsNamedOnTheCommandLine();
    void systemPortsAreOrderedUsbFirstThenNaturally();
    void comPortsCarryTheSystemsRecords();
    void portLinesSayWhatTheDeviceIs();
    void unknownArgumentIsReportedAndIgnored();
};

void OptionsTest::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("textContains");
    QTest::addColumn<QStringList>("ignored");
    using A = Options::Action;
    // ignored is compared as a whole list, so this empty one asserts that nothing at all was
    // reported.
    const QStringList none;
    // Every string contains the empty string, so a row with "" here checks only the action and the
    // ignored list.
    QTest::newRow("none") << QStringList{} << int(A::Run) << "" << none;
    QTest::newRow("help") << QStringList{"--help"} << int(A::Help) << "Usage: skarvelo" << none;
    QTest::newRow("short help") << QStringList{"-h"} << int(A::Help) << "Usage: skarvelo" << none;
    QTest::newRow("version") << QStringList{"--version"} << int(A::Version) << "skarvelo " SKARVELO_VERSION << none;
    QTest::newRow("list ports") << QStringList{"--list-ports"} << int(A::ListPorts) << "" << none;
    // A known option without its value is an error that ends up in text; an unknown option, as in
    // the next row, still leads to Run and is only listed in ignored.
    QTest::newRow("missing device") << QStringList{"--com1"} << int(A::Error) << "Missing value after '--com1'" << none;
    QTest::newRow("unknown option") << QStringList{"--bogus"} << int(A::Run) << ""
                                    << QStringList{"skarvelo: ignoring unknown option 'bogus'"};
    QTest::newRow("stray argument") << QStringList{"COM1"} << int(A::Run) << ""
                                    << QStringList{"skarvelo: ignoring unexpected argument 'COM1'"};
    // Before Qt has taken its options out they look unknown; "-reverse" is not -r -e -v ...
    QTest::newRow("Qt's options") << QStringList{"-platform", "offscreen", "-reverse", "--demo"} << int(A::Run) << ""
                                  << QStringList{"skarvelo: ignoring unknown option 'platform'",
                                                 "skarvelo: ignoring unknown option 'reverse'",
                                                 "skarvelo: ignoring unexpected argument 'offscreen'"};
    // An unknown option must not keep a later --help from being found, and it is still reported.
    QTest::newRow("help beside an unknown option")
        << QStringList{"--bogus", "--help"} << int(A::Help) << "Usage: skarvelo"
        << QStringList{"skarvelo: ignoring unknown option 'bogus'"};
}

void OptionsTest::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, action);
    QFETCH(QString, textContains);
    QFETCH(QStringList, ignored);
    // ParseOptions expects the program's name as the first element, as in argv, so it is put in
    // front of the row's arguments.
    const Options options = ParseOptions(QStringList{"skarvelo"} + arguments);
    QCOMPARE(int(options.action), action);
    QVERIFY2(options.text.contains(textContains), qPrintable(options.text));
    // Order counts here: in the row with Qt's options both unknown options come before
    // 'offscreen', although that stood between them on the command line.
    QCOMPARE(options.ignored, ignored);
}

void OptionsTest::portsNamedOnTheCommandLine()
{
    const Options options =
        ParseOptions({"skarvelo", "--demo", "--com2", "/dev/ttyUSB3", "--com4", "/dev/serial/by-id/usb-x"});
    QVERIFY(options.demo);
    // The array counts from zero while the options count from one: --com2 fills index 1 and --com4
    // index 3.
    QCOMPARE(options.comDevices[1], std::string("/dev/ttyUSB3"));
    QCOMPARE(options.comDevices[3], std::string("/dev/serial/by-id/usb-x"));
    QVERIFY(options.comDevices[0].empty());

    // This function takes the number in the name, so 2 means COM2 and not index 2. The lookups
    // below read the setting, so it has to come first.
    SetComDevice(2, "/dev/ttyUSB3");
    QCOMPARE(ComDevice("COM2"), std::string("/dev/ttyUSB3"));
    // The system's other ports fill COM1, COM3 and COM4, never the one COM2 names.
    for (const char* name : {"COM1", "COM3", "COM4"})
        QVERIFY(ComDevice(name) != "/dev/ttyUSB3");
    // Only the exact upper-case names with 1 to 4 are known. The rest give an empty path,
    // including a number too large for a signed 64-bit integer, which must neither throw nor wrap
    // round to a valid port.
    for (const char* name : {"COM5", "COM0", "com2", "LPT1", "", "COM99999999999999999999"})
        QVERIFY(ComDevice(name).empty());
}

void OptionsTest::systemPortsAreOrderedUsbFirstThenNaturally()
{
    const std::vector<std::string> found{"/dev/ttyS1",   "/dev/ttyUSB10", "/dev/ttyS0",
                                         "/dev/ttyACM0", "/dev/ttyUSB2",  "/dev/ttyS10"};
    // ttyACM and ttyUSB go ahead of ttyS, and digits compare as numbers: plain string order would
    // put ttyUSB10 before ttyUSB2.
    const std::vector<std::string> ordered{"/dev/ttyACM0", "/dev/ttyUSB2", "/dev/ttyUSB10",
                                           "/dev/ttyS0",   "/dev/ttyS1",   "/dev/ttyS10"};
    QCOMPARE(OrderSerialPorts(found), ordered);
}

void OptionsTest::comPortsCarryTheSystemsRecords()
{
    // The system's list as ListSerialPorts gives it, in name order, on devices that exist
    // so that a link to one resolves.
    QTemporaryDir folder;
    const auto device = [&](const char* name) { return folder.filePath(QString::fromLatin1(name)).toStdString(); };
    std::vector<SerialPortInfo> system(3);
    system[0].device = device("ttyACM0");
    // The three records differ in more than their path, so a record that lost its fields on the
    // way fails the comparison at the end.
    system[0].vendorId = 0x2e8a;
    system[1].device = device("ttyS0");
    system[2].device = device("ttyUSB1");
    system[2].description = "FT232R USB UART";
    for (const SerialPortInfo& port : system) {
        // Opening for writing creates an empty file, which stays in the folder after the QFile
        // closes at the end of the pass.
        QFile file(QString::fromStdString(port.device));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const std::string byId = folder.filePath("usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0").toStdString();
    QVERIFY(QFile::link(QString::fromStdString(system[2].device), QString::fromStdString(byId)));

    // COM3 names the FTDI adapter by its link, COM4 a device the system does not list.
    const std::array<ComPortEntry, kComPortCount> ports = MapComPorts({"", "", byId, "/dev/pts/7"}, system);

    // The two empty settings are filled from the system's list in its order. COM3 keeps the link's
    // path as it was given, not the path it resolves to.
    const std::vector<std::string> devices{system[0].device, system[1].device, byId, "/dev/pts/7"};
    // COM3 still gets the record of ttyUSB1, found through the link although the two paths differ.
    // COM4 has a device but no record.
    const std::array<std::optional<SerialPortInfo>, kComPortCount> listed{system[0], system[1], system[2],
                                                                          std::nullopt};
    for (std::size_t i = 0; i < ports.size(); ++i) {
        QCOMPARE(ports[i].name, "COM" + std::to_string(i + 1));
        QCOMPARE(ports[i].device, devices[i]);
        QVERIFY2(ports[i].listed == listed[i], ports[i].name.c_str());
    }
}

void OptionsTest::portLinesSayWhatTheDeviceIs()
{
    SerialPortInfo ftdi;
    ftdi.device = "/dev/ttyUSB0";
    ftdi.description = "FT232R USB UART";
    // The ids print as four hex digits with leading zeros, so 0x0403 becomes 0403.
    ftdi.vendorId = 0x0403;
    ftdi.productId = 0x6001;
    ftdi.serialNumber = "A1B2C3";
    // A listed port with nothing known but its path must print like an unlisted one, without empty
    // brackets or trailing blanks.
    SerialPortInfo legacy;
    legacy.device = "/dev/ttyS0";
    // These bytes are not valid UTF-8. File names on Linux may hold them, and the line must carry
    // them through unchanged, which a detour through QString would not do.
    const std::string oddBytes = "/dev/serial/by-id/cam-\xff\xe4";
    const struct {
        ComPortEntry port;
        std::string line;
    } cases[] = {
        {{"COM1", "/dev/ttyUSB0", ftdi}, "COM1  /dev/ttyUSB0  FT232R USB UART (USB 0403:6001, serial A1B2C3)"},
        {{"COM2", oddBytes, ftdi},
         "COM2  /dev/serial/by-id/cam-\xff\xe4  FT232R USB UART (USB 0403:6001, serial A1B2C3)"},
        {{"COM3", "/dev/ttyS0", legacy}, "COM3  /dev/ttyS0"},
        {{"COM4", "/dev/pts/7", std::nullopt}, "COM4  /dev/pts/7"},
        {{"COM3", std::string(), std::nullopt}, "COM3  (no device)"},
    };
    for (const auto& [port, line] : cases)
        QCOMPARE(PortMappingLine(port), line);
}

void OptionsTest::unknownArgumentIsReportedAndIgnored()
{
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // With the variable gone, the platform can come only from the -platform argument, which is
    // what this test is about.
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    program.setProcessEnvironment(environment);
    // Qt's own option is taken by Qt: only ours is reported, and the program runs on.
    program.start(QStringLiteral(SKARVELO_PROGRAM),
                  {QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("--no-such-option")});
    QVERIFY(program.waitForStarted(10000));
    QByteArray errors;
    const QByteArray reported("skarvelo: ignoring unknown option 'no-such-option'\n");
    // The macro evaluates its expression again and again, and each read empties the channel, so
    // the pieces are gathered in errors; a message split over two reads is still found.
    QTRY_VERIFY_WITH_TIMEOUT((errors += program.readAllStandardError()).contains(reported), 20000);
    // False means the program was still running after half a second, so the unknown option did not
    // end it. The pause also gives later messages time to arrive for the next read.
    QVERIFY(!program.waitForFinished(500));
    errors += program.readAllStandardError();
    QVERIFY2(!errors.contains("platform") && !errors.contains("offscreen"), errors.constData());
    // The program would run on by itself. Waiting after the kill makes sure the process has ended
    // before the QProcess is destroyed.
    program.kill();
    program.waitForFinished(10000);
}

// No test here creates a widget, so a core application is enough; the started program brings its
// own platform.
QTEST_GUILESS_MAIN(OptionsTest)
#include "test_options.moc"
