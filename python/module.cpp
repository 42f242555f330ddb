// SPDX-License-Identifier: MIT
// skarvelo._skarvelo: the compiled part of the Python package. It wraps the link and the
// adapter's exchanges (link/) and the protocol's constants and presets (adapter/); the
// package's __init__.py gives them their Python shape.
#include "adapter/Presets.h"
#include "adapter/Protocol.h"
#include "link/LineSettings.h"
#include "adapter/IntegerText.h"
#include "link/SpotStream.h"
#include "python/CameraLink.h"
#include "python/Interruption.h"
#include "python/PortRecords.h"

#include <pybind11/pybind11.h>

#include <limits>
#include <optional>
#include <string_view>

using namespace camlink;

namespace py = pybind11;

namespace {

int RegisterByteOfText(const py::str& text)
{
    const std::string bytes = text;
    if (const std::optional<std::int32_t> value = adapter::IntegerOfText(bytes))
        return adapter::RegisterByte(*value);
    throw py::value_error(adapter::NotAnIntegerMessage(bytes));
}

// The parity a text names ("None", "Odd" or "Even", in any case, as the client's
// --parity takes it) as its code and its name, or None.
py::object ParityNamedInAnyCase(const py::str& text)
{
    Py_ssize_t size = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(text.ptr(), &size);
    if (utf8 == nullptr) { // a lone surrogate: no parity's name
        PyErr_Clear();
        return py::none();
    }
    const std::optional<LineParity> parity = ParityNamed(std::string_view(utf8, std::size_t(size)), NameCase::Any);
    if (!parity)
        return py::none();
    return py::make_tuple(int(*parity), ParityName(*parity));
}

// An integer as the line's field takes it; one that does not fit is out of range, and
// stands in as a value the check refuses in that field.
std::int32_t FieldValue(const py::int_& value, std::int32_t refused)
{
    int overflow = 0;
    const long long wide = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
    if (overflow != 0 || wide < std::numeric_limits<std::int32_t>::min() ||
        wide > std::numeric_limits<std::int32_t>::max())
        return refused;
    return static_cast<std::int32_t>(wide);
}

// The link's check of a line (CheckLine) for the package: None, or the field's key and
// the link's words with "{}" where the value goes, for Python to show it its own way.
py::object LineProblemOf(const py::int_& speed, const py::int_& dataBits, int parity)
{
    LineSettings line;
    line.speed = FieldValue(speed, 0);
    line.dataBits = FieldValue(dataBits, 0);
    line.parity = static_cast<LineParity>(parity);
    const LineProblem problem = CheckLine(line);
    if (!problem)
        return py::none();
    return py::make_tuple(LineFieldKey(problem.field), LineProblemText(problem.field, "{}"));
}

py::tuple PresetTexts()
{
    py::list presets;
    for (const adapter::Preset& preset : adapter::kPresets) {
        py::list texts;
        for (std::string_view text : preset.registers)
            texts.append(py::str(std::string(text)));
        presets.append(py::make_tuple(py::str(std::string(preset.name)), py::tuple(texts)));
    }
    return py::tuple(presets);
}

} // namespace

PYBIND11_MODULE(_skarvelo, module)
{
    module.doc() = "The compiled part of skarvelo: the serial link and the adapter's exchanges.";
    module.attr("VERSION") = SKARVELO_VERSION;
    module.attr("FRAME_WIDTH") = adapter::kFrameWidth;
    module.attr("FRAME_ROWS") = adapter::kFrameRows;
    module.attr("REGISTER_COUNT") = adapter::kRegisterCount;
    module.attr("SERIES_WINDOW_EVERY") = kSeriesWindowEvery;
    module.attr("DEFAULT_TIMEOUT_MS") = kReadTotalTimeoutMs;
    module.attr("SPOT_WINDOW_EVERY_MS") = kSpotWindowEveryMs;
    module.attr("PRESET_TEXTS") = PresetTexts();

    module.def("ports", &PortRecords,
               "COM1..COM4, a tuple each: com, device, description, vid, pid, serial_number, manufacturer, product, "
               "location; None where nothing is known.");
    module.def("port_details", &PortDetails, py::arg("description"), py::arg("vid"), py::arg("pid"),
               py::arg("serial_number"),
               "What the client prints after a device: \"FT232R USB UART (USB 0403:6001, serial A1B2C3)\"; empty when "
               "nothing is known.");
    module.def("parity_named", &ParityNamedInAnyCase, py::arg("text"),
               "The parity a text names, in any case: (code, name) as in (1, \"Odd\"), or None.");
    module.def("line_problem", &LineProblemOf, py::arg("speed"), py::arg("data_bits"), py::arg("parity"),
               "The link's check of a line: None, or (field, words) with \"{}\" where the value goes, as in "
               "(\"data_bits\", \"{} is not 5, 6, 7 or 8\").");
    module.def("register_byte_of_text", &RegisterByteOfText, py::arg("text"),
               "The byte a register text goes out as: the window's integer rules, the low eight bits. "
               "ValueError when the text is no integer.");

    Interruption::noteMainThread();
    py::class_<FrameSeries>(module, "FrameSeries",
                            "A series on a Link: the session keeps its frame on its way when another call comes.")
        .def(py::init([](CameraLink& link, bool spots) { return link.newSeries(spots); }), py::arg("link"),
             py::arg("spots") = false, py::keep_alive<1, 2>(), "spots: a frame kept has its own spot asked with it.")
        .def("end", &FrameSeries::end, "Ends the series: a frame kept is dropped, one on its way left to the line.");
    py::class_<CameraLink>(module, "Link", "A serial link to the camera adapter; skarvelo.Camera is its Python face.")
        .def(py::init<const py::str&, std::int32_t, int, int, std::int64_t>(), py::arg("port"), py::arg("speed"),
             py::arg("data_bits"), py::arg("parity"), py::arg("timeout_ms") = kReadTotalTimeoutMs,
             "Opens the port exclusively with its line (parity: 0 None, 1 Odd, 2 Even) and settles it; "
             "timeout_ms: how long each byte of a reply may take.")
        .def("grab", &CameraLink::grab, "The grab command and the whole frame.")
        .def("spot", &CameraLink::spot, py::arg("window") = true, "The spot reply: brightness, Y, X, threshold.")
        .def("spots", &CameraLink::spots, py::arg("most"), py::arg("window"),
             "A batch of spot readings: (bytes, 4 per reading, ages in seconds up to now).")
        .def("upload", &CameraLink::upload, py::arg("registers"), "The register command and eight bytes.")
        .def("request_series_frame", &CameraLink::requestSeriesFrame, py::arg("series"),
             "Asks for the series' next frame; nothing more while one is asked for.")
        .def("receive_series_frame", &CameraLink::receiveSeriesFrame, py::arg("series"),
             "The series' frame asked for, kept or on its way, and its age in seconds.")
        .def("spot_of_frame", &CameraLink::spotOfFrame, py::arg("series"),
             "The spot of the series' frame just received: brightness, Y, X, threshold.")
        .def("close", &CameraLink::close)
        .def_property_readonly("is_open", &CameraLink::isOpen)
        .def_property_readonly("device", &CameraLink::device);
}
