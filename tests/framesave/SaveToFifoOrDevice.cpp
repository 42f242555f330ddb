// SPDX-License-Identifier: MIT
// A frame saved to a FIFO or a device: written as named, given up when nobody reads.
#include "framesave/FrameSaveHelpers.h"
#include "framesave/FrameSaveTest.h"
#include "support/BoxWatcher.h"
#include "ui/runtime/ApplicationErrors.h"
#include "ui/view/FrameActions.h"

#include <qpa/qwindowsysteminterface.h>

#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

void FrameSaveTest::fifoOrDeviceIsWrittenAsNamed_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("device node like /dev/full") << "full";
}

// A name without an ending gets ".png", but not the name of a FIFO or a device: the frame
// goes there, as named, and no "out.png" appears beside it.
void FrameSaveTest::fifoOrDeviceIsWrittenAsNamed()
{
    QFETCH(QString, kind);
    grabOneFrame();
    const QString path = folder_->filePath("out");
    const QByteArray bytes = QFile::encodeName(path);
    QProcess reader;
    if (kind == "fifo") {
        QVERIFY(::mkfifo(bytes.constData(), 0600) == 0);
        reader.start(QStringLiteral("cat"), {path});
        QVERIFY(reader.waitForStarted());
    } else if (::mknod(bytes.constData(), S_IFCHR | 0666, ::makedev(1, 7)) != 0) {
        QSKIP("needs root, to make a device node");
    }

    BoxWatcher boxes; // answers whether to replace "out" with Yes, as the user who chose it
    SaveDialogAnswer answer(path);
    PressKeys(Qt::Key_S);
    QTRY_COMPARE(answer.shown, 1);
    if (kind == "fifo") {
        // The window answers its replace question and writes in its event loop, which
        // must run meanwhile.
        QTRY_VERIFY_WITH_TIMEOUT(reader.state() == QProcess::NotRunning, 10000);
        QCOMPARE(FrameIn(reader.readAllStandardOutput(), "PNG"), BytesOf(adapter_->lastFrame()));
    } else {
        // The device takes nothing: the box names it as it was chosen.
        QTRY_VERIFY(!boxes.boxes().empty() && boxes.boxes().back().caption == "Bild speichern");
        QCOMPARE(boxes.boxes().back().text, "Das Bild konnte nicht gespeichert werden:\n" +
                                                QDir::toNativeSeparators(path) + "\n\nNo space left on device");
    }
    QCOMPARE(FilesIn(folder_->path()), QStringList{"out"});
    struct stat status {};
    QVERIFY(::stat(bytes.constData(), &status) == 0);
    QCOMPARE(status.st_mode & S_IFMT, kind == "fifo" ? mode_t(S_IFIFO) : mode_t(S_IFCHR));
}

void FrameSaveTest::fifoNobodyReadsIsGivenUp_data()
{
    QTest::addColumn<bool>("byClosing");
    QTest::newRow("ESC") << false;
    QTest::newRow("closing the window") << true;
}

// A FIFO without a reader holds the save, not the window: it keeps running its events,
// says what it waits for, and gives up on ESC or a close, without a box.
void FrameSaveTest::fifoNobodyReadsIsGivenUp()
{
    QFETCH(bool, byClosing);
    const QString path = folder_->filePath("nobody.raw");
    QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(20);
    QString hint;
    int ticksBeforeGivingUp = 0;
    QTimer::singleShot(500, Form1, [&] {
        hint = Panel(5);
        ticksBeforeGivingUp = ticks;
        if (byClosing)
            QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(
                Form1->windowHandle());
        else
            PressEscape();
    });
    BoxWatcher boxes;
    bool saved = true;
    RunHandler([&] { saved = SaveFrameTo(std::vector<std::uint8_t>(adapter::kFrameBytes, 7), path, Form1); });
    QTest::keyRelease(Form1, Qt::Key_Escape);
    QVERIFY2(!saved, "the save did not wait for a reader");
    QVERIFY2(ticksBeforeGivingUp > 3, qPrintable(QString("%1 timer ticks while waiting").arg(ticksBeforeGivingUp)));
    QCOMPARE(hint, "Warte auf " + QDir::toNativeSeparators(path) + " – ESC bricht ab");
    QCOMPARE(Panel(5), QString());
    QVERIFY(boxes.boxes().empty());
    // The close waited for the save and is then carried out.
    if (byClosing)
        QTRY_VERIFY(!Form1->isVisible());
    else
        QVERIFY(Form1->isVisible());
}

// A reader that goes away in the middle of the frame: the system's words in the save
// box, and the window lives on.
void FrameSaveTest::readerGoingAwayGivesABrokenPipeBox()
{
    const QString path = folder_->filePath("leaving.raw");
    const QByteArray bytes = QFile::encodeName(path);
    QVERIFY(::mkfifo(bytes.constData(), 0600) == 0);
    const int reader = ::open(bytes.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(reader >= 0);
    // A pipe smaller than the frame: the writer is still at it when the reader leaves.
    QVERIFY(::fcntl(reader, F_SETPIPE_SZ, 4096) >= 0);
    std::thread leaving([reader] {
        pollfd data{reader, POLLIN, 0};
        ::poll(&data, 1, 30000);
        ::close(reader);
    });
    BoxWatcher boxes;
    bool saved = true;
    RunHandler([&] { saved = SaveFrameTo(std::vector<std::uint8_t>(adapter::kFrameBytes, 7), path, Form1); });
    leaving.join();
    QVERIFY(!saved);
    QCOMPARE(boxes.boxes().size(), std::size_t(1));
    QCOMPARE(boxes.boxes().back().text, "Das Bild konnte nicht gespeichert werden:\n" + QDir::toNativeSeparators(path) +
                                            "\n\n" + QString::fromLocal8Bit(std::strerror(EPIPE)));
    QVERIFY(Form1->isVisible());
}
