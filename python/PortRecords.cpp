// SPDX-License-Identifier: MIT
#include "python/PortRecords.h"

#include "platform/ComPorts.h"
#include "python/PathText.h"

namespace py = pybind11;

namespace {

// A text from the system, or None for one it did not give.
py::object SystemText(const std::string& bytes)
{
    // An empty text and a missing one are the same here, so Python sees None for both.
    if (bytes.empty())
        return py::none();
    return PathText(bytes);
}

py::object UsbId(const std::optional<std::uint16_t>& id)
{
    // Tests whether an id is present, not its value: an id of 0 is returned as 0 and not as None.
    return id ? py::object(py::int_(*id)) : py::object(py::none());
}

std::string BytesOfText(const char* field, const py::object& text)
{
    // The reverse of SystemText: None becomes an empty text. `field` serves only to name the
    // argument in the error.
    if (text.is_none())
        return {};
    if (!py::isinstance<py::str>(text))
        throw py::type_error(std::string(field) + ": a text or None");
    return PathOfText(text.cast<py::str>());
}

std::optional<std::uint16_t> UsbIdOf(const char* field, const py::object& id)
{
    if (id.is_none())
        return std::nullopt;
    if (!py::isinstance<py::int_>(id))
        throw py::type_error(std::string(field) + ": a USB id is an integer or None");
    // Compared as Python integers, which have no upper bound, so 65536 or 2**80 gets this
    // ValueError instead of failing in the cast below, which then always fits.
    if (py::int_(id) < py::int_(0) || py::int_(id) > py::int_(0xffff))
        throw py::value_error(std::string(field) + ": a USB id is from 0 to 0xffff");
    return id.cast<std::uint16_t>();
}

py::tuple PortRecord(const ComPortEntry& port)
{
    // A COM name with no listed port behind it gets an empty record, so its detail fields come out
    // as None and the tuple keeps its nine entries.
    const SerialPortInfo listed = port.listed.value_or(SerialPortInfo());
    const py::object device = port.device.empty() ? py::object(py::none()) : py::object(PathText(port.device));
    return py::make_tuple(port.name, device, SystemText(listed.description), UsbId(listed.vendorId),
                          UsbId(listed.productId), SystemText(listed.serialNumber), SystemText(listed.manufacturer),
                          SystemText(listed.product), SystemText(listed.location));
}

} // namespace

py::list PortRecords()
{
    py::list records;
    for (const ComPortEntry& port : ListedComPorts())
        records.append(PortRecord(port));
    return records;
}

py::str PortDetails(const py::object& description, const py::object& vid, const py::object& pid,
                    const py::object& serialNumber)
{
    // Only the four details given are filled in; the other fields keep their defaults. Each
    // conversion raises on a bad argument, so SerialPortDetails sees only checked values.
    SerialPortInfo port;
    port.description = BytesOfText("description", description);
    port.vendorId = UsbIdOf("vid", vid);
    port.productId = UsbIdOf("pid", pid);
    port.serialNumber = BytesOfText("serial_number", serialNumber);
    return PathText(SerialPortDetails(port));
}
