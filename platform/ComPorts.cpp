// SPDX-License-Identifier: MIT
#include "platform/ComPorts.h"

#include "platform/DevicePaths.h"

#include <algorithm>
#include <array>

namespace {

// Element n - 1 holds the device for COMn. The array is created on first use and lasts as long as
// the process.
std::array<std::string, kComPortCount>& ExplicitDevices()
{
    static std::array<std::string, kComPortCount> devices;
    return devices;
}

bool IsUsbAdapter(const std::string& device)
{
    return device.find("ttyUSB") != std::string::npos || device.find("ttyACM") != std::string::npos;
}

std::vector<std::string> DevicesOf(const std::vector<SerialPortInfo>& ports)
{
    std::vector<std::string> devices;
    for (const SerialPortInfo& port : ports)
        devices.push_back(port.device);
    return devices;
}

// The record of `device` in the system's list, found under any name of the device.
std::optional<SerialPortInfo> ListedPort(const std::string& device, const std::vector<SerialPortInfo>& system)
{
    if (device.empty())
        return std::nullopt;
    // Both sides are resolved before comparing, so a link finds the record listed under the real
    // path.
    const std::string resolved = ResolvedPath(device);
    for (const SerialPortInfo& port : system)
        if (port.device == device || ResolvedPath(port.device) == resolved)
            return port;
    return std::nullopt;
}

std::string ComName(int number)
{
    return "COM" + std::to_string(number);
}

} // namespace

int ComPortNumber(const std::string& portName)
{
    // At most 12 characters leaves nine digits, and 999999999 still fits an int, so stoi cannot
    // overflow. "COM12" gives 12; "COM0", "COM01", "com1" and "COM1x" give 0.
    if (portName.size() < 4 || !portName.starts_with("COM") || portName[3] < '1' || portName[3] > '9' ||
        portName.size() > 12 || portName.find_first_not_of("0123456789", 3) != std::string::npos)
        return 0;
    return std::stoi(portName.substr(3));
}

void SetComDevice(int number, const std::string& device)
{
    // Numbers outside the range are ignored. An empty device clears the name, which then falls
    // back to the system's ports.
    if (number >= 1 && number <= kComPortCount)
        ExplicitDevices()[std::size_t(number - 1)] = device;
}

void SetComDevices(const std::array<std::string, kComPortCount>& devices)
{
    // Empty entries are skipped here, because passing them on would erase a device named earlier.
    for (int n = 1; n <= kComPortCount; ++n)
        if (!devices[std::size_t(n - 1)].empty())
            SetComDevice(n, devices[std::size_t(n - 1)]);
}

std::vector<std::string> OrderSerialPorts(std::vector<std::string> devices)
{
    // USB and ACM adapters sort ahead, and names decide within each group: ttyS0, ttyUSB10,
    // ttyUSB2 become ttyUSB2, ttyUSB10, ttyS0.
    std::stable_sort(devices.begin(), devices.end(), [](const std::string& a, const std::string& b) {
        if (IsUsbAdapter(a) != IsUsbAdapter(b))
            return IsUsbAdapter(a);
        return NaturalNameLess(a, b);
    });
    return devices;
}

std::vector<std::string> SystemSerialPorts()
{
    return OrderSerialPorts(DevicesOf(ListSerialPorts()));
}

// With COM2 named as ttyUSB0 and the system listing ttyUSB0, ttyUSB1 and ttyS0, the result is COM1
// ttyUSB1, COM2 ttyUSB0, COM3 ttyS0 and COM4 empty.
std::array<std::string, kComPortCount> AssignComDevices(const std::array<std::string, kComPortCount>& named,
                                                        const std::vector<std::string>& system)
{
    std::vector<std::string> namedDevices;
    // Named devices are kept in resolved form for comparison only; the result shows them as they
    // were given.
    for (const std::string& device : named)
        if (!device.empty())
            namedDevices.push_back(ResolvedPath(device));
    std::vector<std::string> others;
    for (const std::string& device : system)
        if (std::find(namedDevices.begin(), namedDevices.end(), ResolvedPath(device)) == namedDevices.end())
            others.push_back(device);
    std::array<std::string, kComPortCount> assigned = named;
    std::size_t next = 0;
    // Only gaps are filled. Ports left over once the names run out are dropped, and names left
    // over stay empty.
    for (std::string& device : assigned)
        if (device.empty() && next < others.size())
            device = others[next++];
    return assigned;
}

ComDevices NamedComDevices()
{
    return ExplicitDevices();
}

std::string ComDevice(const std::string& portName)
{
    return ComDevice(portName, ExplicitDevices());
}

std::string ComDevice(const std::string& portName, const ComDevices& named)
{
    // The name goes back unchecked, so numbers above kComPortCount work here too.
    if (SystemNamesPortsAsCom())
        return portName;
    const int number = ComPortNumber(portName);
    if (number < 1 || number > kComPortCount)
        return {};
    // A named device is returned without listing the ports, whether or not the system reports it.
    if (!named[std::size_t(number - 1)].empty())
        return named[std::size_t(number - 1)];
    // The system's ports are listed afresh on each such call, so the device behind an unnamed
    // number can change as adapters come and go.
    return AssignComDevices(named, SystemSerialPorts())[std::size_t(number - 1)];
}

std::array<ComPortEntry, kComPortCount> MapComPorts(const std::array<std::string, kComPortCount>& named,
                                                    const std::vector<SerialPortInfo>& system)
{
    // The devices are ordered before assignment, since assignment takes them as they come; the
    // records stay in their own order and are looked up by device.
    const std::array<std::string, kComPortCount> devices = AssignComDevices(named, OrderSerialPorts(DevicesOf(system)));
    std::array<ComPortEntry, kComPortCount> ports;
    for (std::size_t i = 0; i < ports.size(); ++i)
        ports[i] = {ComName(int(i) + 1), devices[i], ListedPort(devices[i], system)};
    return ports;
}

std::array<ComPortEntry, kComPortCount> CurrentComPorts()
{
    if (!SystemNamesPortsAsCom())
        return MapComPorts(ExplicitDevices(), ListSerialPorts());
    // The names are the devices: a name the system does not list has no device behind it.
    const std::vector<SerialPortInfo> listed = ListSerialPorts();
    std::array<ComPortEntry, kComPortCount> ports;
    for (std::size_t i = 0; i < ports.size(); ++i) {
        const std::string name = ComName(int(i) + 1);
        // Each entry starts without a device and gains one only if a listed port has exactly this
        // name.
        ports[i] = {name, std::string(), std::nullopt};
        for (const SerialPortInfo& port : listed)
            if (port.name == name)
                ports[i] = {name, name, port};
    }
    return ports;
}

std::vector<ComPortEntry> ListedComPorts()
{
    if (!SystemNamesPortsAsCom()) {
        // All four names are returned, including those with no device behind them.
        const std::array<ComPortEntry, kComPortCount> mapped = CurrentComPorts();
        return {mapped.begin(), mapped.end()};
    }
    std::vector<ComPortEntry> ports;
    // These ports keep the order of the system's list; OrderSerialPorts is not applied.
    for (const SerialPortInfo& port : ListSerialPorts())
        ports.push_back({port.name, port.device, port});
    return ports;
}
