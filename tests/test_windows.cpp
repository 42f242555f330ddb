// SPDX-License-Identifier: MIT
// The two windows right after start-up, the settings window's behaviour, the control
// switch and the handler boundary.
#include "support/BoxWatcher.h"
#include "support/Windows.h"
#include "ui/runtime/ApplicationErrors.h"
#include "ui/runtime/InputGate.h"
#include "ui/settings/TypedCompletion.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QLabel>
#include <QLineEdit>

class WindowsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { UseWindowFont(); }
    void init() { FreshWindows(); }

    void startStateOfTheMainWindow();
    void startStateOfTheSettingsWindow();
    void cameraControlsSwitchExactlyTheirTwelve();
    void speedBoxCompletesInline();
    void typedTextIsKeptAndNeverAdded();
    void typingCompletesFromTheList_data();
    void typingCompletesFromTheList();
    void typedTextGoesToThePanelsAsTyped();
    void emptyParityItemLeavesEmptyText();
    void portChoiceStaysExclusive();
    void settingsWindowIsOneWindowThatKeepsItsValues();
    void resizingMovesNoControl();
    void enterPressesFocusedMainWindowButton_data();
    void enterPressesFocusedMainWindowButton();
    void portChoicesNameTheirDevices();
    void screenReadersReadPanelsAndEdits();
    void cutMessageIsWholeInTooltipAndForScreenReaders();
    void handlerExceptionShowsBoxAndProgramGoesOn();
    void startupExceptionShowsBoxAndReturnsZero_data();
    void startupExceptionShowsBoxAndReturnsZero();
};

namespace {

QList<QWidget*> ButtonsAndEdits()
{
    QList<QWidget*> controls;
    for (QAbstractButton* button : Form1->findChildren<QAbstractButton*>())
        controls << button;
    for (QLineEdit* edit : Form1->findChildren<QLineEdit*>())
        controls << edit;
    return controls;
}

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

QStringList EnabledNames()
{
    QStringList names;
    for (QWidget* control : ButtonsAndEdits())
        if (control->isEnabled())
            names << control->objectName();
    names.sort();
    return names;
}

} // namespace

void WindowsTest::startStateOfTheMainWindow()
{
    QCOMPARE(Form1->windowTitle(), QStringLiteral("Skarvelo"));
    QCOMPARE(Form1->centralWidget()->size() + QSize(0, Form1->statusPanels->height()), QSize(474, 451));
    QStringList expected{"Button2", "Button4", "Button5", "Button6", "Button7",
                         "Button8", "Edit9",   "Edit10",  "Edit11",  "Edit12"};
    expected.sort();
    QCOMPARE(EnabledNames(), expected);
    const QStringList registers{"128", "14", "6", "0", "1", "0", "1", "7"};
    const QList<QLineEdit*> edits{Form1->registerFields[0], Form1->registerFields[1], Form1->registerFields[2], Form1->registerFields[3],
                                  Form1->registerFields[4], Form1->registerFields[5], Form1->registerFields[6], Form1->registerFields[7]};
    for (int i = 0; i < edits.size(); ++i)
        QCOMPARE(edits[i]->text(), registers[i]);
    for (QLineEdit* spot : {Form1->spotYField, Form1->spotXField, Form1->spotBrightnessField, Form1->spotThresholdField}) {
        QCOMPARE(spot->text(), QStringLiteral("0"));
        QVERIFY(spot->isReadOnly());
    }
    QCOMPARE(Form1->statusPanels->panelCount(), 6);
    QCOMPARE(Panel(0), QStringLiteral("disconnected..."));
    for (int panel = 1; panel < 6; ++panel)
        QVERIFY(Panel(panel).isEmpty());
    QCOMPARE(QApplication::focusWidget(), Form1->settingsButton);
    QVERIFY(!ComPort->isVisible());
    QVERIFY(!Form1->splashPicture->pixmap().isNull());
    QCOMPARE(Form1->splashPicture->pixmap().size(), QSize(256, 240));
}

void WindowsTest::startStateOfTheSettingsWindow()
{
    QCOMPARE(ComPort->windowTitle(), QStringLiteral("Einstellungen"));
    QVERIFY(ComPort->com1Choice->isChecked());
    QCOMPARE(ComPort->speedBox->currentText(), QStringLiteral("115200"));
    QCOMPARE(ComPort->dataBitsBox->currentText(), QStringLiteral("8"));
    QCOMPARE(ComPort->parityBox->currentText(), QStringLiteral("None"));
    QCOMPARE(ComPort->stopBitsBox->currentText(), QStringLiteral("1"));
    QCOMPARE(ComPort->parityBox->count(), 4);
    QCOMPARE(ComPort->speedBox->count(), 13);
    // Its top edge lies below the bottom of its group box.
    QVERIFY(ComPort->speedLabel->geometry().top() >= ComPort->speedGroup->height());
}

void WindowsTest::cameraControlsSwitchExactlyTheirTwelve()
{
    const QStringList before = EnabledNames();
    SetCameraControlsEnabled(true);
    QStringList switched = EnabledNames();
    for (const QString& name : before)
        switched.removeOne(name);
    QStringList twelve{"but_clear", "but_shot", "but_series", "Button1", "Edit1", "Edit2",
                       "Edit3",     "Edit4",    "Edit5",      "Edit6",   "Edit7", "Edit8"};
    twelve.sort();
    switched.sort();
    QCOMPARE(switched, twelve);
    SetCameraControlsEnabled(false);
    QCOMPARE(EnabledNames(), before);
}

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

void WindowsTest::settingsWindowIsOneWindowThatKeepsItsValues()
{
    const int windowsBefore = QApplication::topLevelWidgets().size();
    Click(Form1->settingsButton);
    QVERIFY(ComPort->isVisible());
    Click(ComPort->com3Choice);
    ComPort->speedBox->setEditText(QStringLiteral("9600"));
    Click(ComPort->okButton);
    QVERIFY(!ComPort->isVisible());
    Click(Form1->settingsButton);
    Click(Form1->settingsButton);
    QVERIFY(ComPort->isVisible());
    QCOMPARE(QApplication::topLevelWidgets().size(), windowsBefore);
    QVERIFY(ComPort->com3Choice->isChecked());
    QCOMPARE(ComPort->speedBox->currentText(), QStringLiteral("9600"));
    ComPort->close();
    QVERIFY(!ComPort->isVisible());
    QVERIFY(Form1->isVisible());

    // Enter presses "ok" only while it has the focus.
    Click(Form1->settingsButton);
    ComPort->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(ComPort));
    ComPort->dataBitsBox->setFocus();
    QTest::keyClick(ComPort->dataBitsBox, Qt::Key_Return);
    QVERIFY(ComPort->isVisible());
    ComPort->okButton->setFocus();
    QTest::keyClick(ComPort->okButton, Qt::Key_Return);
    QVERIFY(!ComPort->isVisible());
}

void WindowsTest::enterPressesFocusedMainWindowButton_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter on the keypad") << int(Qt::Key_Enter);
}

void WindowsTest::enterPressesFocusedMainWindowButton()
{
    QFETCH(int, key);
    // "einstell." has the focus at start.
    QVERIFY(Form1->settingsButton->hasFocus());
    QTest::keyClick(Form1->settingsButton, Qt::Key(key));
    QVERIFY(ComPort->isVisible());
    // Any other button of the window likewise: "Raum" fills the register fields.
    Form1->registerFields[0]->setText(QStringLiteral("9"));
    Form1->roomPresetButton->setFocus();
    QTest::keyClick(Form1->roomPresetButton, Qt::Key(key));
    QVERIFY(Form1->registerFields[0]->text() != QStringLiteral("9"));
}

void WindowsTest::resizingMovesNoControl()
{
    const QRect shot = Form1->grabButton->geometry();
    const QRect panel = Form1->spotPanel->geometry();
    Form1->resize(700, 600);
    QTest::qWait(20);
    QCOMPARE(Form1->grabButton->geometry(), shot);
    QCOMPARE(Form1->spotPanel->geometry(), panel);
    QCOMPARE(Form1->statusPanels->geometry().bottom(), Form1->height() - 1);
    const QRect message = Form1->statusPanels->panelGeometry(5);
    QCOMPARE(message.left(), 250);
    QVERIFY(message.width() > 700 - 250 - 30);
    for (int i = 0; i < 5; ++i)
        QCOMPARE(Form1->statusPanels->panelGeometry(i).right() + 1, std::vector<int>({100, 150, 180, 230, 250})[i]);
}

void WindowsTest::portChoicesNameTheirDevices()
{
    SetComDevice(3, "/dev/ttyUSB7");
    FreshWindows();
    QCOMPARE(ComPort->com3Choice->toolTip(), QStringLiteral("/dev/ttyUSB7"));
    // A device that appears later is named the next time the window shows.
    SetComDevice(3, "/dev/ttyACM1");
    Click(Form1->settingsButton);
    QCOMPARE(ComPort->com3Choice->toolTip(), QStringLiteral("/dev/ttyACM1"));
    for (QRadioButton* choice : {ComPort->com1Choice, ComPort->com2Choice, ComPort->com4Choice})
        QVERIFY(!choice->toolTip().isEmpty()); // a device, or "kein Gerät"
    SetComDevice(3, std::string());
}

void WindowsTest::screenReadersReadPanelsAndEdits()
{
    Form1->statusPanels->setPanelText(5, QStringLiteral("ok"));
    const auto nameOf = [](QObject* object) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(object);
        return accessible ? accessible->text(QAccessible::Name) : QString();
    };
    const QList<QLabel*> panels = Form1->statusPanels->findChildren<QLabel*>();
    QStringList read;
    for (QLabel* panel : panels)
        read << nameOf(panel);
    QVERIFY(read.contains(QStringLiteral("disconnected...")));
    QVERIFY(read.contains(QStringLiteral("ok")));
    const QList<QPair<QWidget*, QString>> edits{{Form1->registerFields[0], "Reg 0"},       {Form1->registerFields[7], "Reg 7"},
                                                {Form1->spotYField, "Y-Position"},  {Form1->spotXField, "X-Position"},
                                                {Form1->spotBrightnessField, "Helligkeit"}, {Form1->spotThresholdField, "Swellwert"}};
    for (const auto& [edit, name] : edits)
        QCOMPARE(nameOf(edit), name);
}

// A long message is cut at the panel's edge; the tooltip and a screen reader give all of
// it, and follow when it changes.
void WindowsTest::cutMessageIsWholeInTooltipAndForScreenReaders()
{
    const QString text = QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0 gehalten "
                                        "von Prozess 223 (python3), Prozess 4711 (skarvelo-cli)");
    for (const QString& shown : {text, QStringLiteral("ok")}) {
        Form1->statusPanels->setPanelText(5, shown);
        auto* panel = Form1->statusPanels->findChild<QLabel*>(QStringLiteral("Panel5"));
        QVERIFY(panel);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(panel);
        QVERIFY(accessible);
        QCOMPARE(panel->toolTip(), shown);
        QCOMPARE(accessible->text(QAccessible::Name), shown);
        QCOMPARE(accessible->text(QAccessible::Description), shown);
    }
    Form1->statusPanels->setPanelText(5, text);
    const QRect panel = Form1->statusPanels->panelGeometry(5);
    QVERIFY2(Form1->statusPanels->fontMetrics().horizontalAdvance(text) > panel.width(), "the text is not cut");
}

void WindowsTest::handlerExceptionShowsBoxAndProgramGoesOn()
{
    BoxWatcher watcher;
    RunHandler([] { throw Exception(QStringLiteral("'x' is not a valid integer value")); });
    QCOMPARE(watcher.boxes().size(), 1u);
    QCOMPARE(watcher.boxes()[0].caption, QGuiApplication::applicationDisplayName());
    QCOMPARE(watcher.boxes()[0].text, QStringLiteral("'x' is not a valid integer value."));
    QVERIFY(!InputGate::instance().handlerRunning());
    // The next click works as usual.
    Click(Form1->dayPresetButton);
    QCOMPARE(Form1->registerFields[1]->text(), QStringLiteral("2"));
}

void WindowsTest::startupExceptionShowsBoxAndReturnsZero_data()
{
    QTest::addColumn<bool>("classLibraryException");
    QTest::addColumn<QString>("boxText");
    QTest::newRow("exception") << true << QStringLiteral("Start failed.");
    QTest::newRow("other object") << false << QString();
}

void WindowsTest::startupExceptionShowsBoxAndReturnsZero()
{
    QFETCH(bool, classLibraryException);
    QFETCH(QString, boxText);
    BoxWatcher watcher;
    const int result = RunApplication([&] {
        if (classLibraryException)
            throw Exception(QStringLiteral("Start failed"));
        throw 42;
    });
    QCOMPARE(result, 0);
    QCOMPARE(watcher.boxes().size(), 1u);
    QCOMPARE(watcher.boxes()[0].text, boxText);
}

QTEST_MAIN(WindowsTest)
#include "test_windows.moc"
