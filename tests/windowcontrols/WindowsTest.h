// SPDX-License-Identifier: MIT
#pragma once

// The two windows right after start-up, the settings window's behaviour, the control
// switch and the handler boundary. The cases are spread over test_windows.cpp and the
// files of tests/windowcontrols/ by what they look at.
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
