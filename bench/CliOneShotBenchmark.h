// SPDX-License-Identifier: MIT
#pragma once

// One command of the command-line client as a whole process, from its start to its end,
// against a paced simulated adapter on a quiet line: `grab` (one frame to a PNG file) and
// `spot`. The client's own start-up (`skarvelo-cli --help`) is timed in the same run, so
// that a grab can be set against its wire time plus that start-up.

#include "sim/SimAdapter.h"

#include <memory>
#include <string>

struct CliOneShotFigures {
    int speed = 0;
    int runs = 0;
    double startupSeconds = 0.0; // median of `--help`
    double commandSeconds = 0.0; // median of the command
    double wireSeconds = 0.0;    // the reply's bytes at the line's speed
    std::string problem;
};

// `command`: "grab" or "spot"; `output` the grab's file (ignored for spot).
CliOneShotFigures MeasureCliOneShot(std::unique_ptr<sim::SimAdapter> adapter, const std::string& program,
                                    const std::string& command, const std::string& output, int speed, int runs);
