// SPDX-License-Identifier: MIT
#pragma once

// skarvelosrc ! fakesink against the paced simulated adapter, as gst-launch-1.0 runs it,
// and the client's series beside it: the element's rate against the line's limit, and the
// CPU each program spends per frame.

#include "sim/SimAdapter.h"

#include <memory>
#include <string>

struct GstSeriesFigures {
    int speed = 0;
    int frames = 0;
    double framesPerSecond = 0.0;       // grab to grab at the adapter, past the first frame
    double limitFramesPerSecond = 0.0;  // speed / 10 / 15,360
    double adapterLeadSeconds = 0.0;    // median, grab command received to first byte written
    double turnaroundSeconds = 0.0;     // median, a frame's last byte written to the next grab received
    double adapterSendingSeconds = 0.0; // median, a frame's first byte written to its last
    double cpuSeconds = 0.0;            // the whole program's user and system time, start-up included
    double cpuSecondsPerFrame = 0.0;    // cpuSeconds / frames
    bool complete = false;              // every grab answered with a whole frame, and exit 0
    std::string problem;
};

// gst-launch-1.0 -q skarvelosrc port=DEVICE speed=SPEED num-buffers=FRAMES ! fakesink,
// with the plugin from `pluginDir`.
GstSeriesFigures MeasureGstSeries(std::unique_ptr<sim::SimAdapter> adapter, const std::string& pluginDir, int speed,
                                  int frames);

// `program series -o - --count FRAMES` with its output thrown away, for the CPU beside it.
// With one frame, either gives the program's start-up CPU (open and one frame included).
GstSeriesFigures MeasureCliSeriesCpu(std::unique_ptr<sim::SimAdapter> adapter, const std::string& program, int speed,
                                     int frames);
