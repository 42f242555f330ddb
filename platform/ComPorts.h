// SPDX-License-Identifier: MIT
#pragma once

#include "platform/SerialPorts.h"

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The program names its ports "COM1" to "COM4". Where the system names devices
// differently, this maps each name to a device: the one given on the command line, or
// else the n-th serial port the system reports (USB and ACM adapters first, then the
// others, each in natural name order). On Windows the names are the devices.
constexpr int kComPortCount = 4;

// The devices a face names for COM1..COM4 (its --com1 .. --com4), as the bytes given;
// an empty one leaves that name to the system's ports.
using ComDevices = std::array<std::string, kComPortCount>;

// The mapping a face gives SerialLink::open as a value: its named devices, the system's
// ports behind the rest. Made only from its devices, so that `open(port, {})` names the line.
struct ComMapping {
    explicit ComMapping(ComDevices devices) : named(std::move(devices)) {}
    // None named: the system's ports behind every name.
    static ComMapping System() { return ComMapping(ComDevices{}); }
    ComDevices named;
};

// n for a name "COMn" (n from 1, no leading zero); 0 for any other name.
int ComPortNumber(const std::string& portName);

// The device behind a port name such as "COM2", with `named` standing for their numbers
// and the system's ports behind the rest; empty when there is none.
std::string ComDevice(const std::string& portName, const ComDevices& named);

// The window's own store of its --com1 .. --com4, which its listings read (ComDevice,
// CurrentComPorts): names the device behind "COMn" (n = 1..4), overriding the system's
// list. Paths keep their bytes, valid UTF-8 or not. The link never reads it: a face
// gives open() its mapping as a value.
void SetComDevice(int number, const std::string& device);
// What SetComDevice named.
ComDevices NamedComDevices();

// Names the devices given for COM1..COM4 (--com1 .. --com4); empty ones change nothing.
void SetComDevices(const std::array<std::string, kComPortCount>& devices);

// The device behind a port name such as "COM2" by the store above; empty when there is none.
std::string ComDevice(const std::string& portName);

// Which device stands behind each of COM1..COM4: the named ones keep their numbers, the
// system's other ports fill the rest in order. A system port that is a named device
// under another path (a /dev/serial/by-id link, say) is left out: no device shows twice.
std::array<std::string, kComPortCount> AssignComDevices(const std::array<std::string, kComPortCount>& named,
                                                        const std::vector<std::string>& system);

// True where the system itself names its ports "COM1", "COM2" ... (Windows): there the
// names are the devices, and nothing is mapped.
bool SystemNamesPortsAsCom();

// The serial ports the system reports, in the order the mapping uses.
std::vector<std::string> SystemSerialPorts();

// A COM name and what stands behind it.
struct ComPortEntry {
    std::string name;   // "COM1"
    std::string device; // empty when there is none
    // What the system reports of that device, under whichever of its names; nothing for
    // a device it does not list (a pseudo-terminal, say).
    std::optional<SerialPortInfo> listed;
};

// COM1..COM4 mapped as AssignComDevices does, over the ports the system lists
// (ListSerialPorts), each with its record.
std::array<ComPortEntry, kComPortCount> MapComPorts(const std::array<std::string, kComPortCount>& named,
                                                    const std::vector<SerialPortInfo>& system);

// COM1..COM4 as they stand now: the devices given with SetComDevice, the system's
// ports behind the rest. Where the names are the devices, a name the system does not
// list has no device.
std::array<ComPortEntry, kComPortCount> CurrentComPorts();

// The ports a person is shown: COM1..COM4 as they stand now; where the system names its
// ports itself, every port it lists, under its own name, however many ("COM12" too).
std::vector<ComPortEntry> ListedComPorts();

// Sorts device paths the way the mapping orders them.
std::vector<std::string> OrderSerialPorts(std::vector<std::string> devices);
