// SPDX-License-Identifier: MIT
#include "app/DisplayCheck.h"
#include "app/Options.h"
#include "app/Startup.h"
#include "link/PortList.h"
#include "platform/ComPorts.h"
#include "ui/runtime/LocalText.h"
#include "ui/runtime/DisplayScale.h"
#include "ui/runtime/ExitSignals.h"
#ifdef SKARVELO_WITH_DEMO
#include "sim/SimAdapter.h"
#endif

#include <QApplication>

#include <cstdio>
#include <memory>

using namespace camlink;

namespace {

void Print(FILE* stream, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
}

// Device paths go out as the bytes they are.
void PrintPortMapping()
{
    std::fputs(PortMappingText().c_str(), stdout);
}

#ifdef SKARVELO_WITH_DEMO
// The demo's adapter runs on a thread of its own, on the far end of a pseudo-terminal.
std::shared_ptr<void> StartDemoAdapter()
{
    auto adapter = std::make_unique<sim::SimAdapter>();
    std::string error;
    if (!adapter->start(&error)) {
        Print(stderr,
              QStringLiteral("skarvelo: the simulated adapter did not start: %1\n").arg(QString::fromStdString(error)));
        return nullptr;
    }
    SetComDevice(1, adapter->devicePath());
    return std::shared_ptr<sim::SimAdapter>(std::move(adapter));
}
#else
std::shared_ptr<void> StartDemoAdapter()
{
    Print(stderr, QStringLiteral("skarvelo: this build has no simulated adapter.\n"));
    return nullptr;
}
#endif

// Qt has taken its own options out of the command line by now; the rest is reported.
void ReportIgnoredArguments(int argc, char* argv[])
{
    for (const QString& line : ParseOptions(ArgumentsFromLocalBytes(argc, argv)).ignored)
        Print(stderr, line + QLatin1Char('\n'));
}

} // namespace

int main(int argc, char* argv[])
{
    // Read before the application starts: --help and the like need no display.
    const Options options = ParseOptions(ArgumentsFromLocalBytes(argc, argv));
    switch (options.action) {
    case Options::Action::Error:
        Print(stderr, options.text);
        return 2;
    case Options::Action::Help:
    case Options::Action::Version:
        Print(stdout, options.text);
        return 0;
    default:
        break;
    }
    SetComDevices(options.comDevices);
    const std::shared_ptr<void> demoAdapter = options.demo ? StartDemoAdapter() : nullptr;
    if (options.demo && !demoAdapter)
        return 1;
    if (options.action == Options::Action::ListPorts) {
        PrintPortMapping();
        return 0;
    }
    if (const QString missing = MissingDisplayText(ArgumentsFromLocalBytes(argc, argv)); !missing.isEmpty()) {
        Print(stderr, missing + QLatin1Char('\n'));
        return 1;
    }

    QApplication application(argc, argv);
    ReportIgnoredArguments(argc, argv);
    Q_INIT_RESOURCE(assets);
    application.setWindowIcon(ProgramIcon());
    UseWindowFont();
    InstallExitSignals(EndAsIfClosed);
    return RunApplication(CreateWindows);
}
