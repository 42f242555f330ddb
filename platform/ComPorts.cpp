// SPDX-License-Identifier: MIT
#include "platform/ComPorts.h"

#include "platform/DevicePaths.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>

namespace {

std::array<QString, kComPortCount>& ExplicitDevices()
{
    static std::array<QString, kComPortCount> devices;
    return devices;
}

int ComNumber(const QString& portName)
{
    static const QRegularExpression pattern(QStringLiteral("^COM([1-9][0-9]*)$"));
    const QRegularExpressionMatch match = pattern.match(portName);
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

bool IsUsbAdapter(const QString& device)
{
    return device.contains(QLatin1String("ttyUSB")) || device.contains(QLatin1String("ttyACM"));
}

QStringList DevicesOf(const std::vector<SerialPortInfo>& ports)
{
    QStringList devices;
    for (const SerialPortInfo& port : ports)
        devices << FromLocalBytes(QByteArray::fromStdString(port.device));
    return devices;
}

// The record of `device` in the system's list, found under any name of the device.
std::optional<SerialPortInfo> ListedPort(const QString& device, const std::vector<SerialPortInfo>& system)
{
    if (device.isEmpty())
        return std::nullopt;
    const QByteArray given = ToLocalBytes(device);
    const QByteArray resolved = ResolvedPath(given);
    for (const SerialPortInfo& port : system) {
        const QByteArray listed = QByteArray::fromStdString(port.device);
        if (listed == given || ResolvedPath(listed) == resolved)
            return port;
    }
    return std::nullopt;
}

QString ComName(int number)
{
    return QStringLiteral("COM%1").arg(number);
}

} // namespace

void SetComDevice(int number, const QString& device)
{
    if (number >= 1 && number <= kComPortCount)
        ExplicitDevices()[number - 1] = device;
}

void SetComDevices(const std::array<QString, kComPortCount>& devices)
{
    for (int n = 1; n <= kComPortCount; ++n)
        if (!devices[std::size_t(n - 1)].isEmpty())
            SetComDevice(n, devices[std::size_t(n - 1)]);
}

QStringList OrderSerialPorts(QStringList devices)
{
    std::stable_sort(devices.begin(), devices.end(), [](const QString& a, const QString& b) {
        if (IsUsbAdapter(a) != IsUsbAdapter(b))
            return IsUsbAdapter(a);
        return NaturalNameLess(ToLocalBytes(a).toStdString(), ToLocalBytes(b).toStdString());
    });
    return devices;
}

QStringList SystemSerialPorts()
{
    return OrderSerialPorts(DevicesOf(ListSerialPorts()));
}

std::array<QString, kComPortCount> AssignComDevices(const std::array<QString, kComPortCount>& named,
                                                    const QStringList& system)
{
    QList<QByteArray> namedDevices;
    for (const QString& device : named)
        if (!device.isEmpty())
            namedDevices << ResolvedPath(ToLocalBytes(device));
    QStringList others;
    for (const QString& device : system)
        if (!namedDevices.contains(ResolvedPath(ToLocalBytes(device))))
            others << device;
    std::array<QString, kComPortCount> assigned = named;
    qsizetype next = 0;
    for (QString& device : assigned)
        if (device.isEmpty() && next < others.size())
            device = others[next++];
    return assigned;
}

QString ComDevice(const QString& portName)
{
    if (SystemNamesPortsAsCom())
        return portName;
    const int number = ComNumber(portName);
    if (number < 1 || number > kComPortCount)
        return {};
    const std::array<QString, kComPortCount>& named = ExplicitDevices();
    if (!named[number - 1].isEmpty())
        return named[number - 1];
    return AssignComDevices(named, SystemSerialPorts())[number - 1];
}

std::array<ComPortEntry, kComPortCount> MapComPorts(const std::array<QString, kComPortCount>& named,
                                                    const std::vector<SerialPortInfo>& system)
{
    const std::array<QString, kComPortCount> devices = AssignComDevices(named, OrderSerialPorts(DevicesOf(system)));
    std::array<ComPortEntry, kComPortCount> ports;
    for (std::size_t i = 0; i < ports.size(); ++i)
        ports[i] = {ComName(int(i) + 1), devices[i], ListedPort(devices[i], system)};
    return ports;
}

std::array<ComPortEntry, kComPortCount> CurrentComPorts()
{
    if (!SystemNamesPortsAsCom())
        return MapComPorts(ExplicitDevices(), ListSerialPorts());
    std::array<ComPortEntry, kComPortCount> ports;
    for (std::size_t i = 0; i < ports.size(); ++i)
        ports[i] = {ComName(int(i) + 1), ComName(int(i) + 1), std::nullopt};
    return ports;
}
