// SPDX-License-Identifier: MIT
#pragma once

// Readers to hold the capture loop against: the same series frames from the same kind
// of 128-row adapter, one byte per call, without painting. Each takes a started adapter
// of its own.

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

struct ReaderCpuFigures {
    int frames = 0;
    double cpuSeconds = 0.0; // of the reading thread alone
    double wallSeconds = 0.0;
    bool complete = false;
    std::string problem; // why there are no figures
};

// The same C loop on a paced adapter with the line set to `speed` (115200 or 230400):
// `frames` series frames, and the reading thread's CPU time against the wall time.
ReaderCpuFigures MeasureBareLoopCpu(std::unique_ptr<sim::SimAdapter> adapter, int speed, int frames);

// A pyserial reader in a Python child process, for at least `seconds`.
ReaderFigures MeasurePyserial(std::unique_ptr<sim::SimAdapter> adapter, const std::string& python,
                              const std::string& script, double seconds);
