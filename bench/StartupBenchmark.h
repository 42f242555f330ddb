// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

struct StartupFigures {
    std::vector<double> seconds; // launch to the window's first paint, one per launch
    std::vector<double> peakMegabytes;
    std::string problem;
};

// Launches the start-up probe `launches` times, one after the other.
StartupFigures MeasureStartup(const std::string& probe, int launches);
