// SPDX-License-Identifier: MIT
#include "ui/view/FrameActions.h"

#include "adapter/FrameImage.h"
#include "adapter/Protocol.h"
#include "ui/runtime/LocalText.h"
#include "ui/runtime/ApplicationErrors.h"
#include "ui/runtime/ErrorBox.h"
#include "platform/FileOutput.h"
#include "ui/runtime/EventPump.h"
#include "ui/runtime/ExitSignals.h"
#include "ui/runtime/InputGate.h"
#include "ui/view/FrameView.h"
#include "ui/view/SavedPlaces.h"
#include "ui/runtime/StatusBar.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

namespace {

using namespace view_places;

const QString kSaveTitle = QStringLiteral("Bild speichern");
const QString kPngFilter = QStringLiteral("PNG-Bild (*.png)");
const QString kPgmFilter = QStringLiteral("PGM-Bild (*.pgm)");

QString LastFolder()
{
    const QSettings settings(kSettingsOwner, kSettingsOwner);
    const QString folder = settings.value(kFrameFolderKey).toString();
    if (!folder.isEmpty() && QDir(folder).exists())
        return folder;
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return QDir(pictures).exists() ? pictures : QDir::homePath();
}

// The bytes a path from the dialog stands for, as the file output takes them.
std::string LocalBytes(const QString& path)
{
    return ToLocalBytes(path).toStdString();
}

void RememberFolder(const QString& path)
{
    QSettings settings(kSettingsOwner, kSettingsOwner);
    settings.setValue(kFrameFolderKey, QFileInfo(path).absolutePath());
}

// The save dialog adds the format's ending to a name without one, but not to the name of
// a FIFO or a device (/dev/null): that is written to as named, as the client does.
class FrameFileDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

protected:
    void accept() override
    {
        const QString ending = defaultSuffix();
        setDefaultSuffix(QString());
        const QStringList named = selectedFiles();
        if (named.size() != 1 || !IsWrittenInPlace(LocalBytes(named.constFirst())))
            setDefaultSuffix(ending);
        QFileDialog::accept();
        // Still open: the user chose not to write there, and the next name gets its ending.
        if (isVisible())
            setDefaultSuffix(ending);
    }
};

// The file dialog runs before the handler boundary: it is modal, so no handler can start
// while it is open, and its own pop-ups (the type list, completions) take their input.
QString AskForFramePath(QWidget* window)
{
    const QString name = QString::fromStdString(adapter::DefaultFrameName(std::chrono::system_clock::now()));
    FrameFileDialog dialog(window, kSaveTitle, QDir(LastFolder()).filePath(name));
    dialog.setObjectName(QStringLiteral("SaveFrameDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({kPngFilter, kPgmFilter});
    dialog.setDefaultSuffix(QStringLiteral("png"));
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
        dialog.setDefaultSuffix(filter == kPgmFilter ? QStringLiteral("pgm") : QStringLiteral("png"));
    });
    const bool accepted = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    // An ESC that closed the dialog was meant for it: the next capture must not see it
    // as pressed since it last looked and stop after its first byte.
    InputGate::instance().takeEscapeState();
    return accepted ? dialog.selectedFiles().constFirst() : QString();
}

void ShowSaveError(const QString& path, const QString& reason, QWidget* window)
{
    ShowErrorBox(QStringLiteral("SaveFrameErrorBox"), kSaveTitle,
                 QStringLiteral("Das Bild konnte nicht gespeichert werden:\n%1\n\n%2")
                     .arg(QDir::toNativeSeparators(path), reason),
                 window);
}

// A FIFO nobody reads, or a reader that takes its time, holds a save. Meanwhile the
// window keeps painting, its message line says what it waits for, and ESC, closing the
// window or the system asking the program to end give the save up.
class SaveWait {
public:
    SaveWait(const QString& path, QWidget* window)
        : path_(path), bar_(window ? window->findChild<TStatusBar*>() : nullptr)
    {
    }
    ~SaveWait()
    {
        if (hinted_ && bar_)
            bar_->setPanelText(bar_->panelCount() - 1, textBefore_);
    }
    SaveWait(const SaveWait&) = delete;
    SaveWait& operator=(const SaveWait&) = delete;

    OutputWait wait()
    {
        return {[this] { return shouldStop(); }, int(2 * kEventPumpIntervalMs)};
    }
    bool stopped() const { return stopped_; }

private:
    bool shouldStop()
    {
        if (!hinted_ && bar_ && bar_->panelCount() > 0) {
            const int message = bar_->panelCount() - 1;
            textBefore_ = bar_->panelText(message);
            bar_->setPanelText(message,
                               QStringLiteral("Warte auf %1 – ESC bricht ab").arg(QDir::toNativeSeparators(path_)));
            hinted_ = true;
        }
        LetPendingEventsThrough();
        InputGate& gate = InputGate::instance();
        stopped_ = gate.takeEscapeState() != 0 || ExitRequested() || gate.holdsWindowClose();
        return stopped_;
    }

    QString path_;
    QPointer<TStatusBar> bar_;
    QString textBefore_;
    bool hinted_ = false;
    bool stopped_ = false;
};

// A text field keeps its own Ctrl+C while it has text selected: that is what the user
// marked. Otherwise Ctrl+C copies the frame.
bool TextFieldCopiesItsSelection(QObject* receiver)
{
    const auto* field = qobject_cast<QLineEdit*>(receiver);
    return field != nullptr && field->hasSelectedText();
}

// The frame as a picture of its own: the clipboard keeps it while the view takes the
// next frame.
QImage FrameAsImage(std::span<const std::uint8_t> frame)
{
    QImage image(adapter::kFrameWidth, adapter::kFrameRows, QImage::Format_Grayscale8);
    image.fill(0);
    for (int row = 0; row < adapter::kFrameRows; ++row) {
        const std::size_t start = static_cast<std::size_t>(row) * adapter::kFrameWidth;
        if (start >= frame.size())
            break;
        const std::size_t length = std::min<std::size_t>(adapter::kFrameWidth, frame.size() - start);
        std::memcpy(image.scanLine(row), frame.data() + start, length);
    }
    return image;
}

// Copies the frame of `view` as a handler of its own, which waits while another runs; a
// view gone by then copies nothing.
void CopyFrameInTurn(TPaintBox* view)
{
    RunHandler([view = QPointer<TPaintBox>(view)] {
        if (view)
            CopyFrame(*view);
    });
}

// Ctrl+S and Ctrl+C typed anywhere in the window. Key presses made during a capture
// reach this filter only after it, when the input gate hands them on.
class FrameKeys : public QObject {
public:
    FrameKeys(QWidget* window, TPaintBox* view, std::function<void()> openView)
        : QObject(window), window_(window), view_(view), openView_(std::move(openView))
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || InputGate::instance().handlerRunning() || !view_)
            return false;
        auto* widget = qobject_cast<QWidget*>(receiver);
        if (widget == nullptr || widget->window() != window_)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (openView_ && key->keyCombination() == kOpenViewKey) {
            if (!key->isAutoRepeat())
                openView_();
            return true;
        }
        if (!HasFrame(*view_))
            return false;
        if (key->matches(QKeySequence::Save)) {
            if (!key->isAutoRepeat())
                SaveFrameAs(*view_, window_);
            return true;
        }
        if (key->matches(QKeySequence::Copy) && !TextFieldCopiesItsSelection(receiver)) {
            CopyFrameInTurn(view_);
            return true;
        }
        return false;
    }

private:
    QWidget* window_;
    QPointer<TPaintBox> view_;
    std::function<void()> openView_;
};

// The keys are shown beside the menu entries as a hint only: a shortcut of its own would
// fire past the input gate, in the middle of a capture. FrameKeys handles them.
QString WithKeyHint(const QString& text, QKeySequence::StandardKey key)
{
    return text + QLatin1Char('\t') + QKeySequence(key).toString(QKeySequence::NativeText);
}

// The context menu of the frame area. The paint box lets the mouse through, so a right
// click on the picture, the caption or the panel's edge all arrive at the panel.
class FrameMenu : public QObject {
public:
    FrameMenu(QWidget* window, QWidget* area, TPaintBox* view, const MoreFrameActions& more)
        : QObject(area), menu_(area), view_(view)
    {
        menu_.setObjectName(QStringLiteral("FrameMenu"));
        save_ = menu_.addAction(WithKeyHint(QStringLiteral("Bild speichern…"), QKeySequence::Save));
        copy_ = menu_.addAction(WithKeyHint(QStringLiteral("Bild kopieren"), QKeySequence::Copy));
        if (more.openView || more.recordSeries)
            menu_.addSeparator();
        // Neither touches the port: the view only looks, and a recording waits for the
        // next series.
        if (more.openView) {
            QAction* view = menu_.addAction(QStringLiteral("Ansicht…") + QLatin1Char('\t') +
                                            QKeySequence(kOpenViewKey).toString(QKeySequence::NativeText));
            connect(view, &QAction::triggered, this, more.openView);
        }
        if (more.recordSeries) {
            record_ = menu_.addAction(QStringLiteral("Serie speichern…"));
            record_->setCheckable(bool(more.seriesToBeKept));
            connect(record_, &QAction::triggered, this, more.recordSeries);
        }
        // Opening the tracker sends nothing: its "Start" does, as a handler.
        if (more.openTracker) {
            QAction* tracker = menu_.addAction(QStringLiteral("Lichtpunkt verfolgen…"));
            connect(tracker, &QAction::triggered, this, more.openTracker);
        }
        seriesToBeKept_ = more.seriesToBeKept;
        // The menu is closed by the time an action runs; the user's click on it came
        // through the input gate, so no handler is running.
        connect(save_, &QAction::triggered, this, [this, window] {
            if (view_)
                SaveFrameAs(*view_, window);
        });
        connect(copy_, &QAction::triggered, this, [this] { CopyFrameInTurn(view_); });
        area->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::ContextMenu || InputGate::instance().handlerRunning())
            return false;
        const bool hasFrame = view_ && HasFrame(*view_);
        save_->setEnabled(hasFrame);
        copy_->setEnabled(hasFrame);
        if (record_ && seriesToBeKept_)
            record_->setChecked(seriesToBeKept_());
        menu_.popup(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    }

private:
    QMenu menu_;
    QPointer<TPaintBox> view_;
    QAction* save_ = nullptr;
    QAction* copy_ = nullptr;
    QAction* record_ = nullptr;
    std::function<bool()> seriesToBeKept_;
};

} // namespace

void InstallFrameActions(QWidget* window, QWidget* frameArea, TPaintBox* view, MoreFrameActions more)
{
    new FrameMenu(window, frameArea, view, more);
    new FrameKeys(window, view, more.openView);
}

bool HasFrame(const TPaintBox& view)
{
    return !view.frame().empty();
}

void SaveFrameAs(TPaintBox& view, QWidget* window)
{
    if (!HasFrame(view))
        return;
    const QString path = AskForFramePath(window);
    if (path.isEmpty())
        return;
    RememberFolder(path);
    // Reached during a capture (a screen reader's press on the menu entry), the save waits
    // for it and runs after this function has returned: it owns its path, and it takes
    // the frame that is there when it runs, the one the capture brought.
    RunHandler([view = QPointer<TPaintBox>(&view), window = QPointer<QWidget>(window), path] {
        if (view)
            SaveFrameTo(view->frame(), path, window);
    });
}

bool SaveFrameTo(std::span<const std::uint8_t> frame, const QString& path, QWidget* window)
{
    const std::string file = LocalBytes(path);
    const adapter::FrameFormat format = adapter::FrameFormatForName(file).value_or(adapter::FrameFormat::Png);
    std::string reason;
    SaveWait waiting(path, window);
    if (adapter::SaveFrame(frame, file, format, &reason, waiting.wait()))
        return true;
    // Given up by the user, or by the program ending: nothing to report.
    if (!waiting.stopped())
        ShowSaveError(path, QString::fromLocal8Bit(reason), window);
    return false;
}

void CopyFrame(const TPaintBox& view)
{
    if (HasFrame(view))
        QGuiApplication::clipboard()->setImage(FrameAsImage(view.frame()));
}
