// SPDX-License-Identifier: MIT
#pragma once

// A series against the paced simulated adapter, from the command-line client and from the
// Python module: how close each comes to the line's limit of speed / 10 / 15,360 frames
// per second. Both write each frame to stdout as it comes, and are timed alike by when
// its last byte arrives there.

#include "sim/SimAdapter.h"

#include <memory>
#include <string>

struct CliSeriesFigures {
    int speed = 0;
    int frames = 0;
    double framesPerSecond = 0.0;      // from the end of the first frame to the end of the last
    double limitFramesPerSecond = 0.0; // speed / 10 / 15,360
    double adapterLeadSeconds = 0.0;   // median, grab command received to first byte written
    bool complete = false;             // every frame came whole, in order, and the client ended with 0
    std::string problem;
};

// Runs `program series -o - --count frames` at `speed` on a started 120-row adapter.
CliSeriesFigures MeasureCliSeries(std::unique_ptr<sim::SimAdapter> adapter, const std::string& program, int speed,
                                  int frames);

// Runs `python script moduleDir device speed frames` (bench/python_series.py) the same way.
CliSeriesFigures MeasurePythonSeries(std::unique_ptr<sim::SimAdapter> adapter, const std::string& python,
                                     const std::string& script, const std::string& moduleDir, int speed, int frames);
