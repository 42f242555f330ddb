// SPDX-License-Identifier: MIT
#pragma once

#include <pybind11/pybind11.h>

// skarvelo.ports() from the program's COM mapping: a tuple per COM name, with the fields
// of skarvelo.Port in their order (com, device, description, vid, pid, serial_number,
// manufacturer, product, location); None where nothing is known. Texts from the system
// come as os.fsdecode gives its bytes.
pybind11::list PortRecords();

// What the client prints after a device for these details of it ("FT232R USB UART (USB
// 0403:6001, serial A1B2C3)"); empty when nothing is known.
pybind11::str PortDetails(const pybind11::object& description, const pybind11::object& vid, const pybind11::object& pid,
                          const pybind11::object& serialNumber);
