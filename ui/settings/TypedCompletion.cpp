// SPDX-License-Identifier: MIT
#include "ui/settings/TypedCompletion.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>

namespace {

// Characters typed, not a key that edits or moves (Backspace, Delete, Home) nor a
// shortcut (Ctrl+A).
bool TypesText(const QKeyEvent* event)
{
    const QString text = event->text();
    if (text.isEmpty() || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return false;
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); });
}

class CompletingField : public QLineEdit {
public:
    explicit CompletingField(QComboBox* box) : QLineEdit(box), box_(box) {}

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (!TypesText(event)) {
            QLineEdit::keyPressEvent(event);
            return;
        }
        const qsizetype typedEnd = hasSelectedText() ? selectionStart() : cursorPosition();
        const std::optional<CompletedText> completed = CompleteTyped(items(), text().left(typedEnd) + event->text());
        if (!completed) {
            QLineEdit::keyPressEvent(event);
            return;
        }
        // As one edit, which Ctrl+Z takes back as a whole.
        selectAll();
        insert(completed->text);
        setSelection(completed->selectionStart, completed->selectionLength);
        event->accept();
    }

private:
    QStringList items() const
    {
        QStringList texts;
        for (int i = 0; i < box_->count(); ++i)
            texts << box_->itemText(i);
        return texts;
    }

    QComboBox* box_;
};

} // namespace

std::optional<CompletedText> CompleteTyped(const QStringList& items, const QString& typed)
{
    if (typed.isEmpty())
        return std::nullopt;
    for (const QString& item : items) {
        if (item.startsWith(typed, Qt::CaseInsensitive))
            return CompletedText{item, typed.size(), item.size() - typed.size()};
    }
    return std::nullopt;
}

void CompleteAsTyped(QComboBox* box)
{
    const QString shown = box->currentText();
    box->setLineEdit(new CompletingField(box));
    // The box gives a new field Qt's completer; it would show what is typed in the case of
    // the keys, and the box would then swap in the item that matches it in any case.
    box->setCompleter(nullptr);
    box->setEditText(shown);
}
