// SPDX-License-Identifier: MIT
#include "ui/runtime/ComOptions.h"

#include "ui/runtime/LocalText.h"

// Defines the four device options and reads their values back from the parsed command line; both
// arrays run in COM order, so index 0 belongs to COM1.
std::array<QCommandLineOption, kComPortCount> ComDeviceOptions()
{
    const QString device = QStringLiteral("device");
    return {
        QCommandLineOption(QStringLiteral("com1"), QStringLiteral("The device behind COM1 (e.g. /dev/ttyUSB0)."),
                           device),
        QCommandLineOption(QStringLiteral("com2"), QStringLiteral("The device behind COM2."), device),
        QCommandLineOption(QStringLiteral("com3"), QStringLiteral("The device behind COM3."), device),
        QCommandLineOption(QStringLiteral("com4"), QStringLiteral("The device behind COM4."), device),
    };
}

std::array<std::string, kComPortCount> ComDevicesGiven(const QCommandLineParser& parser,
                                                       const std::array<QCommandLineOption, kComPortCount>& options)
{
    std::array<std::string, kComPortCount> devices;
    // An option that was not given yields an empty string, and one given twice yields its last
    // value. The parser must have parsed the command line before this.
    for (std::size_t i = 0; i < devices.size(); ++i)
        devices[i] = ToLocalBytes(parser.value(options[i])).toStdString();
    return devices;
}
