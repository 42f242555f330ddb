// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QComboBox;

// Typing into a combo box of the settings window completes from its list: after each
// typed character the box looks for the first item, in list order and ignoring case, that
// begins with the text typed so far (the text before the selection, or before the caret,
// plus the new character). If there is one, the field shows that whole item, in the
// item's own case, with the part not typed selected, so that the next character replaces
// it; if there is none, the character goes in as usual and the text stays as typed.
// Backspace and every other key act as in any text field; the list never opens by itself.

// What the field shows after a completion.
struct CompletedText {
    QString text;
    qsizetype selectionStart = 0; // the part not typed is selected, to the end
    qsizetype selectionLength = 0;

    bool operator==(const CompletedText&) const = default;
};

// The rule itself: `typed` is the text before the selection (or the caret) with the new
// characters. nullopt where no item begins with it.
std::optional<CompletedText> CompleteTyped(const QStringList& items, const QString& typed);

// Gives `box` (editable) a text field that completes by that rule, in place of Qt's
// completer. The field keeps whatever text was typed; leaving it changes nothing.
void CompleteAsTyped(QComboBox* box);
