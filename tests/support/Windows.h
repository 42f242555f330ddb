// SPDX-License-Identifier: MIT
#pragma once

#include "app/Startup.h"
#include "platform/ComPorts.h"
#include "support/Adapter.h"
#include "ui/main/MainWindow.h"
#include "ui/settings/SettingsWindow.h"

#include <QTest>

#include <memory>

// A fresh pair of windows, as the program has them right after start-up. The main
// window takes its link, and with it the port, along.
inline void FreshWindows()
{
    delete Form1;
    delete ComPort;
    CreateWindows();
    Form1->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
}

// A simulated adapter on a pseudo-terminal, standing behind "COM1".
inline std::unique_ptr<sim::SimAdapter> StartAdapter(sim::AdapterOptions options = {})
{
    auto adapter = StartSimAdapter(options);
    SetComDevice(1, adapter->devicePath());
    return adapter;
}

inline void Click(QWidget* control)
{
    QTest::mouseClick(control, Qt::LeftButton);
}

inline void SetSettingsText(QComboBox* box, const QString& text)
{
    box->setEditText(text);
}

// "verbinde" with the settings window's current values.
inline void Connect()
{
    Click(Form1->connectButton);
}

inline QString Panel(int index)
{
    return Form1->statusPanels->panelText(index);
}
