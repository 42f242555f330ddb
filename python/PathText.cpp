// SPDX-License-Identifier: MIT
#include "python/PathText.h"

#include "platform/DevicePaths.h"

namespace py = pybind11;

py::str PathText(const QString& path)
{
    const QByteArray bytes = ToLocalBytes(path);
    PyObject* text = PyUnicode_DecodeFSDefaultAndSize(bytes.constData(), bytes.size());
    if (!text)
        throw py::error_already_set();
    return py::reinterpret_steal<py::str>(text);
}

QString PathOfText(const py::str& text)
{
    PyObject* encoded = PyUnicode_EncodeFSDefault(text.ptr());
    if (!encoded)
        throw py::error_already_set();
    const py::bytes bytes = py::reinterpret_steal<py::bytes>(encoded);
    char* data = nullptr;
    Py_ssize_t size = 0;
    PyBytes_AsStringAndSize(bytes.ptr(), &data, &size);
    return FromLocalBytes(QByteArray(data, qsizetype(size)));
}
