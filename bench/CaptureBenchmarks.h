// SPDX-License-Identifier: MIT
#pragma once

// The program's own capture loop (ReceiveFrame) against the simulated adapter, with
// windows on screen and every byte painted. Each takes a started adapter of its own.

#include "sim/SimAdapter.h"

#include <memory>

struct PacedFrameFigures {
    int speed = 0;
    int frames = 0;
    double medianSeconds = 0.0;        // grab command to the last block painted
    double wireSeconds = 0.0;          // 15,360 bytes at speed / 10 bytes per second
    double adapterMedianSeconds = 0.0; // grab command received to last byte written
    bool complete = false;             // every frame came in full without a time-out; the view shows the last
};

// Single frames of 15,360 bytes from a paced 120-row adapter at `speed`.
PacedFrameFigures MeasurePacedFrames(std::unique_ptr<sim::SimAdapter> adapter, int speed, int frames);

struct ThroughputFigures {
    double bytesPerSecond = 0.0;
    long long bytes = 0;
    int frames = 0;
    double adapterLeadSeconds = 0.0; // grab command received to first byte written
    bool complete = false;
};

// Series frames from an unpaced 128-row adapter, for at least `seconds`.
ThroughputFigures MeasureCaptureThroughput(std::unique_ptr<sim::SimAdapter> adapter, double seconds);

struct CpuFigures {
    int frames = 0;
    double cpuSeconds = 0.0;    // of the GUI thread alone
    double systemSeconds = 0.0; // the part of it spent in the kernel
    double wallSeconds = 0.0;
    int viewPaints = 0; // paint events the frame view received
    bool complete = false;
};

// A paced series from a 128-row adapter at `speed`: the GUI thread's CPU time against
// the wall time.
CpuFigures MeasureSeriesCpu(std::unique_ptr<sim::SimAdapter> adapter, int speed, int frames);
