// SPDX-License-Identifier: MIT
#pragma once

#include <pybind11/pybind11.h>

#include <string>

// Device paths are bytes to the system and need not be valid UTF-8; Python holds such
// paths as os.fsdecode does, with lone surrogates for bytes that are not. These convert
// without loss, either way.

// A path (or a message naming one) for Python, as os.fsdecode gives it.
pybind11::str PathText(const std::string& path);

// The path a Python text names; os.fsencode's bytes.
std::string PathOfText(const pybind11::str& text);
