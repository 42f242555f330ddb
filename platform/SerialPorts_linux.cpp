// SPDX-License-Identifier: MIT
// The serial ports as sysfs shows them: every tty in /sys/class/tty that stands on a
// device with a driver, which real serial ports and USB adapters do and virtual
// consoles and pseudo-terminals don't.
#include "platform/SerialPorts.h"

#include <algorithm>
#include <cerrno>
#include <charconv>

#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A sysfs attribute is at most a page.
constexpr std::size_t kAttributeLimit = 4096;

std::string ReadAtMost(int fd, std::size_t limit)
{
    std::string bytes(limit, '\0');
    std::size_t got = 0;
    while (got < limit) {
        const ssize_t n = ::read(fd, bytes.data() + got, limit - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += std::size_t(n);
    }
    bytes.resize(got);
    return bytes;
}

// An attribute's value: its first line without trailing blanks. Empty when the file is
// missing or unreadable. Opened without blocking, so that nothing in the tree can hold
// the listing up.
std::string ReadAttribute(const fs::path& file)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd == -1)
        return {};
    std::string text = ReadAtMost(fd, kAttributeLimit);
    ::close(fd);
    text.erase(std::min(text.find('\n'), text.size()));
    text.erase(text.find_last_not_of(" \t\r") + 1);
    return text;
}

bool Exists(const fs::path& path)
{
    std::error_code error;
    return fs::exists(path, error);
}

// "0403" as a USB id; nothing unless the whole text is a hexadecimal number that fits.
std::optional<std::uint16_t> ParseUsbId(const std::string& text)
{
    std::uint16_t id = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, id, 16);
    if (error != std::errc() || stop != end)
        return std::nullopt;
    return id;
}

// sysfs writes a '/' in a device's name as '!' ("cu!0" for /dev/cu/0).
std::string DevicePathOf(std::string name)
{
    std::replace(name.begin(), name.end(), '!', '/');
    return "/dev/" + name;
}

struct UsbFolders {
    fs::path device;    // the one with idVendor
    fs::path interface; // the folder below it on the way to the tty, if any
};

// The USB device a tty's device sits on: the nearest folder above it, up to the sysfs
// root, that has an idVendor.
std::optional<UsbFolders> UsbDeviceAbove(const fs::path& deviceFolder, const fs::path& sysfsRoot)
{
    fs::path below;
    for (fs::path folder = deviceFolder; folder != sysfsRoot && folder.has_relative_path();
         folder = folder.parent_path()) {
        if (Exists(folder / "idVendor"))
            return UsbFolders{folder, below};
        below = folder;
    }
    return std::nullopt;
}

void AddUsbDetails(SerialPortInfo& port, const UsbFolders& usb)
{
    port.vendorId = ParseUsbId(ReadAttribute(usb.device / "idVendor"));
    port.productId = ParseUsbId(ReadAttribute(usb.device / "idProduct"));
    port.serialNumber = ReadAttribute(usb.device / "serial");
    port.manufacturer = ReadAttribute(usb.device / "manufacturer");
    port.product = ReadAttribute(usb.device / "product");
    const bool hasInterface = !usb.interface.empty();
    port.location = (hasInterface ? usb.interface : usb.device).filename().string();
    port.description = port.product;
    if (port.description.empty() && hasInterface)
        port.description = ReadAttribute(usb.interface / "interface");
}

// The port whose class entry is `ttyEntry`, or nothing for a tty that is no serial port.
std::optional<SerialPortInfo> SerialPortAt(const fs::path& ttyEntry, const fs::path& sysfsRoot)
{
    std::error_code error;
    const fs::path deviceFolder = fs::canonical(ttyEntry / "device", error);
    if (error || !Exists(deviceFolder / "driver"))
        return std::nullopt;
    // A serial8250 port that the kernel keeps in reserve has no UART behind it.
    if (ReadAttribute(ttyEntry / "type") == "0")
        return std::nullopt;
    SerialPortInfo port;
    port.name = ttyEntry.filename().string();
    port.device = DevicePathOf(port.name);
    if (const std::optional<UsbFolders> usb = UsbDeviceAbove(deviceFolder, sysfsRoot))
        AddUsbDetails(port, *usb);
    return port;
}

} // namespace

std::vector<SerialPortInfo> ListSerialPorts(const fs::path& sysfsRoot)
{
    std::error_code error;
    const fs::path root = fs::canonical(sysfsRoot, error);
    if (error)
        return {};
    std::vector<SerialPortInfo> ports;
    for (fs::directory_iterator entry(root / "class" / "tty", error); !error && entry != fs::directory_iterator();
         entry.increment(error))
        if (std::optional<SerialPortInfo> port = SerialPortAt(entry->path(), root))
            ports.push_back(std::move(*port));
    std::sort(ports.begin(), ports.end(),
              [](const SerialPortInfo& a, const SerialPortInfo& b) { return NaturalNameLess(a.name, b.name); });
    return ports;
}
