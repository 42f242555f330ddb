// SPDX-License-Identifier: MIT
#include "platform/ComPorts.h"

#include "platform/DevicePaths.h"

#include <QRegularExpression>
#include <QSerialPortInfo>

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

// "ttyUSB2" before "ttyUSB10": runs of digits compare by their value.
bool NaturalLess(const QString& a, const QString& b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            const qsizetype startA = i, startB = j;
            while (i < a.size() && a[i].isDigit())
                ++i;
            while (j < b.size() && b[j].isDigit())
                ++j;
            const qulonglong valueA = a.mid(startA, i - startA).toULongLong();
            const qulonglong valueB = b.mid(startB, j - startB).toULongLong();
            if (valueA != valueB)
                return valueA < valueB;
        } else {
            if (a[i] != b[j])
                return a[i] < b[j];
            ++i;
            ++j;
        }
    }
    return a.size() - i < b.size() - j;
}

bool IsUsbAdapter(const QString& device)
{
    return device.contains(QLatin1String("ttyUSB")) || device.contains(QLatin1String("ttyACM"));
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
        return NaturalLess(a, b);
    });
    return devices;
}

QStringList SystemSerialPorts()
{
    QStringList devices;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        devices << info.systemLocation();
    return OrderSerialPorts(devices);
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
