// SPDX-License-Identifier: MIT
#pragma once

#include "ui_SettingsWindow.h"

#include <QWidget>

// The port settings window "Einstellungen": a plain holder of the choices that
// "verbinde" reads. Closing it only hides it; its values stay for the run.
class TComPort : public QWidget, public Ui::TComPort {
    Q_OBJECT
public:
    explicit TComPort(QWidget* owner = nullptr);

    void Button1Click();

protected:
    // Adapters come and go while the program runs: name the devices as they are now.
    void showEvent(QShowEvent* event) override;

private:
    void describePortChoices();
};

extern TComPort* ComPort;
