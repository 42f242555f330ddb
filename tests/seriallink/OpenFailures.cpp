// SPDX-License-Identifier: MIT
// A port that cannot be opened: a missing or unusable device, one another process holds,
// and a line setting the link refuses, with the field at fault named.
#include "seriallink/SerialLinkTest.h"

#include "platform/DevicePaths.h"
#include "platform/SerialLocks.h"

#include <fstream>

using namespace camlink;

namespace {

// A pseudo-terminal whose slave end has not been unlocked: opening that end fails with
// an I/O error.
class LockedPty {
public:
    // Only the master is opened and unlockpt() is left out, which keeps the slave locked. If no
    // pseudo-terminal is to be had, master_ is -1 and the slave's name stays empty.
    LockedPty() : master_(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC))
    {
        // ptsname() returns a buffer that a later call may overwrite, so the name is copied at
        // once.
        if (master_ != -1)
            slave_ = ptsname(master_);
    }
    // The slave goes away with the master, so the object has to outlive the attempt to open it.
    ~LockedPty()
    {
        if (master_ != -1)
            ::close(master_);
    }
    const std::string& slave() const { return slave_; }

private:
    int master_;
    std::string slave_;
};

// The lock file of `device` made to name the process `pid`, as if that process held it;
// removed again at the end.
class LockNamingAnother {
public:
    // Takes the lock for this process first, on the resolved path, so that the file exists under
    // the name the link will look for. Code 0 means the lock was taken.
    LockNamingAnother(const std::string& device, qint64 pid) : lock_(TakeSerialLock(ResolvedPath(device)))
    {
        // Truncating replaces the lock's own content with two lines, process number and program
        // name. The temporary stream closes at the end of the statement, so the text is on disk
        // before a link reads it.
        if (lock_.code == 0)
            std::ofstream(lock_.lockPath, std::ios::trunc) << pid << "\nhold_port\n";
    }
    ~LockNamingAnother()
    {
        // Without a lock of its own the object must not delete the file, which would belong to
        // someone else.
        if (lock_.code == 0)
            ::unlink(lock_.lockPath.c_str());
    }
    // A copy would remove the lock file while the first object still relies on it.
    LockNamingAnother(const LockNamingAnother&) = delete;
    LockNamingAnother& operator=(const LockNamingAnother&) = delete;

    bool made() const { return lock_.code == 0; }
    const std::string& path() const { return lock_.lockPath; }

private:
    LockRefusal lock_;
};

} // namespace

// Each row gives a port, the errno value expected from opening it and the system's text for that
// value.
void SerialLinkTest::openFailures_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("no such device") << "/dev/skarvelo-test-no-such-device" << ENOENT << "No such file or directory";
    QTest::newRow("COM name with no device behind it") << "COM4" << ENOENT << "No such file or directory";
    // Linux allows 255 bytes for one file name, so 300 characters are too many whatever the
    // directory.
    QTest::newRow("a name too long for a lock file")
        << "/dev/" + QString(300, 'x') << ENAMETOOLONG << "File name too long";
    QTest::newRow("not a device") << "/" << EISDIR << "Is a directory";
}

void SerialLinkTest::openFailures()
{
    QFETCH(QString, port);
    QFETCH(int, code);
    QFETCH(QString, message);
    // Settles what COM4 stands for before the link resolves the name, so its row does not depend
    // on earlier mappings. The other rows do not use it.
    SetComDevice(4, std::string());
    SerialLink link;
    const LinkError error = link.open(port.toStdString());
    QCOMPARE(error.step, LinkStep::Open);
    QCOMPARE(error.code, code);
    QCOMPARE(error.message, message.toStdString());
    // Only a busy port has holders to name; these failures must leave the list empty.
    QVERIFY(error.holders.empty());
    QVERIFY(!link.isOpen());
}

void SerialLinkTest::ioErrorAtOpenGivesItsReason()
{
    const LockedPty pty;
    if (pty.slave().empty())
        QSKIP("no pseudo-terminal");
    SerialLink link;
    // The pseudo-terminal has to be alive here: with its master closed the slave's name would be
    // gone, and the error would no longer be EIO.
    const LinkError error = link.open(pty.slave());
    QCOMPARE(error.step, LinkStep::Open);
    QCOMPARE(error.code, EIO);
    QCOMPARE(error.message, std::string("Input/output error"));
}

// The mode is the helper's option for how it holds the port. The note is the expected start of the
// message, with %1 for the device and %2 for the helper's process number.
void SerialLinkTest::portHeldByAnotherProcess_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("note");
    QTest::newRow("through its lock file") << ""
                                           << "%1 is locked by process %2 (hold_port), lock file ";
    QTest::newRow("by a bare open") << "--plain"
                                    << "%1 is in use by process %2 (hold_port)";
}

void SerialLinkTest::portHeldByAnotherProcess()
{
    QFETCH(QString, mode);
    QFETCH(QString, note);
    const auto adapter = StartSimAdapter();
    const std::string device = adapter->devicePath();
    const QString deviceText = QString::fromStdString(device);
    // An empty mode is left out of the argument list, since the helper would otherwise receive an
    // empty first argument.
    PortHolderProcess holder(QStringLiteral(HOLD_PORT_PATH),
                             mode.isEmpty() ? QStringList{deviceText} : QStringList{mode, deviceText});
    SerialLink link;
    const LinkError error = link.open(device);
    QCOMPARE(error.step, LinkStep::Open);
    QCOMPARE(error.code, EBUSY);
    QCOMPARE(error.message, std::string("Device or resource busy"));
    QCOMPARE(error.holders.size(), std::size_t(1));
    // Only the start is compared, because the lock-file note goes on with a path the row does not
    // know. For device /dev/pts/3 and process 42 it must begin "/dev/pts/3 is locked by process 42
    // (hold_port), lock file ".
    QVERIFY2(error.holders[0].starts_with(note.arg(deviceText).arg(holder.pid()).toStdString()),
             error.holders[0].c_str());
    // The same holder as data, the note made of it.
    QCOMPARE(error.holding.size(), std::size_t(1));
    const PortHolding& held = error.holding[0];
    QCOMPARE(held.pid, (long long)holder.pid());
    QCOMPARE(held.program, std::string("hold_port"));
    // A holder found through its lock carries the file's path; a bare opener has none.
    QCOMPARE(held.lockFile.empty(), !mode.isEmpty());
    QCOMPARE(HolderNote(held), error.holders[0]);

    holder.letGo();
    // The same link object is used again, so a refused open must leave nothing behind that blocks
    // the next one.
    QVERIFY(!link.open(device));
}

void SerialLinkTest::lockHolderComesBeforeOtherOpeners()
{
    // One process holds the lock file without the device, another has the device open
    // without a lock: both are named, the lock's holder first.
    const auto adapter = StartSimAdapter();
    const std::string device = adapter->devicePath();
    const QString deviceText = QString::fromStdString(device);
    PortHolderProcess locker(QStringLiteral(HOLD_PORT_PATH), {"--path-only", deviceText});
    PortHolderProcess opener(QStringLiteral(HOLD_PORT_PATH), {"--plain", deviceText});
    QVERIFY(locker.holds() && opener.holds());
    // The lock file is written here in the first helper's name, after both helpers are known to
    // hold, so that its process number belongs to a running process.
    const LockNamingAnother lock(device, locker.pid());
    QVERIFY(lock.made());
    SerialLink link;
    const LinkError error = link.open(device);
    QCOMPARE(error.code, EBUSY);
    QCOMPARE(error.holding.size(), std::size_t(2));
    QCOMPARE(error.holding[0].pid, (long long)locker.pid());
    QCOMPARE(error.holding[0].lockFile, lock.path());
    QCOMPARE(error.holding[1].pid, (long long)opener.pid());
    QCOMPARE(error.holding[1].program, std::string("hold_port"));
    QVERIFY(error.holding[1].lockFile.empty());
    // The texts are made from the holdings, one for one and in the same order.
    QCOMPARE(error.holders, HolderNotes(error.holding));
}

void SerialLinkTest::holderWithoutNameHasNoEmptyBrackets()
{
    // A holder that ended while it was being looked at has no name left to read.
    QCOMPARE(InUseNote("/dev/pts/3", {4242, std::string()}), std::string("/dev/pts/3 is in use by process 4242"));
    QCOMPARE(InUseNote("/dev/pts/3", {4242, "cat"}), std::string("/dev/pts/3 is in use by process 4242 (cat)"));
    // A lock's note drops the brackets in the same way but still ends with the lock file.
    LockRefusal refusal{EBUSY, "/var/lock/LCK..pts_3", true, {7, std::string()}};
    QCOMPARE(LockNotes("/dev/pts/3", refusal),
             std::vector<std::string>{"/dev/pts/3 is locked by process 7, lock file /var/lock/LCK..pts_3"});
}

// Lets QtTest carry the enum through its data table. It must stand at global scope and ahead of
// the first addColumn or QFETCH that uses the type.
Q_DECLARE_METATYPE(LineField)

void SerialLinkTest::lineCheckNamesTheFieldAtFault_data()
{
    QTest::addColumn<LineSettings>("line");
    QTest::addColumn<LineField>("field");
    QTest::addColumn<QString>("words");
    const LineSettings good;
    // Copies the valid default line and applies one change, so a row's fault comes from that
    // change alone and good stays untouched for the next row.
    auto with = [&](auto change) {
        LineSettings line = good;
        change(line);
        return line;
    };
    QTest::newRow("good") << good << LineField::None << QString();
    QTest::newRow("speed 0") << with([](LineSettings& l) { l.speed = 0; }) << LineField::Speed
                             << "speed: 0 is no line speed";
    // 4 and 9 lie just outside the allowed 5 to 8, one on each side.
    QTest::newRow("4 data bits") << with([](LineSettings& l) { l.dataBits = 4; }) << LineField::DataBits
                                 << "data bits: 4 is not 5, 6, 7 or 8";
    QTest::newRow("9 data bits") << with([](LineSettings& l) { l.dataBits = 9; }) << LineField::DataBits
                                 << "data bits: 9 is not 5, 6, 7 or 8";
    // The cast forces a value the enum does not name, as could come from a number read elsewhere.
    QTest::newRow("parity code 7") << with([](LineSettings& l) { l.parity = LineParity(7); }) << LineField::Parity
                                   << "parity: 7 is no parity code (0 None, 1 Odd, 2 Even, 3 Mark, 4 Space)";
    QTest::newRow("stop-bits code 3") << with([](LineSettings& l) { l.stopBits = LineStopBits(3); })
                                      << LineField::StopBits
                                      << "stop bits: 3 is no stop-bits code (0 one, 1 one and a half, 2 two)";
    // The first field at fault is named, in the order speed, data bits, parity.
    QTest::newRow("speed before data bits") << with([](LineSettings& l) {
        l.speed = -1;
        l.dataBits = 9;
    }) << LineField::Speed << "speed: -1 is no line speed";
}

void SerialLinkTest::lineCheckNamesTheFieldAtFault()
{
    QFETCH(LineSettings, line);
    QFETCH(LineField, field);
    QFETCH(QString, words);
    const LineProblem problem = CheckLine(line);
    QCOMPARE(problem.field, field);
    QCOMPARE(QString::fromStdString(LineProblemLine(problem)), words);
    // The yes-or-no check must agree with the detailed one in every row.
    QCOMPARE(IsValidLine(line), field == LineField::None);
}
