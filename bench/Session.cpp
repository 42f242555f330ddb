#include "bench/Session.h"

#include "app/Startup.h"
#include "link/SerialLink.h"
#include "platform/ComPorts.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

#include <QTest>

#include <cstdio>

namespace {

void CloseLink()
{
    if (PortHandle.device())
        CloseHandle(PortHandle);
    PortHandle = SerialHandle();
}

void ReplaceWindows()
{
    CloseLink();
    delete Form1;
    delete ComPort;
    CreateWindows();
    Form1->show();
    if (!QTest::qWaitForWindowExposed(Form1))
        std::fprintf(stderr, "run_benchmarks: the main window was not exposed\n");
}

std::unique_ptr<sim::SimAdapter> StartAdapter(sim::AdapterOptions options)
{
    auto adapter = std::make_unique<sim::SimAdapter>(options);
    std::string error;
    if (!adapter->start(&error)) {
        std::fprintf(stderr, "run_benchmarks: simulated adapter: %s\n", error.c_str());
        return nullptr;
    }
    SetComDevice(1, QString::fromStdString(adapter->devicePath()));
    return adapter;
}

bool ConnectAt(int speed)
{
    ComPort->ComboBox1->setEditText(QString::number(speed));
    Form1->Button2->click();
    return PortHandle.device() != nullptr && Form1->StatusBar2->panelText(0) == QLatin1String("connected...");
}

} // namespace

Session::Session(sim::AdapterOptions options, int speed)
{
    ReplaceWindows();
    adapter_ = StartAdapter(options);
    if (!adapter_)
        return;
    connected_ = ConnectAt(speed);
    if (!connected_)
        std::fprintf(stderr, "run_benchmarks: could not connect to %s\n", adapter_->devicePath().c_str());
}

Session::~Session()
{
    CloseLink();
    adapter_.reset();
}
