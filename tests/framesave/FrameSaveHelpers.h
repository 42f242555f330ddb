// SPDX-License-Identifier: MIT
#pragma once

// What the frame-keeping tests share: reading a saved frame back, answering the save and
// series dialogs as a user would, and the mouse and keys on the main window.
#include "adapter/FramePattern.h"
#include "adapter/Protocol.h"
#include "support/ImageBytes.h"
#include "support/Windows.h"
#include "ui/view/FrameView.h"
#include "ui/runtime/InputGate.h"
#include "ui/view/SeriesDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

inline QByteArray FileContents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The camera bytes a saved frame holds, read back by the rules of its format.
inline QByteArray FrameIn(const QByteArray& contents, const char* format)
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

inline QByteArray FrameInFile(const QString& path, const char* format)
{
    return FrameIn(FileContents(path), format);
}

inline QStringList FilesIn(const QString& folder)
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

inline void PressKeys(Qt::Key key, QWidget* focus = nullptr)
{
    if (focus)
        focus->setFocus();
    // As the keyboard gives it: through the window system to the focused window.
    QTest::keyClick(Form1->windowHandle(), key, Qt::ControlModifier);
}

// Opens the frame area's context menu with a right click, as the mouse gives it.
inline QMenu* OpenFrameMenu(QPoint inPanel)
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

inline void ChooseFromMenu(QMenu* menu, int entry)
{
    QAction* action = menu->actions().at(entry);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
}

inline void PaintFrame(std::uint8_t grey)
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
inline constexpr int kRecordSeriesEntry = 4;

inline void PressEscape()
{
    QTest::keyPress(Form1, Qt::Key_Escape);
}

// "Serie" as the mouse gives it, until ESC `escapeAfterMs` later.
inline void RunSeries(int escapeAfterMs)
{
    QTimer::singleShot(escapeAfterMs, Form1, PressEscape);
    QTest::mousePress(Form1->seriesButton, Qt::LeftButton);
    QTest::mouseRelease(Form1->seriesButton, Qt::LeftButton);
    QTest::keyRelease(Form1, Qt::Key_Escape);
}

// Frame `index` (from 0) of the adapter's series, as the window keeps it: its first 120 rows.
inline QByteArray SeriesFrame(int index, int rows)
{
    return BytesOf(sim::RenderFrame(std::uint64_t(index), sim::kDefaultRegisters, 1, rows)).left(adapter::kFrameBytes);
}
