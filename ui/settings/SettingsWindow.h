// SPDX-License-Identifier: MIT
#pragma once

#include "ui_SettingsWindow.h"

#include <QWidget>

// The port settings window "Einstellungen": a plain holder of the choices that
// "verbinde" reads. Closing it only hides it; its values stay for the run.
class TComPort : public QWidget {
    Q_OBJECT
public:
    explicit TComPort(QWidget* owner = nullptr);

    void Button1Click(); // okButton

protected:
    // Adapters come and go while the program runs: name the devices as they are now.
    void showEvent(QShowEvent* event) override;

private:
    void nameControls();
    void describePortChoices();

    // The controls as SettingsWindow.ui builds them, under the layout's names. Those names
    // stay the controls' object names, by which the tests find them.
    Ui::TComPort layout_;

public:
    // The controls by role; the comment names each in SettingsWindow.ui, with its text.
    // The other group boxes are the layout's alone.
    QPushButton* okButton = nullptr;    // Button1 "ok"
    QRadioButton* com1Choice = nullptr; // RadioButton1 "COM1"
    QRadioButton* com2Choice = nullptr; // RadioButton2 "COM2"
    QRadioButton* com3Choice = nullptr; // RadioButton3 "COM3"
    QRadioButton* com4Choice = nullptr; // RadioButton4 "COM4"
    QGroupBox* speedGroup = nullptr;    // GroupBox1 "Speed"
    QLabel* speedLabel = nullptr;       // Label1 "Portgeschwindigkeit", below the group's edge
    QComboBox* speedBox = nullptr;      // ComboBox1
    QComboBox* dataBitsBox = nullptr;   // ComboBox2
    QComboBox* parityBox = nullptr;     // ComboBox4
    QComboBox* stopBitsBox = nullptr;   // ComboBox3
};

extern TComPort* ComPort;
