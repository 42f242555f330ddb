// SPDX-License-Identifier: MIT
// A camera session opens fast on a quiet line, against adapters that do not keep to the
// protocol and lines that an earlier program left mid-reply: every reply handed out is
// exactly the adapter's, or an error says why, and the line is settled after it.
#include "link/CameraSession.h"
#include "link/ExchangeMessages.h"
#include "link/UnsettledNotes.h"
#include "sim/Scene.h"
#include "support/Adapter.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstdlib>

using namespace camlink;

Q_DECLARE_METATYPE(sim::AdapterOptions)

namespace {

std::vector<std::uint8_t> Frame(std::uint64_t index)
{
    return sim::RenderFrame(index, sim::kDefaultRegisters, 1, sim::kStandardRows);
}

// How the line was left before the session opens.
enum class Earlier {
    Nothing,
    // A bare link (a program killed mid-reply) read this many bytes of a frame and went.
    LinkGaveUp,
    // A session stopped its grab after this many ms (Ctrl+C) and closed.
    SessionStopped,
};

void LeaveLine(const sim::SimAdapter& adapter, Earlier earlier, int amount)
{
    if (earlier == Earlier::LinkGaveUp) {
        SerialLink link;
        QVERIFY(!link.open(adapter.devicePath(), {}));
        QVERIFY(!RequestFrame(link));
        std::vector<std::uint8_t> head(static_cast<std::size_t>(amount));
        QVERIFY(!link.setTimeouts({ReadTimeouts::kNoLimit, ReadTimeouts::kNoLimit}));
        QCOMPARE(link.read(head.data(), head.size()).count, head.size());
    } else if (earlier == Earlier::SessionStopped) {
        CameraSession session;
        QVERIFY(!session.open(adapter.devicePath(), {}));
        QElapsedTimer clock;
        clock.start();
        const ReplyResult frame = session.grab({[&] { return clock.elapsed() >= amount; }, 20});
        QVERIFY2(frame.stopped, "the earlier grab was meant to be stopped part way");
    }
}

} // namespace

class FastOpenTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void firstReplyIsTheAdaptersOrAnError_data();
    void firstReplyIsTheAdaptersOrAnError();
    void lineThatKeepsSendingFailsTheOpen();
    void uploadFirstGoesOutOnASettledLine();
    void noteOfAReplyGivenUpHoldsForItsTime();
    void pseudoTerminalHoldsNothing();

private:
    QTemporaryDir notes_;
};

void FastOpenTest::initTestCase()
{
    // Notes of replies given up go here, and nowhere a user's programs would see them;
    // a note stays until its device is opened again, and the folder goes with the test.
    QVERIFY(notes_.isValid());
    qputenv("XDG_RUNTIME_DIR", notes_.path().toUtf8());
}

void FastOpenTest::firstReplyIsTheAdaptersOrAnError_data()
{
    QTest::addColumn<sim::AdapterOptions>("options");
    QTest::addColumn<int>("speed");
    QTest::addColumn<Earlier>("earlier");
    QTest::addColumn<int>("amount");
    // The frame the first grab must be when it is whole; -1: it must be an error.
    QTest::addColumn<int>("frame");
    // Whether an error may stand in for that frame (the line cannot tell in time).
    QTest::addColumn<bool>("orAnError");

    const sim::AdapterOptions pausing{.paced = false, .fault = sim::Fault::Pause, .faultBytes = 4096, .pauseMs = 600};
    QTest::newRow("a quiet line") << sim::AdapterOptions{.paced = true} << 1000000 << Earlier::Nothing << 0 << 0
                                  << false;
    QTest::newRow("a frame that pauses on a quiet line") << pausing << 115200 << Earlier::Nothing << 0 << 0 << false;
    QTest::newRow("a frame given up, its rest at the line's pace")
        << sim::AdapterOptions{.paced = true} << 115200 << Earlier::LinkGaveUp << 2000 << 1 << false;
    QTest::newRow("a stopped grab, its rest at the line's pace")
        << sim::AdapterOptions{.paced = true} << 115200 << Earlier::SessionStopped << 300 << 1 << false;
    QTest::newRow("a stopped grab, its rest after a pause")
        << pausing << 115200 << Earlier::SessionStopped << 200 << 1 << false;
    // The pause leaves the line quiet, and the next frame pauses at the same byte: only
    // the late reply shows what it is.
    QTest::newRow("a frame given up inside a pause") << pausing << 115200 << Earlier::LinkGaveUp << 4096 << 1 << true;
    QTest::newRow("extra bytes after every frame")
        << sim::AdapterOptions{.paced = true, .fault = sim::Fault::ExtraBytes, .faultBytes = 100} << 1000000
        << Earlier::Nothing << 0 << -1 << true;
    // The extra row comes after the pause the adapter makes after every row: longer than
    // a fixed look past the frame, as long as the frame's own pauses.
    QTest::newRow("extra bytes after the adapter's pause between rows")
        << sim::AdapterOptions{.paced = true,
                               .fault = sim::Fault::ExtraBytes,
                               .faultBytes = 128,
                               .quirks = {.burstGapMs = 12}}
        << 1000000 << Earlier::Nothing << 0 << -1 << true;
    QTest::newRow("a frame cut short") << sim::AdapterOptions{.paced = false,
                                                              .fault = sim::Fault::ShortFrame,
                                                              .faultBytes = 5000}
                                       << 115200 << Earlier::Nothing << 0 << -1 << true;
}

// The first grab after a fast open, and a second one: each exactly the adapter's frame,
// or an error with nothing handed out.
void FastOpenTest::firstReplyIsTheAdaptersOrAnError()
{
    QFETCH(sim::AdapterOptions, options);
    QFETCH(int, speed);
    QFETCH(Earlier, earlier);
    QFETCH(int, amount);
    QFETCH(int, frame);
    QFETCH(bool, orAnError);
    const auto adapter = StartSimAdapter(options);
    LeaveLine(*adapter, earlier, amount);
    if (QTest::currentTestFailed())
        return;

    CameraSession session;
    const LinkError opened = session.open(adapter->devicePath(), {.speed = speed});
    QVERIFY2(!opened, StepFailureMessage(opened).c_str());
    const ReplyResult first = session.grab();
    if (first.complete()) {
        QVERIFY2(frame >= 0, "a frame was handed out where only an error is right");
        QCOMPARE(first.bytes, Frame(std::uint64_t(frame)));
    } else {
        QVERIFY2(orAnError, ReplyFailureMessage(first, "the frame").c_str());
        QVERIFY(first.bytes.empty());
    }
    if (options.fault == sim::Fault::ShortFrame || options.fault == sim::Fault::ExtraBytes)
        return;
    // Whatever the first grab met, the line was settled after it.
    const std::size_t grabs = adapter->sent().size();
    const ReplyResult second = session.grab();
    QVERIFY2(second.complete(), ReplyFailureMessage(second, "the frame").c_str());
    QCOMPARE(second.bytes, Frame(grabs));
}

void FastOpenTest::lineThatKeepsSendingFailsTheOpen()
{
    // Chatter never leaves even the short quiet: the open fails within its bound, and
    // nothing is sent.
    const auto adapter = StartSimAdapter({.paced = true, .fault = sim::Fault::Chatter});
    CameraSession session;
    const LinkError opened = session.open(adapter->devicePath(), {.speed = 115200});
    QCOMPARE(opened.step, LinkStep::Discard);
    QCOMPARE(opened.code, EBUSY);
    QVERIFY(adapter->receivedBytes().empty());
}

void FastOpenTest::uploadFirstGoesOutOnASettledLine()
{
    // An upload has no reply that could show an earlier frame still coming: the registers
    // go out once the line has been quiet for the full settling time, and the frame after
    // them is taken with them.
    const auto adapter =
        StartSimAdapter({.paced = false, .fault = sim::Fault::Pause, .faultBytes = 4096, .pauseMs = 600});
    LeaveLine(*adapter, Earlier::LinkGaveUp, 4096);
    CameraSession session;
    QVERIFY(!session.open(adapter->devicePath(), {.speed = 115200}));
    const RegisterBytes registers{128, 14, 6, 0, 1, 0, 1, 7};
    QVERIFY(!session.upload(registers));
    QVERIFY(adapter->waitForReceived(10, std::chrono::seconds(10)));
    // The earlier frame had ended before the upload began.
    const std::vector<sim::SentReply> sent = adapter->sent();
    QCOMPARE(sent.size(), std::size_t(1));
    QVERIFY(adapter->received().back().at > sent.front().last);
    const ReplyResult frame = session.grab();
    QVERIFY2(frame.complete(), ReplyFailureMessage(frame, "the frame").c_str());
    QCOMPARE(frame.bytes, Frame(1));
}

void FastOpenTest::noteOfAReplyGivenUpHoldsForItsTime()
{
    // A note holds until its time and is taken by the first look, under any name of the
    // device; a device without a note opens fast.
    const QString device = notes_.filePath(QStringLiteral("device"));
    const QString link = notes_.filePath(QStringLiteral("another-name"));
    QVERIFY(QFile(device).open(QIODevice::WriteOnly));
    QVERIFY(QFile::link(device, link));
    LeaveUnsettledNote(device.toStdString(), 60000);
    QVERIFY(TakeUnsettledNote(link.toStdString()));
    QVERIFY(!TakeUnsettledNote(device.toStdString()));
    LeaveUnsettledNote(device.toStdString(), -1);
    QVERIFY(!TakeUnsettledNote(device.toStdString()));
    QVERIFY(QFile::remove(link) && QFile::remove(device));
}

void FastOpenTest::pseudoTerminalHoldsNothing()
{
    // A pseudo-terminal has no latency timer to wait out (and no low-latency setting,
    // which the open asks for without a word); a link that knows nothing of its driver
    // waits out a USB adapter's usual one.
    const auto adapter = StartSimAdapter({.paced = false});
    SerialLink link;
    QCOMPARE(link.handOverMs(), kUsualHandOverMs);
    const LinkError opened = link.open(adapter->devicePath(), {});
    QVERIFY2(!opened, StepFailureMessage(opened).c_str());
    QCOMPARE(link.handOverMs(), std::int64_t(0));
    // Where the driver is not known, replies are looked at as long as before.
    QCOMPARE(TrailingWindowMs({.speed = 115200}, kUsualHandOverMs), TrailingWindowMs({.speed = 115200}));
}

QTEST_GUILESS_MAIN(FastOpenTest)
#include "test_fastopen.moc"
