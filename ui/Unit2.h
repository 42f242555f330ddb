#pragma once

#include "ui_Unit2.h"

#include <QWidget>

// The port settings window "Einstellungen": a plain holder of the choices that
// "verbinde" reads. Closing it only hides it; its values stay for the run.
class TComPort : public QWidget, public Ui::TComPort {
    Q_OBJECT
public:
    explicit TComPort(QWidget* owner = nullptr);

    void Button1Click();

private:
    void describePortChoices();
};

extern TComPort* ComPort;
