// SPDX-License-Identifier: MIT
// The serial link against a simulated adapter on a pseudo-terminal: connect and
// disconnect, the line settings asked of the port, failed opens and who holds a port,
// device paths of any bytes, the single-byte read, writes back to back, the error box's
// text and a line that goes away.
#include "ui/runtime/LocalText.h"
#include "support/BoxWatcher.h"
#include "support/SessionTest.h"
#include "ui/main/Connection.h"
#include "ui/view/FrameView.h"
#include "ui/runtime/WindowLink.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include "platform/DevicePaths.h"

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <ctime>

class LinkTest : public SessionTest {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        SessionTest::initTestCase();
        SetComDevice(2, "/dev/skarvelo-test-no-such-device");
    }

    void connectAndDisconnectFollowTheStates();
    void lineSettingsAskedOfThePort_data();
    void lineSettingsAskedOfThePort();
    void speedThatIsNoIntegerLeavesLinkOpenWithoutSettings();
    void missingDeviceShowsOneBoxAndNextAttemptWorks();
    void portHeldByAnotherProgramIsBusy_data();
    void portHeldByAnotherProgramIsBusy();
    void openFailureDetailNamesWhatToDo_data();
    void openFailureDetailNamesWhatToDo();
    void busyDetailNamesEveryHolder();
    void groupGrantingAccessIsTheDevicesGroup();
    void refusedPortNamesItsGroupInTheMessagePanel();
    void adapterProgramOnTheFarEndIsNoHolder();
    void descriptorThatOnlyNamesTheDeviceIsNoHolder();
    void lockFileFailureGivesTheRealReason_data();
    void lockFileFailureGivesTheRealReason();
    void readOnlyLockFoldersAreNoBusyPort();
    void devicePathThatIsNoUtf8_data();
    void devicePathThatIsNoUtf8();
    void deviceNodeNamedInNoUtf8();
    void listedPortsKeepTheirBytes();
    void pathBytesSurviveAsText_data();
    void pathBytesSurviveAsText();
    void sameDeviceUnderTwoNamesShowsOnce();
    void singleByteRead();
    void uploadBytesLeaveBackToBack();
    void boxTextIsTrimmed_data();
    void boxTextIsTrimmed();
    void boxesShowTheirTextAsPlainText();
    void lineThatGoesAwayEndsReadsWithoutBusyLoop();
    void idleWindowStaysBoundedWhileTheLineStreams();
};

namespace {

QStringList CameraControlStates()
{
    QStringList states;
    for (QWidget* control : std::initializer_list<QWidget*>{
             Form1->clearButton, Form1->grabButton, Form1->seriesButton, Form1->uploadButton, Form1->registerFields[0], Form1->registerFields[1],
             Form1->registerFields[2], Form1->registerFields[3], Form1->registerFields[4], Form1->registerFields[5], Form1->registerFields[6], Form1->registerFields[7]})
        states << (control->isEnabled() ? "on" : "off");
    states.removeDuplicates();
    return states;
}

void PaintOneBlock(std::uint8_t grey)
{
    FramePosition position;
    PaintFramePixel(*Form1->frameView, position, grey);
}

QRgb FirstBlock()
{
    return Form1->frameView->pixel(0, 0);
}

void ExpectDisconnectedLinkControls()
{
    QCOMPARE(Panel(0), QStringLiteral("disconnected..."));
    QVERIFY(Form1->connectButton->isEnabled());
    QVERIFY(!Form1->disconnectButton->isEnabled());
}

// What the program writes to its standard error meanwhile.
class StderrCapture {
public:
    StderrCapture()
    {
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        file_.open();
        dup2(file_.handle(), STDERR_FILENO);
    }
    ~StderrCapture() { restore(); }

    QByteArray text()
    {
        restore();
        QFile written(file_.fileName());
        written.open(QIODevice::ReadOnly);
        return written.readAll();
    }

private:
    void restore()
    {
        if (saved_ == -1)
            return;
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        saved_ = -1;
    }

    QTemporaryFile file_;
    int saved_ = -1;
};

void SetComDeviceBytes(int number, const QByteArray& path)
{
    SetComDevice(number, path.toStdString());
}

} // namespace

void LinkTest::connectAndDisconnectFollowTheStates()
{
    adapter_ = StartAdapter();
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
    QCOMPARE(FirstBlock(), qRgb(0, 0, 0));
    QCOMPARE(Form1->spotYField->text(), QStringLiteral("0"));
    QCOMPARE(Form1->link().state(), WindowLink::State::Open);
    QVERIFY(adapter_->receivedBytes().empty()); // connecting sends nothing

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
    ComPort->speedBox->setEditText(speed);
    ComPort->dataBitsBox->setEditText(dataBits);
    ComPort->parityBox->setEditText(parity);
    ComPort->stopBitsBox->setEditText(stopBits);

    Connect();
    const LineSettings asked = Form1->link().requestedLine();
    QCOMPARE(int(asked.speed), baud);
    QCOMPARE(asked.dataBits, byteSize);
    QCOMPARE(int(asked.parity), parityCode);
    QCOMPARE(asked.stopBits, LineStopBits::One);
    for (int i = 0; i < panels.size(); ++i)
        QCOMPARE(Panel(i + 1), panels[i]);
    const SettingsResult current = Form1->link().currentLine();
    QVERIFY(!current.error);
    const LineSettings& actual = current.line;
    // A driver takes 5 to 8 data bits; other settings are refused as a whole and change
    // nothing, without a word (the link does not look at the answer).
    if (byteSize > 8) {
        QCOMPARE(actual.dataBits, 8);
        QVERIFY(int(actual.speed) != baud);
    } else {
        QCOMPARE(int(actual.speed), baud);
    }
}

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
    QCOMPARE(int(Form1->link().requestedLine().speed), 0); // never asked

    Click(Form1->disconnectButton);
    ExpectDisconnectedLinkControls();
    QVERIFY(Form1->link().write('*').failed());
}

void LinkTest::missingDeviceShowsOneBoxAndNextAttemptWorks()
{
    adapter_ = StartAdapter();
    PaintOneBlock(200);
    Form1->spotThresholdField->setText(QStringLiteral("5"));
    ComPort->com2Choice->setChecked(true);
    BoxWatcher watcher;
    Connect();
    QCOMPARE(watcher.boxes().size(), 1u);
    QCOMPARE(watcher.boxes()[0].caption, QStringLiteral("Error open Com-Port: COM2"));
    QCOMPARE(watcher.boxes()[0].text, QStringLiteral("No such file or directory"));
    ExpectDisconnectedLinkControls();
    QCOMPARE(CameraControlStates(), QStringList{"off"});
    QCOMPARE(FirstBlock(), qRgb(0, 0, 0));
    QCOMPARE(Form1->spotThresholdField->text(), QStringLiteral("0"));
    QCOMPARE(Form1->link().state(), WindowLink::State::OpenFailed);
    for (int panel = 1; panel <= 4; ++panel)
        QVERIFY(Panel(panel).isEmpty());

    ComPort->com1Choice->setChecked(true);
    Connect();
    QCOMPARE(watcher.boxes().size(), 1u);
    QCOMPARE(Panel(0), QStringLiteral("connected..."));
}

void LinkTest::portHeldByAnotherProgramIsBusy_data()
{
    QTest::addColumn<bool>("plainOpen");
    QTest::newRow("through its lock file") << false;
    QTest::newRow("by a bare open, no lock file") << true;
}

void LinkTest::portHeldByAnotherProgramIsBusy()
{
    QFETCH(bool, plainOpen);
    adapter_ = StartAdapter();
    const QString device = QString::fromStdString(adapter_->devicePath());
    PortHolderProcess holder(QStringLiteral(HOLD_PORT_PATH),
                             plainOpen ? QStringList{"--plain", device} : QStringList{device});

    BoxWatcher watcher;
    StderrCapture errors;
    Connect();
    const QByteArray said = errors.text();
    QCOMPARE(watcher.boxes().size(), 1u);
    QCOMPARE(watcher.boxes()[0].caption, QStringLiteral("Error open Com-Port: COM1"));
    QCOMPARE(watcher.boxes()[0].text, QStringLiteral("Device or resource busy"));
    ExpectDisconnectedLinkControls();
    // The holder is named, so that the user can find it.
    QVERIFY2(said.contains(device.toUtf8()) &&
                 said.contains("process " + QByteArray::number(holder.pid()) + " (hold_port)"),
             said.constData());
    // A program started from the desktop has no standard error: the message panel says it.
    QCOMPARE(Panel(5), device + " gehalten von Prozess " + QString::number(holder.pid()) + " (hold_port)");
    // Nothing of the line was taken from the holder meanwhile.
    QVERIFY(adapter_->receivedBytes().empty());

    holder.letGo();
    Connect();
    QCOMPARE(watcher.boxes().size(), 1u);
    QCOMPARE(Panel(0), QStringLiteral("connected..."));
    QCOMPARE(Panel(5), QString());
}

void LinkTest::openFailureDetailNamesWhatToDo_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("detail");
    QTest::newRow("refused, group known") << "/dev/ttyUSB0" << EACCES << "dialout"
                                         << "/dev/ttyUSB0: Zugriff über die Gruppe dialout";
    QTest::newRow("refused, no group") << "/dev/ttyUSB0" << EACCES << "" << "/dev/ttyUSB0: kein Zugriff";
    QTest::newRow("busy, holder unknown") << "/dev/ttyS0" << EBUSY << "" << "/dev/ttyS0 belegt";
    QTest::newRow("any other reason") << "/dev/ttyS0" << EIO << "" << "/dev/ttyS0";
    QTest::newRow("no device behind the name") << "" << ENOENT << "" << "COM2: kein Gerät";
}

void LinkTest::openFailureDetailNamesWhatToDo()
{
    QFETCH(QString, device);
    QFETCH(int, code);
    QFETCH(QString, group);
    QFETCH(QString, detail);
    QCOMPARE(OpenFailureDetailText(QStringLiteral("COM2"), device, code, {}, group), detail);
}

void LinkTest::busyDetailNamesEveryHolder()
{
    const std::vector<PortHolder> holders{{4711, "minicom"}, {4712, ""}};
    QCOMPARE(OpenFailureDetailText(QStringLiteral("COM1"), QStringLiteral("/dev/ttyUSB0"), EBUSY, holders, {}),
             QStringLiteral("/dev/ttyUSB0 gehalten von Prozess 4711 (minicom), Prozess 4712"));
}

void LinkTest::groupGrantingAccessIsTheDevicesGroup()
{
    // A node that only its group may use, as a serial port is on most systems.
    QTemporaryDir folder;
    const std::string node = (folder.path() + "/ttyS9").toStdString();
    QVERIFY(QFile(QString::fromStdString(node)).open(QIODevice::WriteOnly));
    const gid_t group = getgid();
    const std::string groupName = getgrgid(group) ? getgrgid(group)->gr_name : std::to_string(group);
    QVERIFY(chown(node.c_str(), getuid(), group) == 0);
    QVERIFY(chmod(node.c_str(), 0660) == 0);
    QCOMPARE(GroupGrantingAccess(node), groupName);
    // Read-only for the group gives no access to a port.
    QVERIFY(chmod(node.c_str(), 0640) == 0);
    QCOMPARE(GroupGrantingAccess(node), std::string());
    QCOMPARE(GroupGrantingAccess(node + "-missing"), std::string());
}

void LinkTest::refusedPortNamesItsGroupInTheMessagePanel()
{
    // Root may open anything: only a user the device refuses sees this.
    if (geteuid() == 0)
        QSKIP("root is refused no device");
    QTemporaryDir folder;
    const QString node = folder.path() + "/ttyS9";
    QVERIFY(QFile(node).open(QIODevice::WriteOnly));
    // The owner's own bits are what the system checks for the owner: none.
    QVERIFY(chmod(node.toLocal8Bit().constData(), 0060) == 0);
    SetComDevice(3, node.toStdString());
    ComPort->com3Choice->setChecked(true);
    BoxWatcher watcher;
    Connect();
    QCOMPARE(watcher.boxes().size(), 1u);
    QCOMPARE(watcher.boxes()[0].text, QStringLiteral("Permission denied"));
    const QString groupName = QString::fromLocal8Bit(getgrgid(getgid())->gr_name);
    QCOMPARE(Panel(5), node + ": Zugriff über die Gruppe " + groupName);
    SetComDevice(3, std::string());
}

void LinkTest::adapterProgramOnTheFarEndIsNoHolder()
{
    // The adapter program keeps the near end open too, so that its line stays up; it
    // serves the far end, and is no other user of ours.
    QProcess adapter;
    adapter.start(QStringLiteral(SKARVELO_ADAPTER_PROGRAM), {QStringLiteral("--unpaced")});
    QVERIFY(adapter.waitForReadyRead(5000));
    const QString device = QString::fromUtf8(adapter.readLine().trimmed());
    SetComDevice(1, device.toStdString());
    Connect();
    QCOMPARE(Panel(0), QStringLiteral("connected..."));
    Form1->link().send('&');
    Form1->link().setCaptureTimeouts();
    std::uint8_t buffer = 0;
    QCOMPARE(Form1->link().readByte(buffer), 1u);
    Click(Form1->disconnectButton);
    adapter.terminate();
    QVERIFY(adapter.waitForFinished(5000));
}

void LinkTest::descriptorThatOnlyNamesTheDeviceIsNoHolder()
{
    adapter_ = StartAdapter();
    PortHolderProcess holder(QStringLiteral(HOLD_PORT_PATH),
                             {"--path-only", QString::fromStdString(adapter_->devicePath())});
    BoxWatcher watcher;
    Connect();
    QVERIFY(watcher.boxes().empty());
    QCOMPARE(Panel(0), QStringLiteral("connected..."));
}

void LinkTest::lockFileFailureGivesTheRealReason_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QString>("boxText");
    QTest::newRow("a name too long for a lock file") << "/dev/" + QByteArray(300, 'x') << "File name too long";
    QTest::newRow("a path of 5,000 characters") << "/dev/" + QByteArray(5000, 'y') << "File name too long";
    QTest::newRow("no such device") << QByteArray("/dev/skarvelo-test-no-such-device") << "No such file or directory";
}

void LinkTest::lockFileFailureGivesTheRealReason()
{
    QFETCH(QByteArray, path);
    QFETCH(QString, boxText);
    SetComDeviceBytes(3, path);
    ComPort->com3Choice->setChecked(true);
    BoxWatcher watcher;
    Connect();
    QCOMPARE(watcher.boxes().size(), 1u);
    QCOMPARE(watcher.boxes()[0].caption, QStringLiteral("Error open Com-Port: COM3"));
    QCOMPARE(watcher.boxes()[0].text, boxText);
    ExpectDisconnectedLinkControls();
    // The box has the system's words; the message panel names the device they are about.
    QCOMPARE(Panel(5), FromLocalBytes(path));
    SetComDevice(3, std::string());
}

void LinkTest::readOnlyLockFoldersAreNoBusyPort()
{
    // In a mount namespace of its own, every folder that could take the lock file is
    // made read-only; the open there must say so, not that the port is busy.
    adapter_ = StartAdapter();
    const QString script =
        QStringLiteral("for folder in /run/lock /var/lock /tmp /var/tmp; do"
                       "  [ -d \"$folder\" ] && [ ! -L \"$folder\" ] || continue;"
                       "  mount --bind \"$folder\" \"$folder\" && mount -o remount,bind,ro \"$folder\" || exit 3;"
                       "done; exec \"$0\" \"$1\"");
    QProcess opener;
    opener.start(QStringLiteral("unshare"),
                 {"--mount", "sh", "-c", script, OPEN_PORT_PATH, QString::fromStdString(adapter_->devicePath())});
    QVERIFY(opener.waitForFinished(10000));
    if (opener.exitStatus() != QProcess::NormalExit || opener.exitCode() != 0)
        QSKIP(qPrintable("no mount namespace for this user: " + opener.readAllStandardError()));
    QCOMPARE(QString::fromUtf8(opener.readAllStandardOutput().trimmed()), QStringLiteral("Read-only file system"));
}

void LinkTest::devicePathThatIsNoUtf8_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("readable");
    QTest::newRow("Latin-1 umlaut") << QByteArray("kamera-\xe4") << "kamera-\\xE4";
    QTest::newRow("bytes no encoding has") << QByteArray("\xff\xfe-cam") << "\\xFF\\xFE-cam";
    QTest::newRow("cut-off sequence") << QByteArray("cam-\xe2\x82") << "cam-\\xE2\\x82";
    QTest::newRow("valid UTF-8 stays text") << QByteArray("kamera-\xc3\xa4") << "kamera-ä";
}

void LinkTest::devicePathThatIsNoUtf8()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, readable);
    adapter_ = StartAdapter();
    QTemporaryDir folder;
    const QByteArray link = QFile::encodeName(folder.path()) + "/" + name;
    QVERIFY(symlink(adapter_->devicePath().c_str(), link.constData()) == 0);
    SetComDeviceBytes(2, link);
    ComPort->com2Choice->setChecked(true);

    BoxWatcher watcher;
    Connect();
    QVERIFY2(watcher.boxes().empty(), watcher.boxes().empty() ? "" : qPrintable(watcher.boxes()[0].text));
    QCOMPARE(Panel(0), QStringLiteral("connected..."));
    QCOMPARE(ToLocalBytes(Form1->link().device()), link);
    Form1->link().send('&');
    QVERIFY(adapter_->waitForReceived(1, std::chrono::seconds(2)));

    ComPort->show();
    QCOMPARE(ComPort->com2Choice->toolTip(), QFile::decodeName(QFile::encodeName(folder.path())) + "/" + readable);
    ComPort->hide();
    SetComDevice(2, "/dev/skarvelo-test-no-such-device");
}

void LinkTest::deviceNodeNamedInNoUtf8()
{
    // Not a link this time: the device node itself has the name, so no other path leads
    // to it. The device is the test's own: a node of the pseudo-terminal multiplexer
    // beside a private pty folder, so that each open makes a fresh line. The folder is
    // mounted in a mount namespace of this thread's own, which needs the right to make one.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        QSKIP("no mount namespace for this user");
    QTemporaryDir folder;
    const QByteArray root = QFile::encodeName(folder.path());
    const QByteArray ptys = root + "/pts";
    if (mkdir(ptys.constData(), 0700) != 0 ||
        mount("devpts", ptys.constData(), "devpts", 0, "newinstance,ptmxmode=0666") != 0)
        QSKIP("no private pty folder here");
    const auto unmount = qScopeGuard([&] { umount(ptys.constData()); });
    const QByteArray node = root + "/uart-\xe4\xff";
    if (mknod(node.constData(), S_IFCHR | 0600, makedev(5, 2)) != 0)
        QSKIP("this user may not make device nodes");
    SetComDeviceBytes(2, node);
    ComPort->com2Choice->setChecked(true);

    BoxWatcher watcher;
    Connect();
    QVERIFY2(watcher.boxes().empty(), watcher.boxes().empty() ? "" : qPrintable(watcher.boxes()[0].text));
    QCOMPARE(Panel(0), QStringLiteral("connected..."));
    QCOMPARE(ToLocalBytes(Form1->link().device()), node);
    Click(Form1->disconnectButton);
    SetComDevice(2, "/dev/skarvelo-test-no-such-device");
}

void LinkTest::listedPortsKeepTheirBytes()
{
    // The shell hands the program the bytes themselves; a QProcess argument is text.
    QProcess program;
    program.start(QStringLiteral("/bin/sh"),
                  {"-c", "exec \"$0\" --com2 \"$(printf '/dev/serial/by-id/cam-\\377\\344')\" --list-ports",
                   QStringLiteral(SKARVELO_PROGRAM)});
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitCode(), 0);
    const QByteArray listed = program.readAllStandardOutput();
    QVERIFY2(listed.contains("COM2  /dev/serial/by-id/cam-\xff\xe4\n"), listed.toHex(' ').constData());
}

void LinkTest::pathBytesSurviveAsText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("readable");
    QTest::newRow("plain ASCII") << QByteArray("/dev/ttyUSB0") << "/dev/ttyUSB0";
    QTest::newRow("valid UTF-8") << QByteArray("/dev/caméra") << "/dev/caméra";
    QTest::newRow("beyond the first plane") << QByteArray("/cam\xf0\x9f\x93\xb7") << "/cam\U0001F4F7";
    QTest::newRow("kept byte after a pair") << QByteArray("\xf0\x9f\x93\xb7\xff") << "\U0001F4F7\\xFF";
    QTest::newRow("overlong slash") << QByteArray("/a\xc0\xaf") << "/a\\xC0\\xAF";
    QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80") << "\\xED\\xA0\\x80";
    QTest::newRow("above U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << "\\xF4\\x90\\x80\\x80";
    QTest::newRow("lone continuation bytes") << QByteArray("\x80\xbf") << "\\x80\\xBF";
    QTest::newRow("sequence cut by the end") << QByteArray("x\xe2\x82") << "x\\xE2\\x82";
}

void LinkTest::pathBytesSurviveAsText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, readable);
    const QString text = FromLocalBytes(bytes);
    QCOMPARE(ToLocalBytes(text), bytes);
    QCOMPARE(ReadablePath(text), readable);
    if (QString::fromUtf8(bytes).toUtf8() == bytes)
        QCOMPARE(text, QString::fromUtf8(bytes)); // valid UTF-8 is ordinary text
}

void LinkTest::sameDeviceUnderTwoNamesShowsOnce()
{
    QTemporaryDir folder;
    const std::string usb0 = folder.filePath("ttyUSB0").toStdString();
    const std::string usb1 = folder.filePath("ttyUSB1").toStdString();
    const std::string byId = folder.filePath("usb-Camera_Adapter-if00").toStdString();
    for (const std::string& device : {usb0, usb1}) {
        QFile file(QString::fromStdString(device));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QVERIFY(QFile::link(QString::fromStdString(usb0), QString::fromStdString(byId)));

    // COM2 names the first system port under its by-id link: it must not be COM1 too.
    const std::array<std::string, kComPortCount> assigned = AssignComDevices({"", byId, "", ""}, {usb0, usb1});
    const std::array<std::string, kComPortCount> expected{usb1, byId, "", ""};
    QVERIFY(assigned == expected);

    // Named by the same path it has in the system's list, likewise.
    const std::array<std::string, kComPortCount> direct = AssignComDevices({"", "", usb1, ""}, {usb0, usb1});
    const std::array<std::string, kComPortCount> expectedDirect{usb0, "", usb1, ""};
    QVERIFY(direct == expectedDirect);
}

void LinkTest::singleByteRead()
{
    adapter_ = StartAdapter({.paced = false});
    Connect();
    WindowLink& link = Form1->link();
    link.setCaptureTimeouts();
    link.send('&');
    QTest::qWait(200); // the reply is queued by now
    std::uint8_t buffer = 0;
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(link.readByte(buffer), 1u);
    QVERIFY2(clock.elapsed() < 100, "a queued byte comes back at once");
    for (int i = 0; i < 3; ++i)
        QCOMPARE(link.readByte(buffer), 1u);

    const std::uint8_t last = buffer;
    clock.restart();
    QCOMPARE(link.readByte(buffer), 0u);
    const qint64 waited = clock.elapsed();
    QVERIFY2(waited >= 950 && waited < 1500, qPrintable(QString::number(waited)));
    QCOMPARE(buffer, last);
}

void LinkTest::uploadBytesLeaveBackToBack()
{
    // Nine writes of a register upload follow one another with no pause: the whole
    // upload takes far less than one 10 ms turn of the window's events per byte.
    adapter_ = StartAdapter({.paced = false});
    Connect();
    Click(Form1->uploadButton);
    QVERIFY(adapter_->waitForReceived(9, std::chrono::seconds(2)));
    const std::vector<sim::ReceivedByte> received = adapter_->received();
    const auto span = std::chrono::duration_cast<std::chrono::milliseconds>(received[8].at - received[0].at);
    QVERIFY2(span.count() < 40, qPrintable(QString::number(span.count()) + " ms"));
    QCOMPARE(Panel(5), QStringLiteral("ok"));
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
    BoxWatcher watcher;
    ShowLinkErrorBox(QStringLiteral("WriteFile"), message);
    QCOMPARE(watcher.boxes().size(), 1u);
    QCOMPARE(watcher.boxes()[0].caption, QStringLiteral("WriteFile"));
    QCOMPARE(watcher.boxes()[0].text, boxText);
}

void LinkTest::boxesShowTheirTextAsPlainText()
{
    adapter_ = StartAdapter();
    BoxWatcher watcher;
    ShowLinkErrorBox(QStringLiteral("WriteFile"), QStringLiteral("<b>gone</b> &amp; lost"));

    Connect();
    Form1->registerFields[0]->setText(QStringLiteral("<u>7</u>&lt;"));
    Click(Form1->uploadButton);

    QCOMPARE(watcher.boxes().size(), 2u);
    QCOMPARE(watcher.boxes()[0].text, QStringLiteral("<b>gone</b> &amp; lost"));
    QCOMPARE(watcher.boxes()[1].text, QStringLiteral("'<u>7</u>&lt;' is not a valid integer value."));
    for (const BoxWatcher::Box& box : watcher.boxes())
        QCOMPARE(box.format, Qt::PlainText);
}

void LinkTest::lineThatGoesAwayEndsReadsWithoutBusyLoop()
{
    adapter_ = StartAdapter({.paced = false, .fault = sim::Fault::HangUp, .faultBytes = 100});
    Connect();
    WindowLink& link = Form1->link();
    link.setCaptureTimeouts();
    link.send('*');
    std::uint8_t buffer = 0;
    int received = 0;
    while (link.readByte(buffer) == 1)
        ++received;
    QVERIFY2(received <= 100, qPrintable(QString::number(received)));

    // Later reads give nothing at once, and nothing spins meanwhile.
    const std::clock_t cpuBefore = std::clock();
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(link.readByte(buffer), 0u);
    QVERIFY(clock.elapsed() < 100);
    QTest::qWait(300);
    const double cpuSeconds = double(std::clock() - cpuBefore) / CLOCKS_PER_SEC;
    QVERIFY2(cpuSeconds < 0.15, qPrintable(QString::number(cpuSeconds)));

    // Every box names the failure of the call that failed: the line is gone.
    BoxWatcher watcher;
    link.send('*');
    link.setCaptureTimeouts();
    QCOMPARE(watcher.boxes().size(), 2u);
    QCOMPARE(watcher.boxes()[0].caption, QStringLiteral("WriteFile"));
    QCOMPARE(watcher.boxes()[1].caption, QStringLiteral("SetCommTimeouts"));
    for (const BoxWatcher::Box& box : watcher.boxes())
        QCOMPARE(box.text, QStringLiteral("Input/output error"));

    Click(Form1->disconnectButton);
    ExpectDisconnectedLinkControls();
}


namespace {

// The process's resident memory, in kB.
long ResidentKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

} // namespace

// The far end sends without pause, as fast as the line takes it, while the window sits
// connected and idle: nothing is read until a handler asks, so memory stays where it was.
void LinkTest::idleWindowStaysBoundedWhileTheLineStreams()
{
    adapter_ = StartAdapter({.paced = false, .fault = sim::Fault::Chatter});
    Connect();
    QCOMPARE(Panel(0), QStringLiteral("connected..."));
    QTest::qWait(300);
    const long before = ResidentKilobytes();
    QVERIFY(before > 0);
    QTest::qWait(3000);
    const long grown = ResidentKilobytes() - before;
    QVERIFY2(grown < 4096, qPrintable(QStringLiteral("grew by %1 kB").arg(grown)));
    Click(Form1->disconnectButton);
}

QTEST_MAIN(LinkTest)
#include "test_link.moc"
