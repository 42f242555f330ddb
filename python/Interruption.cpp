// SPDX-License-Identifier: MIT
#include "python/Interruption.h"

#include <pybind11/pybind11.h>

namespace py = pybind11;

namespace {

// How often a wait asks Python, and so at most how long Ctrl+C waits for the line.
constexpr std::int64_t kAskEveryMs = 50;

unsigned long& MainThreadIdent()
{
    static unsigned long ident = 0;
    return ident;
}

} // namespace

void Interruption::noteMainThread()
{
    MainThreadIdent() = py::module_::import("threading").attr("main_thread")().attr("ident").cast<unsigned long>();
}

Interruption::Interruption() : mainThread_(PyThread_get_thread_ident() == MainThreadIdent())
{
    lastAsked_ = std::chrono::steady_clock::now();
    wait_.shouldStop = [this] { return shouldStop(); };
    wait_.sliceMs = kAskEveryMs;
}

bool Interruption::shouldStop()
{
    // Only the main thread runs Python's signal handlers.
    const auto now = std::chrono::steady_clock::now();
    if (!mainThread_ || now - lastAsked_ < std::chrono::milliseconds(kAskEveryMs))
        return false;
    lastAsked_ = now;
    py::gil_scoped_acquire gil;
    return PyErr_CheckSignals() != 0;
}

void Interruption::raiseIfPending()
{
    if (PyErr_Occurred())
        throw py::error_already_set();
}
