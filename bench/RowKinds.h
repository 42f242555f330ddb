// SPDX-License-Identifier: MIT
#pragma once

#include "bench/Report.h"

#include <string>

// The kinds of row in the table: a figure held against a goal from above or below, a
// figure alone, or none with the reason.
ReportRow AtMost(std::string benchmark, std::string measured, std::string goal, double ratio, double limit);
ReportRow AtLeast(std::string benchmark, std::string measured, std::string goal, double ratio, double limit);
ReportRow Figure(std::string benchmark, std::string measured);
ReportRow Failed(std::string benchmark, std::string why);

std::string Milliseconds(double seconds);        // one decimal
std::string PreciseMilliseconds(double seconds); // three decimals
