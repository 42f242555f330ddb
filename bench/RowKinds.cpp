// SPDX-License-Identifier: MIT
#include "bench/RowKinds.h"

// Builds the table's rows so that value, goal and verdict agree, and formats seconds as
// milliseconds.
std::string Milliseconds(double seconds)
{
    return FormatFixed(seconds * 1000.0, 1) + " ms";
}

ReportRow AtMost(std::string benchmark, std::string measured, std::string goal, double ratio, double limit)
{
    // The limit itself still meets the goal, and the unrounded ratio is compared.
    return {std::move(benchmark), std::move(measured), std::move(goal), ratio, ratio <= limit, {}};
}

ReportRow AtLeast(std::string benchmark, std::string measured, std::string goal, double ratio, double limit)
{
    return {std::move(benchmark), std::move(measured), std::move(goal), ratio, ratio >= limit, {}};
}

ReportRow Figure(std::string benchmark, std::string measured)
{
    // With no verdict set, the table shows "-" as the result.
    return {std::move(benchmark), std::move(measured), {}, {}, {}, {}};
}

ReportRow Failed(std::string benchmark, std::string why)
{
    // A failed measurement counts as a missed goal, so its reason is printed below the table.
    return {std::move(benchmark), "no figure", {}, {}, false, std::move(why)};
}

std::string PreciseMilliseconds(double seconds)
{
    return FormatFixed(seconds * 1000.0, 3) + " ms";
}
