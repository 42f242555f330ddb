// SPDX-License-Identifier: MIT
// The bytes and the boxes of a connected link: the single-byte read, writes back to back,
// the error box's text, a line that goes away and a line that streams while nobody reads.
#include "windowlink/LinkTest.h"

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

