// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <vector>

// One line of the benchmark table. `ratio` is what the goal is checked against: either a
// relation between two measurements or the measurement over its goal. Lines without a
// ratio are figures the ratios are built from.
struct ReportRow {
    std::string benchmark;
    std::string measured;
    std::string goal;
    std::optional<double> ratio;
    std::optional<bool> met;
    std::string noteIfMissed;
    int ratioDecimals = 3;
};

// Prints the rows as an aligned table, then the notes of the goals missed.
void PrintReport(const std::vector<ReportRow>& rows);

// Small helpers for the measured column.
std::string FormatFixed(double value, int decimals);
std::string FormatBytesPerSecond(double bytesPerSecond);
