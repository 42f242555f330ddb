// SPDX-License-Identifier: MIT
#include "bench/Session.h"

#include "app/Startup.h"
#include "platform/ComPorts.h"
#include "ui/main/MainWindow.h"
#include "ui/settings/SettingsWindow.h"
#include "ui/runtime/WindowLink.h"

#include <QTest>

#include <cstdio>

namespace {

// The main window takes its link, and with it the port, along.
void ReplaceWindows()
{
    // The old windows go first, so the previous session's port is released before new windows are
    // created.
    delete Form1;
    delete ComPort;
    CreateWindows();
    Form1->show();
    // A window that is not exposed only brings a message; the session carries on.
    if (!QTest::qWaitForWindowExposed(Form1))
        std::fprintf(stderr, "run_benchmarks: the main window was not exposed\n");
}

bool ConnectAt(int speed)
{
    ComPort->speedBox->setEditText(QString::number(speed));
    Form1->connectButton->click();
    // Checked straight after the click, without waiting. Both the link and the text shown to the
    // user must report the connection.
    return Form1->link().state() == WindowLink::State::Open &&
           Form1->statusPanels->panelText(0) == QLatin1String("connected...");
}

} // namespace

std::unique_ptr<sim::SimAdapter> StartAdapter(sim::AdapterOptions options)
{
    auto adapter = std::make_unique<sim::SimAdapter>(options);
    std::string error;
    if (!adapter->start(&error)) {
        std::fprintf(stderr, "run_benchmarks: simulated adapter: %s\n", error.c_str());
        return nullptr;
    }
    return adapter;
}

Session::Session(std::unique_ptr<sim::SimAdapter> adapter, int speed) : adapter_(std::move(adapter))
{
    // Done even without an adapter, so the windows are there while connected() stays false.
    ReplaceWindows();
    if (!adapter_)
        return;
    // The name must point to the adapter before ConnectAt opens the port.
    SetComDevice(1, adapter_->devicePath());
    connected_ = ConnectAt(speed);
    if (!connected_)
        std::fprintf(stderr, "run_benchmarks: could not connect to %s\n", adapter_->devicePath().c_str());
}

Session::~Session()
{
    // The link is closed while the adapter at its other end still exists.
    if (Form1)
        Form1->link().close();
    adapter_.reset();
}
