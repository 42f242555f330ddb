// SPDX-License-Identifier: MIT
// Keeping a frame from the window (the test case: framesave/FrameSaveTest.h): a single
// frame saved to a file, what the dialog proposes, and the files that cannot be written.
#include "framesave/FrameSaveHelpers.h"
#include "framesave/FrameSaveTest.h"
#include "support/BoxWatcher.h"
#include "support/SmallDisk.h"
#include "ui/view/FrameActions.h"

// Drives the main window as a user would: a frame reaches the view, the S key, the frame menu or a
// direct SaveFrameTo call saves it, and the file is read back and compared with the expected
// camera bytes. SaveDialogAnswer replies to the file dialog, so it has to exist before the key or
// menu entry that opens it; BoxWatcher likewise collects message boxes from the moment it is made.
// The failure cases also compare folder, view and window fields with their state before the
// attempt.
void FrameSaveTest::savedFileHoldsTheFrameThatCame_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<bool>("byMenu");
    QTest::newRow("png by keys") << "frame.png" << QByteArray("PNG") << false;
    QTest::newRow("png by menu") << "frame.png" << QByteArray("PNG") << true;
    QTest::newRow("pgm") << "frame.pgm" << QByteArray("PGM") << false;
    QTest::newRow("pgm, name in capitals") << "FRAME.PGM" << QByteArray("PGM") << true;
    // Only the name without an ending is changed, to frame.png. In the next row frame.bild stays
    // as typed and just holds PNG data.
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
    // Entry 0 of the menu is "Bild speichern…"; both ways must lead to the same dialog and the
    // same file.
    if (byMenu)
        ChooseFromMenu(OpenFrameMenu({100, 100}), 0);
    else
        PressKeys(Qt::Key_S);
    // The dialog must open after the key or menu handler has returned, so its count is polled
    // instead of compared at once.
    QTRY_COMPARE(answer.shown, 1);
    QVERIFY(!answer.duringHandler);

    const QString saved = name == "frame" ? folder_->filePath("frame.png") : folder_->filePath(name);
    QTRY_VERIFY(QFile::exists(saved));
    QCOMPARE(FrameInFile(saved, format.constData()), sent);
    // Exactly one file may be left: a temporary file, or a second one under the name without
    // ending, would fail here.
    QCOMPARE(FilesIn(folder_->path()), QStringList{QFileInfo(saved).fileName()});
}

void FrameSaveTest::frameCutShortSavesWhatArrived()
{
    // The frame breaks off after 1000 bytes: seven full rows of 128 pixels (896) and 104 pixels of
    // the eighth.
    connectTo({.paced = false, .fault = sim::Fault::ShortFrame, .faultBytes = 1000});
    PaintFrame(200); // a frame before, still shown where the short one did not reach
    Click(Form1->grabButton);
    QVERIFY(adapter_->waitForReceived(2, 2s));
    const QByteArray sent = BytesOf(adapter_->lastFrame());
    // The view doubles each pixel, so this is camera column 10, row 100, byte 12,810. That lies
    // far beyond the 1000 that came, and the grey of the earlier frame must still stand there.
    QCOMPARE(Form1->frameView->pixel(2 * 10, 2 * 100), qRgb(200, 200, 200));

    // The saved frame differs from the view on purpose: the 14,360 bytes that never came are zero,
    // not the 200 left on screen from the frame before.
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
    // A blanked view still counts as having a frame, one made of zeros, so it can be saved.
    QVERIFY(HasFrame(*Form1->frameView));

    // Bytes beyond 120 camera rows are painted but are no part of the frame.
    FramePosition position;
    // Of the 16,384 pixels the first 15,360 are 10 and the last 1024, rows 120 to 127, are 250. A
    // single 250 in the frame would show that the extra rows leaked in.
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
    // Menu texts may carry a shortcut after a tab; only the part before it is compared.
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
    // A dialog that must not come cannot be polled for, and it would open only after the key
    // handler. The wait gives the event loop time to show one.
    QTest::qWait(100);
    QCOMPARE(answer.shown, 0);

    // Clearing supplies a black frame, which is enough to enable both entries although no camera
    // byte has arrived.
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
        // The block ends this answer's life before the next one is made, so each key press meets a
        // single answer.
        SaveDialogAnswer answer(folder_->filePath("a/one.png"));
        PressKeys(Qt::Key_S);
        QTRY_COMPARE(answer.shown, 1);
        // Only the shape of the name is checked, digit groups of 4, 2, 2 and 6, so the test passes
        // whatever the clock says.
        const QRegularExpression name(QStringLiteral("^skarvelo-\\d{4}-\\d{2}-\\d{2}-\\d{6}\\.png$"));
        QVERIFY2(name.match(answer.proposedName).hasMatch(), qPrintable(answer.proposedName));
        QTRY_VERIFY(QFile::exists(folder_->filePath("a/one.png")));
    }
    {
        // A null name stands for a cancelled dialog. It must still open in the folder of the last
        // saved file, and the listing below shows that cancelling wrote nothing.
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
    // keep.txt is an ordinary file that the test creates first, so a path leading through it fails
    // with a different reason than a missing folder.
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
    // Frame, picture, status panels and spot fields are copied before the attempt, to prove
    // afterwards that a failed save touched none of them.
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
    // As plain text, a path with characters such as < or & is shown literally instead of being
    // read as markup.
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
    // The old file has to be written before the disk is filled; afterwards there would be no room
    // even for its four bytes.
    QFile keep(path);
    QVERIFY(keep.open(QIODevice::WriteOnly));
    keep.write("kept");
    keep.close();
    disk.fill("filler");

    BoxWatcher boxes;
    QVERIFY(!SaveFrameTo(Form1->frameView->frame(), path, Form1));
    // No polling here: SaveFrameTo is called directly, and its box must have been seen by the time
    // it returns.
    QCOMPARE(boxes.boxes().size(), 1u);
    QCOMPARE(boxes.boxes()[0].caption, QStringLiteral("Bild speichern"));
    QVERIFY2(boxes.boxes()[0].text.contains(QDir::toNativeSeparators(path)), qPrintable(boxes.boxes()[0].text));
    QVERIFY2(boxes.boxes()[0].text.contains("No space left on device"), qPrintable(boxes.boxes()[0].text));
    QCOMPARE(FileContents(path), QByteArray("kept"));
    // The extra parentheses keep the macro from splitting the list at its comma. The listing also
    // proves that no half-written file stays behind.
    QCOMPARE(FilesIn(folder), (QStringList{"filler", "keep.pgm"}));
}

QTEST_MAIN(FrameSaveTest)
