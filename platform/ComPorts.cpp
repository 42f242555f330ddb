#include "platform/ComPorts.h"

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

QString ComDevice(const QString& portName)
{
#ifdef Q_OS_WIN
    return portName;
#else
    const int number = ComNumber(portName);
    if (number < 1 || number > kComPortCount)
        return {};
    const QString& explicitDevice = ExplicitDevices()[number - 1];
    if (!explicitDevice.isEmpty())
        return explicitDevice;
    // Ports named on the command line keep their number; the system's other ports fill
    // the remaining numbers in order.
    QStringList system = SystemSerialPorts();
    for (const QString& named : ExplicitDevices())
        system.removeAll(named);
    int index = 0;
    for (int n = 1; n <= kComPortCount; ++n) {
        if (!ExplicitDevices()[n - 1].isEmpty())
            continue;
        if (n == number)
            return index < system.size() ? system[index] : QString();
        ++index;
    }
    return {};
#endif
}
