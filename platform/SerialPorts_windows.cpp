// SPDX-License-Identifier: MIT
#include "platform/SerialPorts.h"

#include "platform/WindowsText.h"

#include <windows.h>

// The GUID of the Ports class, defined here rather than taken from a library.
#include <initguid.h>

#include <devguid.h>
#include <setupapi.h>

#include <algorithm>
#include <charconv>
#include <string_view>

// The system's serial ports: every name under HKLM\HARDWARE\DEVICEMAP\SERIALCOMM (what
// each driver registers, USB adapters included), and for those that Plug and Play
// knows (the Ports class), its description and USB ids from SetupAPI.
namespace {

// Counted in wchar_t, not bytes; the calls below differ in which of the two they expect.
constexpr std::size_t kTextLength = 512;

// The port name is the data of each registry value, not the value's own name; entries that are no
// plain string are left out.
std::vector<std::string> RegisteredPortNames()
{
    std::vector<std::string> names;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return names;
    for (DWORD index = 0;; ++index) {
        wchar_t value[kTextLength];
        wchar_t data[kTextLength];
        // Both lengths are in and out parameters that the call overwrites, so they are set afresh
        // for each entry. The first counts characters and the second bytes, with one wchar_t held
        // back for the terminator.
        DWORD valueLength = kTextLength;
        DWORD dataBytes = sizeof data - sizeof(wchar_t);
        DWORD type = 0;
        const LONG result =
            RegEnumValueW(key, index, value, &valueLength, nullptr, &type, reinterpret_cast<BYTE*>(data), &dataBytes);
        if (result == ERROR_NO_MORE_ITEMS)
            break;
        if (result != ERROR_SUCCESS || type != REG_SZ)
            continue;
        // Registry strings may be stored without their terminating zero, so one is added. The
        // index stays in the array: at most 1022 bytes are read, which with two-byte characters
        // makes 511, the last element.
        data[dataBytes / sizeof(wchar_t)] = L'\0';
        names.push_back(Utf8Of(data));
    }
    RegCloseKey(key);
    return names;
}

std::string DeviceProperty(HDEVINFO devices, SP_DEVINFO_DATA& device, DWORD property)
{
    // Zeroed, and offered to the call one wchar_t short, so the text ends in a zero whatever the
    // driver stored.
    wchar_t text[kTextLength] = {};
    if (!SetupDiGetDeviceRegistryPropertyW(devices, &device, property, nullptr, reinterpret_cast<BYTE*>(text),
                                           sizeof text - sizeof(wchar_t), nullptr))
        return {};
    return Utf8Of(text);
}

// Reads the name from the device's hardware key. It is what ties a Plug and Play device to an
// entry of RegisteredPortNames; empty when the key or a string value is not there.
std::string PortNameOf(HDEVINFO devices, SP_DEVINFO_DATA& device)
{
    HKEY key = SetupDiOpenDevRegKey(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    // This call reports failure as INVALID_HANDLE_VALUE, not as a null key.
    if (key == INVALID_HANDLE_VALUE)
        return {};
    wchar_t name[kTextLength] = {};
    DWORD bytes = sizeof name - sizeof(wchar_t);
    DWORD type = 0;
    const LONG result = RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(name), &bytes);
    RegCloseKey(key);
    return result == ERROR_SUCCESS && type == REG_SZ ? Utf8Of(name) : std::string();
}

// Takes exactly four hexadecimal digits behind the marker: "VID_0403" gives 0x0403, while "VID_04"
// or "VID_04G3" gives nothing. The length test keeps `start + 4` within the text.
std::optional<std::uint16_t> HexAfter(std::string_view text, std::string_view marker)
{
    const std::size_t at = text.find(marker);
    if (at == std::string_view::npos || text.size() < at + marker.size() + 4)
        return std::nullopt;
    std::uint16_t value = 0;
    const char* start = text.data() + at + marker.size();
    const auto [end, error] = std::from_chars(start, start + 4, value, 16);
    return error == std::errc() && end == start + 4 ? std::optional(value) : std::nullopt;
}

// "USB\VID_0403&PID_6001\A1B2C3": the ids, and the serial number when the instance id is one
// (a composite device's interface has a generated one, with '&' in it).
void ReadUsbIds(const std::string& instance, SerialPortInfo& port)
{
    if (!instance.starts_with("USB\\") && !instance.starts_with("FTDIBUS\\"))
        return;
    // Each marker is searched for on its own, so the separator between the two ids does not
    // matter.
    port.vendorId = HexAfter(instance, "VID_");
    port.productId = HexAfter(instance, "PID_");
    const std::size_t last = instance.rfind('\\');
    const std::string serial = last == std::string::npos ? std::string() : instance.substr(last + 1);
    if (serial.find('&') == std::string::npos)
        port.serialNumber = serial;
}

// Empty on failure, which ReadUsbIds passes over because it has neither prefix.
std::string InstanceIdOf(HDEVINFO devices, SP_DEVINFO_DATA& device)
{
    wchar_t id[kTextLength] = {};
    return SetupDiGetDeviceInstanceIdW(devices, &device, id, kTextLength, nullptr) ? Utf8Of(id) : std::string();
}

// Fills in ports already in the list, matched by name, and never adds one. A port without a
// matching device keeps just its name and device.
void AddPlugAndPlayDetails(std::vector<SerialPortInfo>& ports)
{
    HDEVINFO devices = SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (devices == INVALID_HANDLE_VALUE)
        return;
    SP_DEVINFO_DATA device{};
    // SetupAPI checks this size, and the enumeration fails if it is not set beforehand.
    device.cbSize = sizeof device;
    for (DWORD index = 0; SetupDiEnumDeviceInfo(devices, index, &device); ++index) {
        const std::string name = PortNameOf(devices, device);
        auto port = std::find_if(ports.begin(), ports.end(), [&](const auto& p) { return p.name == name; });
        if (name.empty() || port == ports.end())
            continue;
        port->description = DeviceProperty(devices, device, SPDRP_DEVICEDESC);
        port->manufacturer = DeviceProperty(devices, device, SPDRP_MFG);
        port->location = DeviceProperty(devices, device, SPDRP_LOCATION_INFORMATION);
        ReadUsbIds(InstanceIdOf(devices, device), *port);
        // A vendor id marks the port as USB; for others `product` stays empty, as SerialPortInfo
        // promises.
        if (port->vendorId)
            port->product = port->description;
    }
    SetupDiDestroyDeviceInfoList(devices);
}

} // namespace

// The folder argument has no use here. The registry decides which ports exist, so its names must
// be in the list before the details are looked up.
std::vector<SerialPortInfo> ListSerialPorts(const std::filesystem::path&)
{
    std::vector<SerialPortInfo> ports;
    for (const std::string& name : RegisteredPortNames()) {
        SerialPortInfo port;
        port.device = name;
        port.name = name;
        ports.push_back(port);
    }
    AddPlugAndPlayDetails(ports);
    // Natural order puts COM2 before COM10, which a plain text comparison would not.
    std::sort(ports.begin(), ports.end(), [](const auto& a, const auto& b) { return NaturalNameLess(a.name, b.name); });
    return ports;
}
