#pragma once

// Readers to hold the capture loop against: the same series frames from the same kind
// of unpaced 128-row adapter, one byte per call, without painting. Each takes a started
// adapter of its own.

#include "sim/SimAdapter.h"

#include <memory>
#include <string>

struct ReaderFigures {
    double bytesPerSecond = 0.0;
    long long bytes = 0;
    int frames = 0;
    bool complete = false;
    std::string problem; // why there are no figures
};

// A C loop of poll() and one-byte read() on the raw pty, for at least `seconds`.
ReaderFigures MeasureBareLoop(std::unique_ptr<sim::SimAdapter> adapter, double seconds);

// A pyserial reader in a Python child process, for at least `seconds`.
ReaderFigures MeasurePyserial(std::unique_ptr<sim::SimAdapter> adapter, const std::string& python,
                              const std::string& script, double seconds);
