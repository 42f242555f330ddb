// SPDX-License-Identifier: MIT
// The serial port list, read from a small sysfs tree of real files and relative links
// laid out the way the kernel shows it.

#include "platform/SerialPorts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <ostream>
#include <stdexcept>
#include <tuple>
#include <utility>

namespace fs = std::filesystem;

void PrintTo(const SerialPortInfo& port, std::ostream* out)
{
    const auto id = [](const std::optional<std::uint16_t>& value) {
        return value ? std::to_string(*value) : std::string("-");
    };
    *out << "{" << port.device << ", " << port.name << ", '" << port.description << "', " << id(port.vendorId) << ":"
         << id(port.productId) << ", '" << port.serialNumber << "', '" << port.manufacturer << "', '" << port.product
         << "', '" << port.location << "'}";
}

namespace {

// A sysfs tree in a temporary folder, removed at the end.
class FakeSysfs {
public:
    FakeSysfs()
    {
        std::string pattern = (fs::temp_directory_path() / "skarvelo-sysfs-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("no temporary folder");
        root_ = pattern;
        fs::create_directories(root_ / "class" / "tty");
    }
    ~FakeSysfs()
    {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    FakeSysfs(const FakeSysfs&) = delete;
    FakeSysfs& operator=(const FakeSysfs&) = delete;

    const fs::path& root() const { return root_; }

    // An attribute file under the root, with its folders.
    void attribute(const fs::path& file, const std::string& text) const
    {
        fs::create_directories((root_ / file).parent_path());
        std::ofstream(root_ / file) << text;
    }

    // A symbolic link at `at` to `target`, relative, as sysfs has them.
    void link(const fs::path& at, const fs::path& target) const
    {
        fs::create_directories((root_ / at).parent_path());
        fs::create_directories(root_ / target);
        fs::create_symlink(fs::relative(root_ / target, (root_ / at).parent_path()), root_ / at);
    }

    // A driver bound to the device folder `device`.
    void driver(const fs::path& device, const std::string& bus, const std::string& name) const
    {
        link(device / "driver", fs::path("bus") / bus / "drivers" / name);
    }

    // The tty `name` in its class folder, standing on `device` (none: a virtual tty).
    void tty(const std::string& name, const fs::path& device) const
    {
        const fs::path folder = device.empty() ? fs::path("devices/virtual/tty") / name : device / "tty" / name;
        attribute(folder / "dev", "4:1\n");
        if (!device.empty())
            link(folder / "device", device);
        link(fs::path("class/tty") / name, folder);
    }

    // A USB device at `folder` with the given attributes ("" leaves one out).
    void usbDevice(const fs::path& folder, const std::string& vendor, const std::string& product,
                   const std::vector<std::pair<std::string, std::string>>& texts = {}) const
    {
        fs::create_directories(root_ / folder);
        if (!vendor.empty())
            attribute(folder / "idVendor", vendor + "\n");
        if (!product.empty())
            attribute(folder / "idProduct", product + "\n");
        for (const auto& [name, text] : texts)
            attribute(folder / name, text);
    }

private:
    fs::path root_;
};

const fs::path kUsbBus = "devices/pci0000:00/0000:00:14.0/usb1";

// A root hub with an FTDI-like adapter (a usb-serial tty below its interface) and an ACM
// device (the tty right on its interface); legacy ports, one with a UART, one held in
// reserve; a port whose driver went away; a virtual console.
void LayTypicalMachine(const FakeSysfs& sysfs)
{
    sysfs.usbDevice(kUsbBus, "1d6b", "0002", {{"product", "xHCI Host Controller\n"}});

    const fs::path ftdi = kUsbBus / "1-2";
    sysfs.usbDevice(ftdi, "0403", "6001",
                    {{"serial", "A1B2C3\n"}, {"manufacturer", "FTDI\n"}, {"product", "FT232R USB UART\n"}});
    sysfs.driver(ftdi / "1-2:1.0", "usb", "ftdi_sio");
    sysfs.driver(ftdi / "1-2:1.0/ttyUSB0", "usb-serial", "ftdi_sio");
    sysfs.tty("ttyUSB0", ftdi / "1-2:1.0/ttyUSB0");

    const fs::path acm = kUsbBus / "1-3";
    sysfs.usbDevice(acm, "2e8a", "000a", {{"manufacturer", "Raspberry Pi\n"}});
    sysfs.attribute(acm / "1-3:1.0/interface", "Board CDC\n");
    sysfs.driver(acm / "1-3:1.0", "usb", "cdc_acm");
    sysfs.tty("ttyACM0", acm / "1-3:1.0");

    for (const auto& [name, address, type] : {std::tuple{"ttyS4", "00:05", "4"}, {"ttyS10", "00:06", "4\n"}}) {
        const fs::path uart = fs::path("devices/pnp0") / address;
        sysfs.driver(uart, "pnp", "serial");
        sysfs.tty(name, uart);
        sysfs.attribute(uart / "tty" / name / "type", type);
    }
    const fs::path reserve = "devices/platform/serial8250";
    sysfs.driver(reserve, "platform", "serial8250");
    sysfs.tty("ttyS1", reserve);
    sysfs.attribute(reserve / "tty/ttyS1/type", "0\n");

    sysfs.tty("ttyS3", "devices/platform/unbound.0");
    sysfs.tty("tty1", {});
}

SerialPortInfo Port(const std::string& name)
{
    SerialPortInfo port;
    port.name = name;
    port.device = "/dev/" + name;
    return port;
}

TEST(SerialPortList, ListsDevicesWithDriversInNaturalNameOrder)
{
    FakeSysfs sysfs;
    LayTypicalMachine(sysfs);

    SerialPortInfo acm = Port("ttyACM0");
    acm.description = "Board CDC";
    acm.vendorId = 0x2e8a;
    acm.productId = 0x000a;
    acm.manufacturer = "Raspberry Pi";
    acm.location = "1-3:1.0";
    SerialPortInfo ftdi = Port("ttyUSB0");
    ftdi.description = "FT232R USB UART";
    ftdi.vendorId = 0x0403;
    ftdi.productId = 0x6001;
    ftdi.serialNumber = "A1B2C3";
    ftdi.manufacturer = "FTDI";
    ftdi.product = "FT232R USB UART";
    ftdi.location = "1-2:1.0";
    const std::vector<SerialPortInfo> expected{acm, Port("ttyS4"), Port("ttyS10"), ftdi};

    EXPECT_EQ(ListSerialPorts(sysfs.root()), expected);
}

TEST(SerialPortList, WhatTheSystemDoesNotTellStaysEmpty)
{
    FakeSysfs sysfs;
    // An adapter with a garbled product id and no texts at all.
    const fs::path adapter = kUsbBus / "1-4";
    sysfs.usbDevice(adapter, "1a86", "75z3");
    sysfs.driver(adapter / "1-4:1.0/ttyUSB1", "usb-serial", "ch341");
    sysfs.tty("ttyUSB1", adapter / "1-4:1.0/ttyUSB1");
    // An attribute that is a folder, as a broken tree might have.
    sysfs.attribute(adapter / "serial/x", "");

    SerialPortInfo expected = Port("ttyUSB1");
    expected.vendorId = 0x1a86;
    expected.location = "1-4:1.0";
    EXPECT_EQ(ListSerialPorts(sysfs.root()), std::vector<SerialPortInfo>{expected});
}

TEST(SerialPortList, NoTreeListsNothing)
{
    FakeSysfs sysfs;
    EXPECT_TRUE(ListSerialPorts(sysfs.root()).empty());
    EXPECT_TRUE(ListSerialPorts(sysfs.root() / "no-such-folder").empty());
    fs::remove(sysfs.root() / "class" / "tty");
    EXPECT_TRUE(ListSerialPorts(sysfs.root()).empty());
}

TEST(SerialPortList, SlashInADeviceNameComesBack)
{
    FakeSysfs sysfs;
    sysfs.driver("devices/platform/cu.0", "platform", "cu");
    sysfs.tty("cu!0", "devices/platform/cu.0");

    const std::vector<SerialPortInfo> ports = ListSerialPorts(sysfs.root());
    ASSERT_EQ(ports.size(), 1u);
    EXPECT_EQ(ports[0].name, "cu!0");
    EXPECT_EQ(ports[0].device, "/dev/cu/0");
}

struct DetailsCase {
    const char* what;
    std::string description;
    std::optional<std::uint16_t> vendorId, productId;
    std::string serialNumber;
    std::string details;
};

TEST(SerialPortDetails, SayWhatIsKnown)
{
    const DetailsCase cases[] = {
        {"a USB adapter with everything", "FT232R USB UART", 0x0403, 0x6001, "A1B2C3",
         "FT232R USB UART (USB 0403:6001, serial A1B2C3)"},
        {"no serial number", "Board CDC", 0x2e8a, 0x000a, "", "Board CDC (USB 2e8a:000a)"},
        {"ids alone", "", 0x1a86, 0x7523, "", "(USB 1a86:7523)"},
        {"half the ids are no ids", "", 0x1a86, std::nullopt, "X", ""},
        {"a legacy port", "", std::nullopt, std::nullopt, "", ""},
        {"control characters", "Cam\x1b[2J\tera", 0x0403, 0x6001, "A\nB", "Cam?[2J?era (USB 0403:6001, serial A?B)"},
    };
    for (const DetailsCase& example : cases) {
        SerialPortInfo port = Port("ttyUSB0");
        port.description = example.description;
        port.vendorId = example.vendorId;
        port.productId = example.productId;
        port.serialNumber = example.serialNumber;
        EXPECT_EQ(SerialPortDetails(port), example.details) << example.what;
    }
}

// A device may name itself at length and in any bytes: the port is listed with all of it,
// and what a person reads of it can be made valid UTF-8.
TEST(SerialPortDetails, ALongProductInBytesNoUtf8HasIsListedWhole)
{
    const FakeSysfs sysfs;
    const std::string product = std::string(3998, 'p') + "\xff\xfe";
    const fs::path adapter = kUsbBus / "1-4";
    sysfs.usbDevice(adapter, "0403", "6001", {{"product", product + "\n"}});
    sysfs.driver(adapter / "1-4:1.0", "usb", "ftdi_sio");
    sysfs.driver(adapter / "1-4:1.0/ttyUSB3", "usb-serial", "ftdi_sio");
    sysfs.tty("ttyUSB3", adapter / "1-4:1.0/ttyUSB3");
    const std::vector<SerialPortInfo> ports = ListSerialPorts(sysfs.root());
    ASSERT_EQ(ports.size(), 1u);
    EXPECT_EQ(ports[0].product, product);
    EXPECT_EQ(ValidUtf8(SerialPortDetails(ports[0])), std::string(3998, 'p') + "\uFFFD\uFFFD (USB 0403:6001)");
}

TEST(ValidUtf8, ReplacesEachByteThatIsNoPartOfUtf8)
{
    const std::tuple<const char*, std::string, std::string> cases[] = {
        {"UTF-8 stays", "Kamera \u2013 \u00e4\U0001F4F7", "Kamera \u2013 \u00e4\U0001F4F7"},
        {"a byte no UTF-8 has", "Cam\xff", "Cam\uFFFD"},
        {"a Latin-1 letter", "K\xe4mera", "K\uFFFDmera"},
        {"a sequence cut short", "Cam\xe2\x82", "Cam\uFFFD\uFFFD"},
        {"an overlong NUL", "\xc0\x80", "\uFFFD\uFFFD"},
        {"a surrogate", "\xed\xa0\x80", "\uFFFD\uFFFD\uFFFD"},
        {"past U+10FFFF", "\xf4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},
    };
    for (const auto& [what, text, valid] : cases)
        EXPECT_EQ(ValidUtf8(text), valid) << what;
}

TEST(NaturalNameOrder, DigitsCompareByValue)
{
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"ttyUSB2", "ttyUSB10", true},
        {"ttyUSB10", "ttyUSB2", false},
        {"ttyS1", "ttyUSB0", true},
        {"ttyACM9", "ttyACM9", false},
        {"ttyS01", "ttyS1", false},
        {"ttyS1", "ttyS1a", true},
        {"tty99999999999999999999", "tty100000000000000000000", true},
        {"tty100000000000000000000", "tty99999999999999999999", false},
    };
    for (const auto& [a, b, less] : cases)
        EXPECT_EQ(NaturalNameLess(a, b), less) << a << " < " << b;
}

} // namespace
