// SPDX-License-Identifier: MIT
#include "ui/FrameActions.h"

#include "adapter/FrameImage.h"
#include "platform/ApplicationErrors.h"
#include "platform/ErrorBox.h"
#include "platform/InputGate.h"
#include "ui/FrameView.h"
#include "ui/Unit1.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QSettings>
#include <QStandardPaths>

namespace {

const QString kSaveTitle = QStringLiteral("Bild speichern");
const QString kPngFilter = QStringLiteral("PNG-Bild (*.png)");
const QString kPgmFilter = QStringLiteral("PGM-Bild (*.pgm)");
const QString kSettingsOwner = QStringLiteral("skarvelo");
const QString kFolderKey = QStringLiteral("saveFrame/folder");

QString LastFolder()
{
    const QSettings settings(kSettingsOwner, kSettingsOwner);
    const QString folder = settings.value(kFolderKey).toString();
    if (!folder.isEmpty() && QDir(folder).exists())
        return folder;
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return QDir(pictures).exists() ? pictures : QDir::homePath();
}

void RememberFolder(const QString& path)
{
    QSettings settings(kSettingsOwner, kSettingsOwner);
    settings.setValue(kFolderKey, QFileInfo(path).absolutePath());
}

QImage CurrentFrame()
{
    return Form1 ? Form1->PaintBox1->frame() : QImage();
}

// The file dialog runs before the handler boundary: it is modal, so no handler can start
// while it is open, and its own pop-ups (the type list, completions) take their input.
QString AskForFramePath()
{
    QFileDialog dialog(Form1, kSaveTitle,
                       QDir(LastFolder()).filePath(adapter::DefaultFrameName(QDateTime::currentDateTime())));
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

void ShowSaveError(const QString& path, const QString& reason)
{
    ShowErrorBox(QStringLiteral("SaveFrameErrorBox"), kSaveTitle,
                 QStringLiteral("Das Bild konnte nicht gespeichert werden:\n%1\n\n%2")
                     .arg(QDir::toNativeSeparators(path), reason),
                 Form1);
}

// A text field keeps its own Ctrl+C while it has text selected: that is what the user
// marked. Otherwise Ctrl+C copies the frame.
bool TextFieldCopiesItsSelection(QObject* receiver)
{
    const auto* field = qobject_cast<QLineEdit*>(receiver);
    return field != nullptr && field->hasSelectedText();
}

// Ctrl+S and Ctrl+C typed anywhere in the main window. Key presses made during a capture
// reach this filter only after it, when the input gate hands them on.
class FrameKeys : public QObject {
public:
    explicit FrameKeys(TForm1* form) : QObject(form), form_(form) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || InputGate::instance().handlerRunning() || !HasFrame())
            return false;
        auto* widget = qobject_cast<QWidget*>(receiver);
        if (widget == nullptr || widget->window() != form_)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Save)) {
            if (!key->isAutoRepeat())
                SaveFrameAs();
            return true;
        }
        if (key->matches(QKeySequence::Copy) && !TextFieldCopiesItsSelection(receiver)) {
            RunHandler(CopyFrame);
            return true;
        }
        return false;
    }

private:
    TForm1* form_;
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
    explicit FrameMenu(QWidget* area) : QObject(area), menu_(area)
    {
        menu_.setObjectName(QStringLiteral("FrameMenu"));
        save_ = menu_.addAction(WithKeyHint(QStringLiteral("Bild speichern…"), QKeySequence::Save));
        copy_ = menu_.addAction(WithKeyHint(QStringLiteral("Bild kopieren"), QKeySequence::Copy));
        // The menu is closed by the time an action runs; the user's click on it came
        // through the input gate, so no handler is running.
        connect(save_, &QAction::triggered, this, [] { SaveFrameAs(); });
        connect(copy_, &QAction::triggered, this, [] { RunHandler(CopyFrame); });
        area->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::ContextMenu || InputGate::instance().handlerRunning())
            return false;
        save_->setEnabled(HasFrame());
        copy_->setEnabled(HasFrame());
        menu_.popup(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    }

private:
    QMenu menu_;
    QAction* save_ = nullptr;
    QAction* copy_ = nullptr;
};

} // namespace

void InstallFrameActions(TForm1* form)
{
    new FrameMenu(form->Panel2);
    new FrameKeys(form);
}

bool HasFrame()
{
    return !CurrentFrame().isNull();
}

void SaveFrameAs()
{
    if (!HasFrame())
        return;
    const QString path = AskForFramePath();
    if (path.isEmpty())
        return;
    RememberFolder(path);
    // Reached during a capture (a screen reader's press on the menu entry), the save waits
    // for it and runs after this function has returned: it owns its path, and it takes
    // the frame that is there when it runs, the one the capture brought.
    RunHandler([path] { SaveFrameTo(CurrentFrame(), path); });
}

bool SaveFrameTo(const QImage& frame, const QString& path)
{
    const adapter::FrameFormat format = adapter::FrameFormatForName(path).value_or(adapter::FrameFormat::Png);
    QString reason;
    if (adapter::SaveFrame(frame, path, format, &reason))
        return true;
    ShowSaveError(path, reason);
    return false;
}

void CopyFrame()
{
    const QImage frame = CurrentFrame();
    if (!frame.isNull())
        QGuiApplication::clipboard()->setImage(frame);
}
