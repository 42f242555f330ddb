// SPDX-License-Identifier: MIT
// The link object and the adapter's exchanges over it, against simulated adapters on
// pseudo-terminals: two links side by side, whole frames byte for byte, errors as values
// (a missing device, a port another program holds, a line that falls silent), a line
// that still carries an interrupted frame, and a caller that stops a wait.
#include "link/ExchangeMessages.h"
#include "link/Exchanges.h"
#include "link/HolderNotes.h"
#include "link/Link.h"
#include "platform/ComPorts.h"
#include "sim/Scene.h"
#include "support/Adapter.h"

#include <QElapsedTimer>
#include <QtTest>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include <thread>

Q_DECLARE_METATYPE(sim::AdapterOptions)
Q_DECLARE_METATYPE(LineSettings)

namespace {

std::vector<std::uint8_t> Frame(std::uint64_t index, std::uint32_t seed)
{
    return sim::RenderFrame(index, sim::kDefaultRegisters, seed, sim::kStandardRows);
}

// A pseudo-terminal whose slave end has not been unlocked: opening that end fails with
// an I/O error.
class LockedPty {
public:
    LockedPty() : master_(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC))
    {
        if (master_ != -1)
            slave_ = ptsname(master_);
    }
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

} // namespace

class SerialLinkTest : public QObject {
    Q_OBJECT
private slots:
    void twoLinksSideBySide();
    void linkOnAThreadOfItsOwn();
    void seriesSendsTheNextGrabAtOnce();
    void spotAndUpload();
    void openFailures_data();
    void openFailures();
    void ioErrorAtOpenGivesItsReason();
    void portHeldByAnotherProcess_data();
    void portHeldByAnotherProcess();
    void holderWithoutNameHasNoEmptyBrackets();
    void replyThatStopsShortCarriesTheCount_data();
    void replyThatStopsShortCarriesTheCount();
    void grabAfterAnInterruptedOneIsWhole_data();
    void grabAfterAnInterruptedOneIsWhole();
    void lineThatNeverFallsQuietFailsWithinTheBound();
    void callerStopsAWait();
    void lineThatGoesAwayFailsEveryLaterCall();
    void closedLinkFails();
    void replyLongerThanItsLengthIsAnError_data();
    void replyLongerThanItsLengthIsAnError();
    void seriesNeverHandsOutAShiftedFrame();
    void bytesWaitingBeforeACommandAreAnError();
    void closeFromAnotherThreadEndsTheWait();
    void lineCheckNamesTheFieldAtFault_data();
    void lineCheckNamesTheFieldAtFault();
};

void SerialLinkTest::twoLinksSideBySide()
{
    // Two adapters with different scenes, grabs interleaved: each link gets its own
    // adapter's frames, byte for byte.
    const auto first = StartSimAdapter({.paced = false, .seed = 1});
    const auto second = StartSimAdapter({.paced = false, .seed = 2});
    SerialLink a, b;
    QVERIFY(!OpenForExchanges(a, first->devicePath(), {}));
    QVERIFY(!OpenForExchanges(b, second->devicePath(), {}));
    for (std::uint64_t index = 0; index < 3; ++index) {
        QVERIFY(!RequestFrame(a));
        QVERIFY(!RequestFrame(b));
        const ReplyResult fromB = ReceiveFrame(b);
        const ReplyResult fromA = ReceiveFrame(a);
        QVERIFY(fromA.complete() && fromB.complete());
        QCOMPARE(fromA.bytes, Frame(index, 1));
        QCOMPARE(fromB.bytes, Frame(index, 2));
    }
    QCOMPARE(a.device(), first->devicePath());
    QCOMPARE(first->receivedBytes(), (std::vector<std::uint8_t>{'*', '*', '*'}));
}

void SerialLinkTest::linkOnAThreadOfItsOwn()
{
    // A script may open the link on any thread of its own (Qt knows nothing of it): the
    // link works there, and Qt has nothing to warn about.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    const auto adapter = StartSimAdapter({.paced = false});
    ReplyResult frame;
    LinkError opened;
    std::thread script([&] {
        SerialLink link;
        opened = OpenForExchanges(link, adapter->devicePath(), {});
        if (!opened)
            frame = GrabFrame(link);
    });
    script.join();
    QVERIFY(!opened);
    QVERIFY(frame.complete());
    QCOMPARE(frame.bytes, Frame(0, 1));
}

void SerialLinkTest::seriesSendsTheNextGrabAtOnce()
{
    const auto adapter = StartSimAdapter({.paced = false});
    SerialLink link;
    QVERIFY(!OpenForExchanges(link, adapter->devicePath(), {}));
    QVERIFY(!RequestFrame(link));
    for (std::uint64_t index = 0; index < 4; ++index) {
        const ReplyResult frame = ReceiveFrame(link);
        QVERIFY(frame.complete());
        if (index < 3)
            QVERIFY(!RequestFrame(link)); // before this frame is looked at
        QCOMPARE(frame.bytes, Frame(index, 1));
    }
    // The adapter books a reply just after its last write: wait for the booking.
    QVERIFY(adapter->waitForReplies(4, std::chrono::seconds(10)));
    QCOMPARE(adapter->sent().size(), 4u);
}

void SerialLinkTest::spotAndUpload()
{
    const auto adapter = StartSimAdapter({.paced = false});
    SerialLink link;
    QVERIFY(!OpenForExchanges(link, adapter->devicePath(), {}));
    QVERIFY(!UploadRegisters(link, {42, 38, 43, 0, 1, 0, 1, 255}));
    QVERIFY(GrabFrame(link).complete());
    const SpotResult spot = ReadSpot(link);
    QVERIFY(spot.complete());
    // The reply comes as brightness, Y, X, threshold.
    const std::array<std::uint8_t, 4> reply = sim::ComputeSpot(adapter->lastFrame());
    QCOMPARE(spot.values.brightness, reply[0]);
    QCOMPARE(spot.values.yPosition, reply[1]);
    QCOMPARE(spot.values.xPosition, reply[2]);
    QCOMPARE(spot.values.threshold, reply[3]);
    QCOMPARE(BytesOf(adapter->receivedBytes()), QByteArray("+*&+\0\1\0\1\xff*&", 11));
}

void SerialLinkTest::openFailures_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("no such device") << "/dev/skarvelo-test-no-such-device" << ENOENT << "No such file or directory";
    QTest::newRow("COM name with no device behind it") << "COM4" << ENOENT << "No such file or directory";
    QTest::newRow("a name too long for a lock file")
        << "/dev/" + QString(300, 'x') << ENAMETOOLONG << "File name too long";
    QTest::newRow("not a device") << "/" << EISDIR << "Is a directory";
}

void SerialLinkTest::openFailures()
{
    QFETCH(QString, port);
    QFETCH(int, code);
    QFETCH(QString, message);
    SetComDevice(4, std::string());
    SerialLink link;
    const LinkError error = link.open(port.toStdString());
    QCOMPARE(error.step, LinkStep::Open);
    QCOMPARE(error.code, code);
    QCOMPARE(error.message, message.toStdString());
    QVERIFY(error.holders.empty());
    QVERIFY(!link.isOpen());
}

void SerialLinkTest::ioErrorAtOpenGivesItsReason()
{
    const LockedPty pty;
    if (pty.slave().empty())
        QSKIP("no pseudo-terminal");
    SerialLink link;
    const LinkError error = link.open(pty.slave());
    QCOMPARE(error.step, LinkStep::Open);
    QCOMPARE(error.code, EIO);
    QCOMPARE(error.message, std::string("Input/output error"));
}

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
    PortHolderProcess holder(QStringLiteral(HOLD_PORT_PATH),
                             mode.isEmpty() ? QStringList{deviceText} : QStringList{mode, deviceText});
    SerialLink link;
    const LinkError error = link.open(device);
    QCOMPARE(error.step, LinkStep::Open);
    QCOMPARE(error.code, EBUSY);
    QCOMPARE(error.message, std::string("Device or resource busy"));
    QCOMPARE(error.holders.size(), std::size_t(1));
    QVERIFY2(error.holders[0].starts_with(note.arg(deviceText).arg(holder.pid()).toStdString()),
             error.holders[0].c_str());
    // The same holder as data, the note made of it.
    QCOMPARE(error.holding.size(), std::size_t(1));
    const PortHolding& held = error.holding[0];
    QCOMPARE(held.pid, (long long)holder.pid());
    QCOMPARE(held.program, std::string("hold_port"));
    QCOMPARE(held.lockFile.empty(), !mode.isEmpty());
    QCOMPARE(HolderNote(held), error.holders[0]);

    holder.letGo();
    QVERIFY(!link.open(device));
}

void SerialLinkTest::holderWithoutNameHasNoEmptyBrackets()
{
    // A holder that ended while it was being looked at has no name left to read.
    QCOMPARE(InUseNote("/dev/pts/3", {4242, std::string()}), std::string("/dev/pts/3 is in use by process 4242"));
    QCOMPARE(InUseNote("/dev/pts/3", {4242, "cat"}), std::string("/dev/pts/3 is in use by process 4242 (cat)"));
    LockRefusal refusal{EBUSY, "/var/lock/LCK..pts_3", true, {7, std::string()}};
    QCOMPARE(LockNotes("/dev/pts/3", refusal),
             std::vector<std::string>{"/dev/pts/3 is locked by process 7, lock file /var/lock/LCK..pts_3"});
}

void SerialLinkTest::replyThatStopsShortCarriesTheCount_data()
{
    QTest::addColumn<sim::AdapterOptions>("options");
    QTest::addColumn<int>("received");
    QTest::newRow("silent adapter") << sim::AdapterOptions{.paced = false, .fault = sim::Fault::Silent} << 0;
    QTest::newRow("short frame") << sim::AdapterOptions{.paced = false,
                                                        .fault = sim::Fault::ShortFrame,
                                                        .faultBytes = 1000}
                                 << 1000;
}

void SerialLinkTest::replyThatStopsShortCarriesTheCount()
{
    QFETCH(sim::AdapterOptions, options);
    QFETCH(int, received);
    const auto adapter = StartSimAdapter(options);
    SerialLink link;
    QVERIFY(!OpenForExchanges(link, adapter->devicePath(), {}));
    QElapsedTimer clock;
    clock.start();
    const ReplyResult frame = GrabFrame(link);
    const qint64 waited = clock.elapsed();
    QVERIFY(!frame.complete());
    QCOMPARE(frame.error.step, LinkStep::Read);
    QCOMPARE(frame.error.code, ETIMEDOUT);
    QCOMPARE(int(frame.received), received);
    QCOMPARE(int(frame.expected), 15360);
    QVERIFY(frame.bytes.empty()); // never handed out as if it were whole
    // A byte must come within a second.
    QVERIFY2(waited >= 950 && waited < 3000, qPrintable(QString::number(waited)));
}

void SerialLinkTest::grabAfterAnInterruptedOneIsWhole_data()
{
    QTest::addColumn<sim::AdapterOptions>("options");
    QTest::addColumn<int>("takenBytes");
    // Given up a few rows in, while the adapter goes on sending at the line's pace.
    QTest::newRow("the rest comes at once") << sim::AdapterOptions{.paced = true} << 2000;
    // Given up inside a pause of 600 ms after 4,096 bytes: the next link must wait the
    // pause out, not take the quiet for the end of the old frame.
    QTest::newRow("the rest comes after a pause")
        << sim::AdapterOptions{.paced = false, .fault = sim::Fault::Pause, .faultBytes = 4096, .pauseMs = 600}
        << 4096;
}

// The next grab, on a link opened anew, gets a whole frame of its own and nothing of the
// one given up.
void SerialLinkTest::grabAfterAnInterruptedOneIsWhole()
{
    QFETCH(sim::AdapterOptions, options);
    QFETCH(int, takenBytes);
    const auto adapter = StartSimAdapter(options);
    {
        SerialLink interrupted;
        QVERIFY(!interrupted.open(adapter->devicePath(), {}));
        QVERIFY(!RequestFrame(interrupted));
        std::vector<std::uint8_t> head(static_cast<std::size_t>(takenBytes));
        QVERIFY(!interrupted.setTimeouts({ReadTimeouts::kNoLimit, ReadTimeouts::kNoLimit}));
        QCOMPARE(interrupted.read(head.data(), head.size()).count, head.size());
    }
    SerialLink link;
    QVERIFY(!OpenForExchanges(link, adapter->devicePath(), {}));
    const ReplyResult frame = GrabFrame(link);
    QVERIFY(frame.complete());
    QCOMPARE(frame.bytes, Frame(1, 1));
}

void SerialLinkTest::lineThatNeverFallsQuietFailsWithinTheBound()
{
    // A byte every 20 ms never leaves the line quiet for 100 ms.
    const auto adapter = StartSimAdapter({.paced = false, .fault = sim::Fault::Trickle, .trickleMs = 20});
    SerialLink link;
    QVERIFY(!link.open(adapter->devicePath(), {}));
    QVERIFY(!RequestFrame(link));
    QElapsedTimer clock;
    clock.start();
    const LinkError error = SettleLine(link, 500);
    QCOMPARE(error.step, LinkStep::Discard);
    QCOMPARE(error.code, EBUSY);
    QVERIFY2(clock.elapsed() >= 500 && clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
}

void SerialLinkTest::callerStopsAWait()
{
    // The caller asks for the end 150 ms into a grab that gets no answer; the wait ends
    // within one slice of that, not after the second of the read time-out.
    const auto adapter = StartSimAdapter({.paced = false, .fault = sim::Fault::Silent});
    SerialLink link;
    QVERIFY(!OpenForExchanges(link, adapter->devicePath(), {}));
    QElapsedTimer clock;
    clock.start();
    const WaitControl wait{[&] { return clock.elapsed() >= 150; }, 50};
    const ReplyResult frame = GrabFrame(link, wait);
    const qint64 waited = clock.elapsed();
    QVERIFY(frame.stopped);
    QVERIFY(!frame.error);
    QVERIFY(!frame.complete());
    QVERIFY2(waited >= 150 && waited < 500, qPrintable(QString::number(waited)));
    // The link is still open: the next exchange goes out.
    QVERIFY(!RequestFrame(link));
    QVERIFY(adapter->waitForReceived(2, std::chrono::seconds(2)));
}

void SerialLinkTest::lineThatGoesAwayFailsEveryLaterCall()
{
    const auto adapter = StartSimAdapter({.paced = false, .fault = sim::Fault::HangUp, .faultBytes = 100});
    SerialLink link;
    QVERIFY(!OpenForExchanges(link, adapter->devicePath(), {}));
    const ReplyResult frame = GrabFrame(link);
    QCOMPARE(frame.error.step, LinkStep::Read);
    QCOMPARE(frame.error.code, EIO);
    QVERIFY(frame.received <= 100);
    QVERIFY(!link.isOpen());
    const std::uint8_t grab = '*';
    const WriteResult written = link.write(&grab, 1);
    QCOMPARE(written.error.step, LinkStep::Write);
    QCOMPARE(written.error.code, EIO);
    QCOMPARE(written.error.message, std::string("Input/output error"));
    QCOMPARE(link.setTimeouts(kAdapterTimeouts).code, EIO);
}

void SerialLinkTest::closedLinkFails()
{
    SerialLink link;
    std::uint8_t byte = 0;
    QCOMPARE(link.read(&byte, 1).error.code, EBADF);
    QCOMPARE(link.write(&byte, 1).error.code, EBADF);
    QCOMPARE(link.settings().error.step, LinkStep::Settings);
    const auto adapter = StartSimAdapter({.paced = false});
    const LinkError refused = link.open(adapter->devicePath(), {.speed = 9600, .dataBits = 9});
    QCOMPARE(refused.step, LinkStep::Settings);
    QCOMPARE(refused.code, EINVAL);
    QVERIFY(!link.isOpen()); // the port is closed again
    QVERIFY(!link.open(adapter->devicePath(), {.speed = 9600}));
    QCOMPARE(link.settings().line.speed, 9600);
    link.close();
    QCOMPARE(link.write(&byte, 1).error.code, EBADF);
}

void SerialLinkTest::replyLongerThanItsLengthIsAnError_data()
{
    QTest::addColumn<sim::AdapterOptions>("options");
    QTest::addColumn<int>("extra");
    QTest::newRow("100 more, at the line's pace")
        << sim::AdapterOptions{.paced = true, .fault = sim::Fault::ExtraBytes, .faultBytes = 100} << 100;
    QTest::newRow("38 more, as fast as the line takes them")
        << sim::AdapterOptions{.paced = false, .fault = sim::Fault::ExtraBytes, .faultBytes = 38} << 38;
    QTest::newRow("a single byte more")
        << sim::AdapterOptions{.paced = false, .fault = sim::Fault::ExtraBytes, .faultBytes = 1} << 1;
}

void SerialLinkTest::replyLongerThanItsLengthIsAnError()
{
    QFETCH(sim::AdapterOptions, options);
    QFETCH(int, extra);
    const auto adapter = StartSimAdapter(options);
    SerialLink link;
    QVERIFY(!OpenForExchanges(link, adapter->devicePath(), {.speed = 1000000}));
    const ReplyResult frame = GrabFrame(link);
    QCOMPARE(frame.error.step, LinkStep::Read);
    QCOMPARE(frame.error.code, EPROTO);
    QCOMPARE(frame.error.unasked, std::size_t(extra));
    QVERIFY(frame.bytes.empty());
    QCOMPARE(ReplyFailureMessage(frame, "the frame"),
             std::to_string(extra) + " bytes more than the frame's 15,360");
    // The line was settled after them: the spot reply is the adapter's, not frame bytes.
    const SpotResult spot = ReadSpot(link);
    QVERIFY(spot.complete());
    const std::array<std::uint8_t, 4> reply = sim::ComputeSpot(adapter->lastFrame());
    QCOMPARE(spot.values.brightness, reply[0]);
    QCOMPARE(spot.values.threshold, reply[3]);
}

void SerialLinkTest::seriesNeverHandsOutAShiftedFrame()
{
    // A series sends the next grab the moment a frame is complete, and looks for bytes
    // past a frame as a series does; the extra bytes of a frame must never become the
    // head of a frame handed out.
    const auto adapter = StartSimAdapter({.paced = true, .fault = sim::Fault::ExtraBytes, .faultBytes = 100});
    SerialLink link;
    QVERIFY(!OpenForExchanges(link, adapter->devicePath(), {.speed = 1000000}));
    QVERIFY(!RequestFrame(link));
    const ReplyResult first = ReceiveFrame(link, {}, SeriesTrailing(0));
    QCOMPARE(first.error.code, EPROTO);
    QVERIFY(first.bytes.empty());
    // Frames that run long show on the first frame of a series.
    QCOMPARE(first.error.unasked, std::size_t(100));
}

void SerialLinkTest::bytesWaitingBeforeACommandAreAnError()
{
    const auto adapter = StartSimAdapter({.paced = true, .fault = sim::Fault::Chatter});
    SerialLink link;
    // Opening for exchanges waits for a quiet line, which never comes.
    QElapsedTimer clock;
    clock.start();
    const LinkError settled = OpenForExchanges(link, adapter->devicePath(), {.speed = 115200});
    QCOMPARE(settled.step, LinkStep::Discard);
    QCOMPARE(settled.code, EBUSY);
    QVERIFY2(clock.elapsed() < SettleBoundMs({.speed = 115200}) + 3000, qPrintable(QString::number(clock.elapsed())));
    // A link opened without settling finds the bytes before its command, and sends nothing.
    adapter->clearRecord();
    QVERIFY(!link.open(adapter->devicePath(), {.speed = 115200}));
    QThread::msleep(50);
    const ReplyResult frame = GrabFrame(link);
    QCOMPARE(frame.error.step, LinkStep::Discard);
    QCOMPARE(frame.error.code, EPROTO);
    QVERIFY(frame.error.unasked > 0);
    QVERIFY(ReplyFailureMessage(frame, "the frame")
                .ends_with("bytes waited on the line before the command: the adapter sent them unasked"));
    QVERIFY(adapter->receivedBytes().empty());
}

void SerialLinkTest::closeFromAnotherThreadEndsTheWait()
{
    // A watchdog closes the link while its owner waits for a frame that never comes:
    // the wait ends at once with EBADF, and the port is closed, lock file and all.
    const auto adapter = StartSimAdapter({.paced = false, .fault = sim::Fault::Silent});
    SerialLink link;
    QVERIFY(!OpenForExchanges(link, adapter->devicePath(), {}));
    QElapsedTimer clock;
    clock.start();
    std::thread watchdog([&] {
        QThread::msleep(150);
        link.close();
    });
    const ReplyResult frame = GrabFrame(link);
    const qint64 waited = clock.elapsed();
    watchdog.join();
    QCOMPARE(frame.error.code, EBADF);
    QCOMPARE(ReplyFailureMessage(frame, "the frame"),
             std::string("the port was closed after 0 of the 15360 bytes of the frame"));
    QVERIFY2(waited >= 150 && waited < 800, qPrintable(QString::number(waited)));
    QVERIFY(!link.isOpen());
    // Another link may have the port now.
    SerialLink next;
    QVERIFY(!next.open(adapter->devicePath(), {}));
    // A close from another thread while nothing waits, and twice, is as harmless.
    std::thread([&] { next.close(); }).join();
    next.close();
    QVERIFY(!next.isOpen());
}

Q_DECLARE_METATYPE(LineField)

void SerialLinkTest::lineCheckNamesTheFieldAtFault_data()
{
    QTest::addColumn<LineSettings>("line");
    QTest::addColumn<LineField>("field");
    QTest::addColumn<QString>("words");
    const LineSettings good;
    auto with = [&](auto change) {
        LineSettings line = good;
        change(line);
        return line;
    };
    QTest::newRow("good") << good << LineField::None << QString();
    QTest::newRow("speed 0") << with([](LineSettings& l) { l.speed = 0; }) << LineField::Speed
                             << "speed: 0 is no line speed";
    QTest::newRow("4 data bits") << with([](LineSettings& l) { l.dataBits = 4; }) << LineField::DataBits
                                 << "data bits: 4 is not 5, 6, 7 or 8";
    QTest::newRow("9 data bits") << with([](LineSettings& l) { l.dataBits = 9; }) << LineField::DataBits
                                 << "data bits: 9 is not 5, 6, 7 or 8";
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
    QCOMPARE(IsValidLine(line), field == LineField::None);
}

QTEST_GUILESS_MAIN(SerialLinkTest)
#include "test_seriallink.moc"
