// SPDX-License-Identifier: MIT
// Copying the frame, and the keys and menu entries that keep a frame while one arrives or
// in another window.
#include "framesave/FrameSaveHelpers.h"
#include "framesave/FrameSaveTest.h"

#include <QClipboard>
#include <QGuiApplication>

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
