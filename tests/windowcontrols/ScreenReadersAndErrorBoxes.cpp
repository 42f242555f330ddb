// SPDX-License-Identifier: MIT
// What a screen reader reads, a message cut at a panel's edge, and the error boxes of a
// handler or of start-up that throws.
#include "windowcontrols/WindowsTest.h"

// Works the windows through Form1 and reads back what a user would meet: accessible names,
// tooltips, and the captions and texts of message boxes. A BoxWatcher has to be created before the
// code that throws, because the boxes are read from it afterwards. Form1 is shared by the cases,
// and the fixture's init() calls FreshWindows() before each of them.
void WindowsTest::screenReadersReadPanelsAndEdits()
{
    Form1->statusPanels->setPanelText(5, QStringLiteral("ok"));
    const auto nameOf = [](QObject* object) {
        // The query gives null for an object without an accessible interface; the empty name then
        // fails the comparison instead of crashing the test.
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
    // The short text comes second on the same panel, so a tooltip or name left over from the long
    // one is caught.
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
    // The loop ended with "ok", so the long text is set again before its width is measured.
    Form1->statusPanels->setPanelText(5, text);
    const QRect panel = Form1->statusPanels->panelGeometry(5);
    // If the panel were wide enough for the text, the checks above would prove nothing about a cut
    // message.
    QVERIFY2(Form1->statusPanels->fontMetrics().horizontalAdvance(text) > panel.width(), "the text is not cut");
}

void WindowsTest::handlerExceptionShowsBoxAndProgramGoesOn()
{
    BoxWatcher watcher;
    RunHandler([] { throw Exception(QStringLiteral("'x' is not a valid integer value")); });
    // QCOMPARE leaves the test on failure, so boxes()[0] is not read from an empty list.
    QCOMPARE(watcher.boxes().size(), 1u);
    QCOMPARE(watcher.boxes()[0].caption, QGuiApplication::applicationDisplayName());
    // The box ends the message with a full stop that the exception's text does not have.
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
    // An object that is no Exception carries no message, so its box is expected with empty text.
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
        // A plain int stands for any thrown type outside the Exception class.
        throw 42;
    });
    // Both kinds of throw must end in a normal return of 0, not escape from RunApplication.
    QCOMPARE(result, 0);
    QCOMPARE(watcher.boxes().size(), 1u);
    QCOMPARE(watcher.boxes()[0].text, boxText);
}
