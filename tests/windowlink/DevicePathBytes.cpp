// SPDX-License-Identifier: MIT
// Device paths of any bytes: names that are no UTF-8, the listed ports, and one device
// under two names.
#include "windowlink/LinkTest.h"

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
