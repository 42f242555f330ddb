// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The serial ports the system has, and what it knows of each. Text is bytes as the
// system gives them; a field the system does not tell is empty.

struct SerialPortInfo {
    std::string device;      // "/dev/ttyUSB0"
    std::string name;        // "ttyUSB0"
    std::string description; // for a person: a USB adapter's product ("FT232R USB UART")

    // What a USB serial adapter reports of itself; nothing for other ports.
    std::optional<std::uint16_t> vendorId;
    std::optional<std::uint16_t> productId;
    std::string serialNumber;
    std::string manufacturer;
    std::string product;
    std::string location; // the USB port path and interface, as the system names them: "1-1.4:1.0"

    bool operator==(const SerialPortInfo&) const = default;
};

// The serial ports under the system's device folder, in natural name order. Linux reads
// them from sysfs under `sysfsRoot`; elsewhere the list is empty.
std::vector<SerialPortInfo> ListSerialPorts(const std::filesystem::path& sysfsRoot = "/sys");

// What a person reads after the device: "FT232R USB UART (USB 0403:6001, serial A1B2C3)";
// empty when nothing is known. Control characters show as '?', so that a device's own
// text cannot move the terminal's cursor.
std::string SerialPortDetails(const SerialPortInfo& port);

// The text with every byte that is no part of valid UTF-8 as U+FFFD, for an interface
// that promises UTF-8 (the C library's port details).
std::string ValidUtf8(std::string_view text);

// "ttyUSB2" before "ttyUSB10": runs of digits compare by their value, all else by byte.
bool NaturalNameLess(std::string_view a, std::string_view b);
