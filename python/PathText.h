// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <pybind11/pybind11.h>

// Device paths are bytes to the system (platform/DevicePaths.h) and need not be valid
// UTF-8; Python holds such paths as os.fsdecode does, with the same lone surrogates for
// bytes that are not. These convert without loss, either way.

// A path for Python, as os.fsdecode gives it.
pybind11::str PathText(const QString& path);

// The path a Python text names; os.fsencode's bytes.
QString PathOfText(const pybind11::str& text);
