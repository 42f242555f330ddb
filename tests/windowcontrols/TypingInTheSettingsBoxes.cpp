// SPDX-License-Identifier: MIT
// Typing into the settings window's boxes: inline completion from the list, the typed
// text kept as typed, and the port choice.
#include "windowcontrols/WindowsTest.h"

namespace {

// The speed box's text field, focused in the active settings window, as a user types.
QLineEdit* FocusedSpeedField()
{
    ComPort->show();
    ComPort->activateWindow();
    if (!QTest::qWaitForWindowActive(ComPort))
        return nullptr;
    QLineEdit* field = ComPort->speedBox->lineEdit();
    field->setFocus();
    return field->hasFocus() ? field : nullptr;
}

QComboBox* SettingsBox(const QString& name)
{
    return ComPort->findChild<QComboBox*>(name);
}

// Shows the settings window, gives `box` the focus with its whole text selected, as
// Tab does, and types `keys` as the keyboard gives them to the window: characters as
// they are, and {BS} Backspace, {Del} Delete, {Home}, {End}, {Left}.
bool TypeInto(QComboBox* box, const QString& keys)
{
    ComPort->show();
    ComPort->activateWindow();
    if (!QTest::qWaitForWindowActive(ComPort))
        return false;
    box->setFocus(Qt::TabFocusReason);
    box->lineEdit()->selectAll();
    static const QMap<QString, Qt::Key> named{{"BS", Qt::Key_Backspace},
                                              {"Del", Qt::Key_Delete},
                                              {"Home", Qt::Key_Home},
                                              {"End", Qt::Key_End},
                                              {"Left", Qt::Key_Left}};
    for (qsizetype i = 0; i < keys.size(); ++i) {
        if (keys[i] == QLatin1Char('{')) {
            const qsizetype close = keys.indexOf(QLatin1Char('}'), i);
            QTest::keyClick(ComPort->windowHandle(), named.value(keys.mid(i + 1, close - i - 1)));
            i = close;
        } else {
            QTest::keyClick(ComPort->windowHandle(), keys[i].toLatin1());
        }
    }
    return true;
}

} // namespace

void WindowsTest::speedBoxCompletesInline()
{
    QLineEdit* field = FocusedSpeedField();
    QVERIFY(field);
    field->selectAll();
    QTest::keyClick(field, Qt::Key_3);
    QCOMPARE(field->text(), QStringLiteral("300"));
    QCOMPARE(field->selectedText(), QStringLiteral("00"));
    QTest::keyClick(field, Qt::Key_8);
    QCOMPARE(field->text(), QStringLiteral("38400"));
}

void WindowsTest::typedTextIsKeptAndNeverAdded()
{
    QLineEdit* field = FocusedSpeedField();
    QVERIFY(field);
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("abc"));
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(ComPort->speedBox->currentText(), QStringLiteral("abc"));
    QCOMPARE(ComPort->speedBox->count(), 13);
}

namespace {

// Typed over the whole text of a box, selected: what the field then shows.
struct TypedSequence {
    const char* name;
    const char* box;
    const char* keys;
    const char* text;
    const char* selected;
};

const TypedSequence kTypedSequences[] = {
    // The first item that begins with the text, in the item's case; the rest selected.
    {"3: 300", "ComboBox1", "3", "300", "00"},
    {"38: 38400", "ComboBox1", "38", "38400", "400"},
    {"1: the first of 150, 1200, 115200", "ComboBox1", "1", "150", "50"},
    {"e: Even, not even", "ComboBox4", "e", "Even", "ven"},
    {"eV: Even", "ComboBox4", "eV", "Even", "en"},
    {"NONE: None, nothing left to select", "ComboBox4", "NONE", "None", ""},
    {"1.: 1.5", "ComboBox3", "1.", "1.5", "5"},
    {"7: an item of one character", "ComboBox2", "7", "7", ""},
    // No item begins with it: the character goes in, the text stays as typed.
    {"abc", "ComboBox1", "abc", "abc", ""},
    {"1152009: past the item", "ComboBox1", "1152009", "1152009", ""},
    {"Nonex", "ComboBox4", "{End}x", "Nonex", ""},
    {"none, edited at its start", "ComboBox4", "xnone{Home}{Del}", "none", ""},
    {"odd, then a blank: Odd and the blank", "ComboBox4", "odd ", "Odd ", ""},
    // The text before the caret counts, not what follows it.
    {"o at the start of None", "ComboBox4", "{Home}o", "Odd", "dd"},
    {"x before None: no item, inserted", "ComboBox4", "{Home}x", "xNone", ""},
    // Backspace takes the selected part, else the character before the caret; it
    // completes nothing.
    {"3, Backspace", "ComboBox1", "3{BS}", "3", ""},
    {"n, Backspace: the typed letter in the item's case", "ComboBox4", "n{BS}", "N", ""},
    {"3, Backspace twice", "ComboBox1", "3{BS}{BS}", "", ""},
    {"3, Backspace twice, 1", "ComboBox1", "3{BS}{BS}1", "150", "50"},
    {"Backspace at the end", "ComboBox1", "{End}{BS}", "11520", ""},
    {"Backspace, then typed again", "ComboBox4", "{End}{BS}e", "None", ""},
};

} // namespace

void WindowsTest::typingCompletesFromTheList_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("selected");
    for (const TypedSequence& sequence : kTypedSequences)
        QTest::newRow(sequence.name) << QString(sequence.box) << QString(sequence.keys) << QString(sequence.text)
                                     << QString(sequence.selected);
}

void WindowsTest::typingCompletesFromTheList()
{
    QFETCH(QString, box);
    QFETCH(QString, keys);
    QFETCH(QString, text);
    QFETCH(QString, selected);
    QComboBox* combo = SettingsBox(box);
    QVERIFY(combo);
    QVERIFY(TypeInto(combo, keys));
    QCOMPARE(combo->lineEdit()->text(), text);
    QCOMPARE(combo->lineEdit()->selectedText(), selected);
    if (!selected.isEmpty())
        QCOMPARE(combo->lineEdit()->selectionStart() + selected.size(), text.size());
    QVERIFY(!combo->view()->isVisible()); // the list does not open by itself

    // Leaving the field keeps the text as it is.
    ComPort->okButton->setFocus(Qt::TabFocusReason);
    QCOMPARE(combo->currentText(), text);
    QCOMPARE(combo->count(), box == "ComboBox1" ? 13 : box == "ComboBox4" ? 4 : box == "ComboBox3" ? 3 : 2);
}

// What connect shows of parity and stop bits is the text as typed, character for character.
void WindowsTest::typedTextGoesToThePanelsAsTyped()
{
    const auto adapter = StartAdapter({.paced = false});
    QVERIFY(TypeInto(ComPort->parityBox, "xnone{Home}{Del}"));
    QVERIFY(TypeInto(ComPort->stopBitsBox, "1.50"));
    Click(ComPort->okButton);
    BoxWatcher boxes;
    Connect();
    QCOMPARE(Panel(0), QStringLiteral("connected..."));
    QCOMPARE(Panel(3), QStringLiteral("none"));
    QCOMPARE(Panel(4), QStringLiteral("1.50"));
    QCOMPARE(ComPort->parityBox->currentText(), QStringLiteral("none"));
    QVERIFY(boxes.boxes().empty());
    Click(Form1->disconnectButton);

    // Typed from the start, the same letters complete to the item, in its case: each one
    // went into a completion. The empty item is found by no typing.
    QVERIFY(CompleteTyped({"None", "Odd", "Even", ""}, "nONe") == (CompletedText{"None", 4, 0}));
    QVERIFY(!CompleteTyped({"None", "Odd", "Even", ""}, " "));
    QVERIFY(CompleteTyped({"150", "300"}, "30") == (CompletedText{"300", 2, 1}));
}

void WindowsTest::emptyParityItemLeavesEmptyText()
{
    ComPort->parityBox->setCurrentIndex(3);
    QCOMPARE(ComPort->parityBox->currentText(), QString());
}

void WindowsTest::portChoiceStaysExclusive()
{
    ComPort->show();
    QVERIFY(QTest::qWaitForWindowExposed(ComPort));
    const QList<QRadioButton*> choices{ComPort->com1Choice, ComPort->com2Choice, ComPort->com3Choice,
                                       ComPort->com4Choice};
    for (QRadioButton* pick :
         {ComPort->com3Choice, ComPort->com3Choice, ComPort->com4Choice, ComPort->com1Choice}) {
        Click(pick);
        for (QRadioButton* choice : choices)
            QCOMPARE(choice->isChecked(), choice == pick);
    }
}
