// SPDX-License-Identifier: MIT
// A port that cannot be opened: who holds it, what to do about it, the group that grants
// access, and lock files that cannot be made.
#include "windowlink/LinkTest.h"

using namespace camlink;

namespace {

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

} // namespace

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
    // The lock file's holder, another opener, and a lock file whose holder is not known.
    const std::vector<PortHolding> holders{{"/dev/ttyUSB0", 4711, "minicom", "/var/lock/LCK..ttyUSB0"},
                                           {"/dev/ttyUSB0", 4712, "", ""},
                                           {"/dev/ttyUSB0", 0, "", "/var/lock/LCK..ttyUSB0"}};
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
