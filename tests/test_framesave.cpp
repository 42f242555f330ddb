// SPDX-License-Identifier: MIT
// Keeping a frame from the window: saving it to a file and copying it, through the
// context menu of the frame area and the keys, with frames from the simulated adapter.
#include "adapter/FramePattern.h"
#include "adapter/Protocol.h"
#include "support/BoxWatcher.h"
#include "support/ImageBytes.h"
#include "support/SessionTest.h"
#include "support/SmallDisk.h"
#include "ui/runtime/ApplicationErrors.h"
#include "ui/view/FrameActions.h"
#include "ui/view/FrameView.h"
#include "ui/runtime/InputGate.h"
#include "ui/view/SeriesDialog.h"
#include "ui/view/SeriesRecording.h"

#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <qpa/qwindowsysteminterface.h>

#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

QByteArray FileContents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The camera bytes a saved frame holds, read back by the rules of its format.
QByteArray FrameIn(const QByteArray& contents, const char* format)
{
    if (qstrcmp(format, "PGM") == 0) {
        const QByteArray header("P5\n128 120\n255\n");
        return contents.startsWith(header) ? contents.mid(header.size()) : QByteArray("no P5 header");
    }
    const QImage image = QImage::fromData(contents, format);
    if (image.format() != QImage::Format_Grayscale8 || image.size() != QSize(128, 120))
        return QByteArray("not an 8-bit grey 128 x 120 picture");
    return BytesOf(image);
}

QByteArray FrameInFile(const QString& path, const char* format)
{
    return FrameIn(FileContents(path), format);
}

QStringList FilesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Answers the save dialog as a user would once it shows: types `path` and saves, or
// cancels when `path` is empty. Remembers what the dialog proposed and when it came.
class SaveDialogAnswer : public QObject {
public:
    explicit SaveDialogAnswer(QString path) : path_(std::move(path))
    {
        timer_.setInterval(5);
        connect(&timer_, &QTimer::timeout, this, &SaveDialogAnswer::answer);
        timer_.start();
    }

    int shown = 0;
    QString proposedName;
    QString proposedFolder;
    bool duringHandler = false;
    std::size_t bytesAskedBefore = 0;
    const sim::SimAdapter* adapter = nullptr;

private:
    void answer()
    {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        ++shown;
        duringHandler = InputGate::instance().handlerRunning();
        if (adapter)
            bytesAskedBefore = adapter->receivedBytes().size();
        const QStringList selected = dialog->selectedFiles();
        if (!selected.isEmpty()) {
            proposedName = QFileInfo(selected.first()).fileName();
            proposedFolder = QFileInfo(selected.first()).absolutePath();
        }
        if (path_.isEmpty()) {
            QTest::keyClick(dialog, Qt::Key_Escape);
            return;
        }
        dialog->selectFile(path_);
        static_cast<QDialog*>(dialog)->accept(); // as its save button does
    }

    QString path_;
    QTimer timer_;
};

void PressKeys(Qt::Key key, QWidget* focus = nullptr)
{
    if (focus)
        focus->setFocus();
    // As the keyboard gives it: through the window system to the focused window.
    QTest::keyClick(Form1->windowHandle(), key, Qt::ControlModifier);
}

// Opens the frame area's context menu with a right click, as the mouse gives it.
QMenu* OpenFrameMenu(QPoint inPanel)
{
    const QPoint at = Form1->frameArea->mapTo(Form1, inPanel);
    QTest::mouseClick(Form1->windowHandle(), Qt::RightButton, {}, at);
    QMenu* menu = nullptr;
    (void)QTest::qWaitFor([&] {
        menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        return menu != nullptr;
    });
    return menu;
}

void ChooseFromMenu(QMenu* menu, int entry)
{
    QAction* action = menu->actions().at(entry);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
}

void PaintFrame(std::uint8_t grey)
{
    FramePosition position;
    for (int k = 0; k < adapter::kFrameBytes; ++k)
        PaintFramePixel(*Form1->frameView, position, grey);
}

// Answers "Serie speichern" as a user would once it shows: first types `badPattern` and
// notes what the dialog says of it, then fills in the plan and presses OK.
class SeriesDialogAnswer : public QObject {
public:
    SeriesDialogAnswer(QString folder, QString pattern, int format, QString badPattern = {})
        : folder_(std::move(folder)), pattern_(std::move(pattern)), format_(format), badPattern_(std::move(badPattern))
    {
        timer_.setInterval(5);
        connect(&timer_, &QTimer::timeout, this, &SeriesDialogAnswer::answer);
        timer_.start();
    }

    int shown = 0;
    bool okForBadPattern = true;
    QString saidOfBadPattern;
    QString saidOfPlan;

private:
    void answer()
    {
        auto* dialog = qobject_cast<TSeriesDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        ++shown;
        QPushButton* ok = dialog->Buttons->button(QDialogButtonBox::Ok);
        dialog->FolderEdit->setText(folder_);
        if (!badPattern_.isEmpty()) {
            dialog->PatternEdit->setText(badPattern_);
            okForBadPattern = ok->isEnabled();
            saidOfBadPattern = dialog->NamesLabel->text();
        }
        dialog->FormatBox->setCurrentIndex(format_);
        dialog->PatternEdit->setText(pattern_);
        saidOfPlan = dialog->NamesLabel->text();
        QTest::mouseClick(ok, Qt::LeftButton);
    }

    QString folder_;
    QString pattern_;
    int format_;
    QString badPattern_;
    QTimer timer_;
};

// The index of "Serie speichern…" in the frame menu.
constexpr int kRecordSeriesEntry = 4;

void PressEscape()
{
    QTest::keyPress(Form1, Qt::Key_Escape);
}

// "Serie" as the mouse gives it, until ESC `escapeAfterMs` later.
void RunSeries(int escapeAfterMs)
{
    QTimer::singleShot(escapeAfterMs, Form1, PressEscape);
    QTest::mousePress(Form1->seriesButton, Qt::LeftButton);
    QTest::mouseRelease(Form1->seriesButton, Qt::LeftButton);
    QTest::keyRelease(Form1, Qt::Key_Escape);
}

// Frame `index` (from 0) of the adapter's series, as the window keeps it: its first 120 rows.
QByteArray SeriesFrame(int index, int rows)
{
    return BytesOf(sim::RenderFrame(std::uint64_t(index), sim::kDefaultRegisters, 1, rows)).left(adapter::kFrameBytes);
}

} // namespace

class FrameSaveTest : public SessionTest {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        SessionTest::initTestCase();
    }
    void init()
    {
        QSettings(QStringLiteral("skarvelo"), QStringLiteral("skarvelo")).clear();
        folder_ = std::make_unique<QTemporaryDir>();
        QVERIFY(folder_->isValid());
        SessionTest::init();
    }

    void savedFileHoldsTheFrameThatCame_data();
    void savedFileHoldsTheFrameThatCame();
    void frameCutShortSavesWhatArrived();
    void clearViewBlanksTheFrame();
    void nothingToKeepBeforeTheFirstFrame();
    void dialogProposesDateAndRemembersFolder();
    void unwritableFileGivesTheReasonAndChangesNothing_data();
    void unwritableFileGivesTheReasonAndChangesNothing();
    void fullDiskGivesTheReasonAndKeepsTheOldFile();
    void fifoOrDeviceIsWrittenAsNamed_data();
    void fifoOrDeviceIsWrittenAsNamed();
    void fifoNobodyReadsIsGivenUp_data();
    void fifoNobodyReadsIsGivenUp();
    void readerGoingAwayGivesABrokenPipeBox();
    void copyPutsTheFrameOnTheClipboard();
    void textFieldKeepsItsOwnCopy();
    void keysDuringCaptureActAfterIt();
    void menuAskedForDuringCaptureOpensAfterIt();
    void saveReachedDuringCaptureSavesTheFrameItBrought();
    void escapeThatClosedTheDialogLeavesTheNextFrameWhole();
    void keysInTheSettingsWindowKeepNoFrame();
    void seriesKeepsEveryCompleteFrame_data();
    void seriesKeepsEveryCompleteFrame();
    void frameThatCannotBeWrittenEndsTheRecording();
    void planSetIsShownAndCanBeDropped();

private:
    void connectTo(sim::AdapterOptions options = {.paced = false})
    {
        adapter_ = StartAdapter(options);
        Connect();
        QCOMPARE(Panel(0), QStringLiteral("connected..."));
    }
    void grabOneFrame(sim::AdapterOptions options = {.paced = false})
    {
        connectTo(options);
        Click(Form1->grabButton);
        QVERIFY(adapter_->waitForReceived(2, 2s));
    }

    std::unique_ptr<QTemporaryDir> folder_; // a fresh one for every test
};

void FrameSaveTest::savedFileHoldsTheFrameThatCame_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<bool>("byMenu");
    QTest::newRow("png by keys") << "frame.png" << QByteArray("PNG") << false;
    QTest::newRow("png by menu") << "frame.png" << QByteArray("PNG") << true;
    QTest::newRow("pgm") << "frame.pgm" << QByteArray("PGM") << false;
    QTest::newRow("pgm, name in capitals") << "FRAME.PGM" << QByteArray("PGM") << true;
    QTest::newRow("no ending: png is added") << "frame" << QByteArray("PNG") << false;
    QTest::newRow("other ending: png") << "frame.bild" << QByteArray("PNG") << false;
}

// One pixel per byte as it came over the line, not the doubled view.
void FrameSaveTest::savedFileHoldsTheFrameThatCame()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, format);
    QFETCH(bool, byMenu);
    grabOneFrame();
    const QByteArray sent = BytesOf(adapter_->lastFrame());
    QCOMPARE(sent.size(), adapter::kFrameBytes);

    SaveDialogAnswer answer(folder_->filePath(name));
    if (byMenu)
        ChooseFromMenu(OpenFrameMenu({100, 100}), 0);
    else
        PressKeys(Qt::Key_S);
    QTRY_COMPARE(answer.shown, 1);
    QVERIFY(!answer.duringHandler);

    const QString saved = name == "frame" ? folder_->filePath("frame.png") : folder_->filePath(name);
    QTRY_VERIFY(QFile::exists(saved));
    QCOMPARE(FrameInFile(saved, format.constData()), sent);
    QCOMPARE(FilesIn(folder_->path()), QStringList{QFileInfo(saved).fileName()});
}

void FrameSaveTest::frameCutShortSavesWhatArrived()
{
    connectTo({.paced = false, .fault = sim::Fault::ShortFrame, .faultBytes = 1000});
    PaintFrame(200); // a frame before, still shown where the short one did not reach
    Click(Form1->grabButton);
    QVERIFY(adapter_->waitForReceived(2, 2s));
    const QByteArray sent = BytesOf(adapter_->lastFrame());
    QCOMPARE(Form1->frameView->pixel(2 * 10, 2 * 100), qRgb(200, 200, 200));

    QByteArray expected = sent.left(1000);
    expected.append(adapter::kFrameBytes - 1000, '\0');
    const QString path = folder_->filePath("short.png");
    QVERIFY(SaveFrameTo(Form1->frameView->frame(), path, Form1));
    QCOMPARE(FrameInFile(path, "PNG"), expected);
}

void FrameSaveTest::clearViewBlanksTheFrame()
{
    PaintFrame(77);
    QCOMPARE(BytesOf(Form1->frameView->frame()), QByteArray(adapter::kFrameBytes, 77));
    ClearView(Form1);
    QCOMPARE(BytesOf(Form1->frameView->frame()), QByteArray(adapter::kFrameBytes, '\0'));
    QVERIFY(HasFrame(*Form1->frameView));

    // Bytes beyond 120 camera rows are painted but are no part of the frame.
    FramePosition position;
    for (int k = 0; k < 128 * 128; ++k)
        PaintFramePixel(*Form1->frameView, position, k < adapter::kFrameBytes ? 10 : 250);
    QCOMPARE(BytesOf(Form1->frameView->frame()), QByteArray(adapter::kFrameBytes, 10));
}

void FrameSaveTest::nothingToKeepBeforeTheFirstFrame()
{
    QVERIFY(!HasFrame(*Form1->frameView));
    QMenu* menu = OpenFrameMenu({50, 270}); // on the caption under the picture
    QVERIFY(menu);
    // The frame's two entries, then, apart, the view, the recording of a series and the
    // spot tracker, which need no frame.
    QCOMPARE(menu->actions().size(), 6);
    QCOMPARE(menu->actions()[0]->text().section('\t', 0, 0), QStringLiteral("Bild speichern…"));
    QCOMPARE(menu->actions()[1]->text().section('\t', 0, 0), QStringLiteral("Bild kopieren"));
    QVERIFY(!menu->actions()[0]->isEnabled());
    QVERIFY(!menu->actions()[1]->isEnabled());
    QVERIFY(menu->actions()[2]->isSeparator());
    QCOMPARE(menu->actions()[3]->text().section('\t', 0, 0), QStringLiteral("Ansicht…"));
    QVERIFY(menu->actions()[3]->isEnabled());
    QCOMPARE(menu->actions()[kRecordSeriesEntry]->text(), QStringLiteral("Serie speichern…"));
    QVERIFY(menu->actions()[kRecordSeriesEntry]->isEnabled());
    QVERIFY(!menu->actions()[kRecordSeriesEntry]->isChecked());
    QCOMPARE(menu->actions()[kRecordSeriesEntry + 1]->text(), QStringLiteral("Lichtpunkt verfolgen…"));
    QVERIFY(menu->actions()[kRecordSeriesEntry + 1]->isEnabled());
    menu->close();

    SaveDialogAnswer answer(folder_->filePath("x.png"));
    PressKeys(Qt::Key_S);
    QTest::qWait(100);
    QCOMPARE(answer.shown, 0);

    ClearView(Form1);
    menu = OpenFrameMenu({5, 5}); // on the panel's edge
    QVERIFY(menu);
    QVERIFY(menu->actions()[0]->isEnabled());
    QVERIFY(menu->actions()[1]->isEnabled());
    menu->close();
}

void FrameSaveTest::dialogProposesDateAndRemembersFolder()
{
    PaintFrame(1);
    QDir(folder_->path()).mkdir("a");
    {
        SaveDialogAnswer answer(folder_->filePath("a/one.png"));
        PressKeys(Qt::Key_S);
        QTRY_COMPARE(answer.shown, 1);
        const QRegularExpression name(QStringLiteral("^skarvelo-\\d{4}-\\d{2}-\\d{2}-\\d{6}\\.png$"));
        QVERIFY2(name.match(answer.proposedName).hasMatch(), qPrintable(answer.proposedName));
        QTRY_VERIFY(QFile::exists(folder_->filePath("a/one.png")));
    }
    {
        SaveDialogAnswer cancel{QString()};
        PressKeys(Qt::Key_S);
        QTRY_COMPARE(cancel.shown, 1);
        QCOMPARE(cancel.proposedFolder, QFileInfo(folder_->filePath("a")).absoluteFilePath());
    }
    QCOMPARE(FilesIn(folder_->filePath("a")), QStringList{"one.png"});
}

void FrameSaveTest::unwritableFileGivesTheReasonAndChangesNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    QTest::newRow("folder gone") << "gone/frame.png"
                                 << "No such file or directory";
    QTest::newRow("file as folder") << "keep.txt/frame.png"
                                    << "Not a directory";
}

void FrameSaveTest::unwritableFileGivesTheReasonAndChangesNothing()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);
    grabOneFrame();
    QFile keep(folder_->filePath("keep.txt"));
    QVERIFY(keep.open(QIODevice::WriteOnly));
    keep.write("kept");
    keep.close();
    const std::vector<std::uint8_t> frame = Form1->frameView->frame();
    const QImage view = Form1->frameView->surface();
    QStringList panels;
    for (int i = 0; i < 6; ++i)
        panels << Panel(i);
    const QStringList spots{Form1->spotYField->text(), Form1->spotXField->text(), Form1->spotBrightnessField->text(), Form1->spotThresholdField->text()};

    BoxWatcher boxes;
    SaveDialogAnswer answer(folder_->filePath(name));
    PressKeys(Qt::Key_S);
    QTRY_COMPARE(answer.shown, 1);
    QTRY_COMPARE(boxes.boxes().size(), 1u);
    QCOMPARE(boxes.boxes()[0].caption, QStringLiteral("Bild speichern"));
    QCOMPARE(boxes.boxes()[0].format, Qt::PlainText);
    QVERIFY2(boxes.boxes()[0].text.contains(reason), qPrintable(boxes.boxes()[0].text));
    QVERIFY2(boxes.boxes()[0].text.contains(QDir::toNativeSeparators(folder_->filePath(name))),
             qPrintable(boxes.boxes()[0].text));

    QCOMPARE(FilesIn(folder_->path()), QStringList{"keep.txt"});
    QCOMPARE(FileContents(folder_->filePath("keep.txt")), QByteArray("kept"));
    QCOMPARE(Form1->frameView->frame(), frame);
    QCOMPARE(Form1->frameView->surface(), view);
    QStringList panelsAfter;
    for (int i = 0; i < 6; ++i)
        panelsAfter << Panel(i);
    QCOMPARE(panelsAfter, panels);
    QCOMPARE((QStringList{Form1->spotYField->text(), Form1->spotXField->text(), Form1->spotBrightnessField->text(), Form1->spotThresholdField->text()}),
             spots);

    // The next try, to a place that can be written, saves the same frame.
    QVERIFY(SaveFrameTo(frame, folder_->filePath("good.png"), Form1));
    QCOMPARE(FrameInFile(folder_->filePath("good.png"), "PNG"), BytesOf(adapter_->lastFrame()));
}

// A PGM (15,375 bytes) is written by the file's last flush, the one a full disk refuses.
void FrameSaveTest::fullDiskGivesTheReasonAndKeepsTheOldFile()
{
    grabOneFrame();
    const QString folder = folder_->filePath("small");
    SmallDisk disk(folder);
    if (!disk.mounted())
        QSKIP("needs root and a system that lets it mount a tmpfs");
    const QString path = folder + "/keep.pgm";
    QFile keep(path);
    QVERIFY(keep.open(QIODevice::WriteOnly));
    keep.write("kept");
    keep.close();
    disk.fill("filler");

    BoxWatcher boxes;
    QVERIFY(!SaveFrameTo(Form1->frameView->frame(), path, Form1));
    QCOMPARE(boxes.boxes().size(), 1u);
    QCOMPARE(boxes.boxes()[0].caption, QStringLiteral("Bild speichern"));
    QVERIFY2(boxes.boxes()[0].text.contains(QDir::toNativeSeparators(path)), qPrintable(boxes.boxes()[0].text));
    QVERIFY2(boxes.boxes()[0].text.contains("No space left on device"), qPrintable(boxes.boxes()[0].text));
    QCOMPARE(FileContents(path), QByteArray("kept"));
    QCOMPARE(FilesIn(folder), (QStringList{"filler", "keep.pgm"}));
}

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

void FrameSaveTest::copyPutsTheFrameOnTheClipboard()
{
    grabOneFrame();
    const QByteArray sent = BytesOf(adapter_->lastFrame());
    QGuiApplication::clipboard()->clear();
    PressKeys(Qt::Key_C, Form1->settingsButton);
    QImage copied = QGuiApplication::clipboard()->image();
    QCOMPARE(copied.size(), QSize(128, 120));
    QCOMPARE(BytesOf(copied), sent);

    // The copy stays as it was when the next frame comes.
    PaintFrame(33);
    QCOMPARE(BytesOf(QGuiApplication::clipboard()->image()), sent);

    QGuiApplication::clipboard()->clear();
    ChooseFromMenu(OpenFrameMenu({200, 200}), 1);
    QTRY_COMPARE(BytesOf(QGuiApplication::clipboard()->image()), QByteArray(adapter::kFrameBytes, 33));
}

// Ctrl+C in a text field with a selection copies the selected text, as everywhere else;
// without one it copies the frame.
void FrameSaveTest::textFieldKeepsItsOwnCopy()
{
    PaintFrame(90);
    QGuiApplication::clipboard()->clear();
    Form1->spotYField->setText(QStringLiteral("123"));
    Form1->spotYField->setFocus();
    Form1->spotYField->selectAll();
    PressKeys(Qt::Key_C);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("123"));
    QVERIFY(QGuiApplication::clipboard()->image().isNull());

    Form1->spotYField->deselect();
    PressKeys(Qt::Key_C);
    QCOMPARE(BytesOf(QGuiApplication::clipboard()->image()), QByteArray(adapter::kFrameBytes, 90));
}

// A save asked for while a frame arrives waits for the capture to end and saves that frame.
void FrameSaveTest::keysDuringCaptureActAfterIt()
{
    connectTo();
    PaintFrame(5);
    SaveDialogAnswer answer(folder_->filePath("during.png"));
    answer.adapter = adapter_.get();
    QTimer::singleShot(100, Form1, [] {
        // Copy first: a held key handed on while the save dialog is up is blocked by it.
        PressKeys(Qt::Key_C);
        PressKeys(Qt::Key_S);
    });
    QGuiApplication::clipboard()->clear();
    Click(Form1->grabButton);
    QCOMPARE(answer.shown, 0);
    QVERIFY(QGuiApplication::clipboard()->image().isNull());

    QTRY_COMPARE(answer.shown, 1);
    QVERIFY(!answer.duringHandler);
    QCOMPARE(answer.bytesAskedBefore, 2u); // the grab and the spot command had gone out
    const QByteArray sent = BytesOf(adapter_->lastFrame());
    QTRY_VERIFY(QFile::exists(folder_->filePath("during.png")));
    QCOMPARE(FrameInFile(folder_->filePath("during.png"), "PNG"), sent);
    QTRY_COMPARE(BytesOf(QGuiApplication::clipboard()->image()), sent);
}

void FrameSaveTest::menuAskedForDuringCaptureOpensAfterIt()
{
    connectTo();
    PaintFrame(5);
    bool menuDuringCapture = true;
    QTimer::singleShot(100, Form1, [] {
        const QPoint at = Form1->frameArea->mapTo(Form1, QPoint(120, 120));
        QTest::mouseClick(Form1->windowHandle(), Qt::RightButton, {}, at);
    });
    QTimer::singleShot(500, Form1, [&] { menuDuringCapture = QApplication::activePopupWidget() != nullptr; });
    Click(Form1->grabButton);
    QVERIFY(!menuDuringCapture);

    QTRY_VERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()));
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QVERIFY(menu->actions()[0]->isEnabled());
    menu->close();
}

// Reached while a frame arrives (the menu entry's action, as a screen reader triggers it),
// a save asks for the name at once and saves when the capture is over: the frame the
// capture brought, under the name given.
void FrameSaveTest::saveReachedDuringCaptureSavesTheFrameItBrought()
{
    connectTo({.paced = true}); // 1.3 s a frame at 115200
    PaintFrame(5);
    auto* menu = Form1->findChild<QMenu*>(QStringLiteral("FrameMenu"));
    QVERIFY(menu);
    const QString path = folder_->filePath("during.pgm");
    SaveDialogAnswer answer(path);
    QTimer::singleShot(300, Form1, [menu] { menu->actions().at(0)->trigger(); });
    Click(Form1->grabButton);
    QCOMPARE(answer.shown, 1);
    QVERIFY(answer.duringHandler);
    QTRY_VERIFY(QFile::exists(path));
    QCOMPARE(FrameInFile(path, "PGM"), BytesOf(adapter_->lastFrame()));
    QCOMPARE(FilesIn(folder_->path()), QStringList{"during.pgm"});
}

// ESC answers the dialog; the next capture must not take it as its own.
void FrameSaveTest::escapeThatClosedTheDialogLeavesTheNextFrameWhole()
{
    connectTo();
    PaintFrame(5);
    SaveDialogAnswer cancel{QString()};
    PressKeys(Qt::Key_S);
    QTRY_COMPARE(cancel.shown, 1);
    QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);
    QVERIFY(FilesIn(folder_->path()).isEmpty());

    Click(Form1->grabButton);
    QCOMPARE(BytesOf(Form1->frameView->frame()), BytesOf(adapter_->lastFrame()));
}

// Ctrl+S and Ctrl+C keep the frame only while the main window has the focus.
void FrameSaveTest::keysInTheSettingsWindowKeepNoFrame()
{
    PaintFrame(44);
    Click(Form1->settingsButton);
    QVERIFY(QTest::qWaitForWindowExposed(ComPort));
    QGuiApplication::clipboard()->clear();
    SaveDialogAnswer answer(folder_->filePath("x.png"));
    for (Qt::Key key : {Qt::Key_S, Qt::Key_C})
        QTest::keyClick(ComPort->windowHandle(), key, Qt::ControlModifier);
    QTest::qWait(100);
    QCOMPARE(answer.shown, 0);
    QVERIFY(QGuiApplication::clipboard()->image().isNull());
}

void FrameSaveTest::seriesKeepsEveryCompleteFrame_data()
{
    QTest::addColumn<bool>("paced");
    QTest::addColumn<int>("escapeAfterMs");
    QTest::addColumn<int>("minFrames");
    QTest::addColumn<int>("maxFrames");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("format"); // in the dialog's box: PNG, PGM, raw
    QTest::addColumn<QByteArray>("reader");
    QTest::addColumn<QString>("firstName");
    // As fast as the line goes: many frames, the last one cut short by ESC.
    QTest::newRow("png") << false << 900 << 2 << 1000 << "bild-%05d.png" << 0 << QByteArray("PNG") << "bild-00001.png";
    QTest::newRow("pgm, blank-padded") << false << 600 << 2 << 1000 << "f%3d.pgm" << 1 << QByteArray("PGM")
                                       << "f  1.pgm";
    // At 115200, 1.4 s a frame: ESC at 2 s cuts the second one, which leaves no file.
    QTest::newRow("raw, second frame cut") << true << 2000 << 1 << 1 << "%d.raw" << 2 << QByteArray("raw") << "1.raw";
}

void FrameSaveTest::seriesKeepsEveryCompleteFrame()
{
    QFETCH(bool, paced);
    QFETCH(int, escapeAfterMs);
    QFETCH(int, minFrames);
    QFETCH(int, maxFrames);
    QFETCH(QString, pattern);
    QFETCH(int, format);
    QFETCH(QByteArray, reader);
    QFETCH(QString, firstName);
    constexpr int kRows = 128; // no read time-out between frames
    connectTo({.paced = paced, .rows = kRows});
    {
        SeriesDialogAnswer answer(folder_->path(), pattern, format, QStringLiteral("bild.png"));
        ChooseFromMenu(OpenFrameMenu({100, 100}), kRecordSeriesEntry);
        QTRY_COMPARE(answer.shown, 1);
        QVERIFY(!answer.okForBadPattern);
        QCOMPARE(answer.saidOfBadPattern,
                 QStringLiteral("Der Dateiname braucht genau eine Bildnummer: %d, oder %05d für fünf Stellen."));
        QVERIFY2(answer.saidOfPlan.contains(firstName), qPrintable(answer.saidOfPlan));
    }
    QMenu* menu = OpenFrameMenu({100, 100});
    QVERIFY(menu->actions()[kRecordSeriesEntry]->isChecked());
    menu->close();
    QVERIFY(FilesIn(folder_->path()).isEmpty()); // nothing until the series

    RunSeries(escapeAfterMs);
    QStringList files = FilesIn(folder_->path());
    // The record of the series goes beside its frames.
    const QString record = QFileInfo(SeriesPlan{folder_->path(), pattern, adapter::FrameFormat::Png}.recordPath()).fileName();
    QVERIFY2(files.removeOne(record), qPrintable(record + " missing among " + files.join(' ')));
    const int kept = int(files.size());
    QVERIFY2(kept >= minFrames && kept <= maxFrames, qPrintable(files.join(' ')));
    QCOMPARE(Panel(5),
             kept == 1 ? QStringLiteral("1 Bild gespeichert") : QStringLiteral("%1 Bilder gespeichert").arg(kept));
    QStringList names;
    for (int number = 1; number <= kept; ++number)
        names << QString::fromStdString(adapter::FrameFileName(pattern.toStdString(), number));
    QCOMPARE(names.first(), firstName);
    for (int number = 1; number <= kept; ++number) {
        const QByteArray contents = FileContents(folder_->filePath(names[number - 1]));
        QCOMPARE(reader == "raw" ? contents : FrameIn(contents, reader.constData()), SeriesFrame(number - 1, kRows));
    }
    const QStringList rows = QString::fromUtf8(FileContents(folder_->filePath(record))).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(rows.value(0), QStringLiteral("frame,file,time_s,wall_time"));
    QCOMPARE(rows.size(), kept + 1);
    double lastTime = -1;
    for (int number = 1; number <= kept; ++number) {
        const QStringList fields = rows[number].split(',');
        QCOMPARE(fields.size(), 4);
        QCOMPARE(fields[0], QString::number(number));
        QCOMPARE(QFileInfo(fields[1]).fileName(), names[number - 1]);
        QVERIFY2(fields[2].toDouble() >= lastTime, qPrintable(rows[number]));
        lastTime = fields[2].toDouble();
    }
    names.sort();
    QCOMPARE(files, names);
    files << record;
    files.sort();

    // The plan was for that series: the next one keeps nothing and leaves the panel empty.
    menu = OpenFrameMenu({100, 100});
    QVERIFY(!menu->actions()[kRecordSeriesEntry]->isChecked());
    menu->close();
    RunSeries(300);
    QCOMPARE(FilesIn(folder_->path()), files);
    QCOMPARE(Panel(5), QString());
}

// Root writes anywhere it may, so the second name is a folder: no file can be made there.
void FrameSaveTest::frameThatCannotBeWrittenEndsTheRecording()
{
    connectTo({.paced = false, .rows = 128});
    QVERIFY(QDir(folder_->path()).mkdir(QStringLiteral("f2.pgm")));
    Form1->seriesRecording->setPlan(SeriesPlan{folder_->path(), QStringLiteral("f%d.pgm"), adapter::FrameFormat::Pgm});

    BoxWatcher boxes(BoxWatcher::Answer::Escape); // the ESC is the box's, not the series'
    std::size_t framesAtBox = 0;
    boxes.whileOpen = [&](QMessageBox*) {
        framesAtBox = adapter_->sent().size();
        QTimer::singleShot(500, Form1, PressEscape); // the series goes on meanwhile
    };
    QTest::mousePress(Form1->seriesButton, Qt::LeftButton);
    QTest::mouseRelease(Form1->seriesButton, Qt::LeftButton);
    QTest::keyRelease(Form1, Qt::Key_Escape);

    QCOMPARE(boxes.boxes().size(), 1u);
    QCOMPARE(boxes.boxes()[0].caption, QStringLiteral("Serie speichern"));
    const QString text = boxes.boxes()[0].text;
    QVERIFY2(text.startsWith(QStringLiteral("Bild 2 der Serie konnte nicht gespeichert werden:\n") +
                             QDir::toNativeSeparators(folder_->filePath("f2.pgm")) + "\n\nIs a directory\n"),
             qPrintable(text));
    QVERIFY2(adapter_->sent().size() >= framesAtBox + 2, qPrintable(QString::number(adapter_->sent().size())));
    QCOMPARE(FilesIn(folder_->path()), (QStringList{"f.csv", "f1.pgm", "f2.pgm"}));
    QCOMPARE(FrameInFile(folder_->filePath("f1.pgm"), "PGM"), SeriesFrame(0, 128));
    QVERIFY(QFileInfo(folder_->filePath("f2.pgm")).isDir());
    QCOMPARE(Panel(5), QStringLiteral("1 Bild gespeichert"));
}

// Opened again before the series, the dialog shows the plan set and can drop it.
void FrameSaveTest::planSetIsShownAndCanBeDropped()
{
    Form1->seriesRecording->setPlan(
        SeriesPlan{folder_->path(), QStringLiteral("x%04d.raw"), adapter::FrameFormat::Raw});
    QString pattern;
    QTimer dropper;
    connect(&dropper, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<TSeriesDialog*>(QApplication::activeModalWidget());
        auto* drop = dialog ? dialog->findChild<QPushButton*>(QStringLiteral("DropPlanButton")) : nullptr;
        if (!drop || !dialog->isVisible() || !pattern.isEmpty())
            return;
        pattern = dialog->PatternEdit->text() + ' ' + dialog->FormatBox->currentText();
        QTest::mouseClick(drop, Qt::LeftButton);
    });
    dropper.start(5);
    ChooseFromMenu(OpenFrameMenu({100, 100}), kRecordSeriesEntry);
    QTRY_COMPARE(pattern, QStringLiteral("x%04d.raw raw"));
    QTRY_VERIFY(!Form1->seriesRecording->plan());
}

QTEST_MAIN(FrameSaveTest)
#include "test_framesave.moc"
