// SPDX-License-Identifier: MIT
#include "python/PathText.h"

namespace py = pybind11;

py::str PathText(const std::string& path)
{
    PyObject* text = PyUnicode_DecodeFSDefaultAndSize(path.data(), Py_ssize_t(path.size()));
    if (!text)
        throw py::error_already_set();
    // The decoder returns a new reference; steal takes it over without adding another, which would
    // leak the text.
    return py::reinterpret_steal<py::str>(text);
}

std::string PathOfText(const py::str& text)
{
    PyObject* encoded = PyUnicode_EncodeFSDefault(text.ptr());
    if (!encoded)
        throw py::error_already_set();
    // Owns the encoded object until the return: `data` points into it, so the string must be
    // copied out while it lives. The explicit size keeps zero bytes.
    const py::bytes bytes = py::reinterpret_steal<py::bytes>(encoded);
    char* data = nullptr;
    Py_ssize_t size = 0;
    PyBytes_AsStringAndSize(bytes.ptr(), &data, &size);
    return std::string(data, std::size_t(size));
}
