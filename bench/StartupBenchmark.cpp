// SPDX-License-Identifier: MIT
#include "bench/StartupBenchmark.h"

#include "bench/Child.h"
#include "bench/Stats.h"

#include <sstream>

namespace {

// Measures how long a probe program takes to show its window and how much memory it needs at its
// peak. Each launch is timed up to the first line of output, then run to its end for the memory
// figure. The first failure ends the series.
constexpr double kKilobytesPerMegabyte = 1024.0;

double PeakMegabytesFrom(const std::string& output)
{
    // "maxrss_kb 51200" gives 50 MB; without that word the result is 0.
    std::istringstream words(output);
    std::string word;
    long kilobytes = 0;
    while (words >> word)
        if (word == "maxrss_kb" && words >> kilobytes)
            break;
    return static_cast<double>(kilobytes) / kKilobytesPerMegabyte;
}

} // namespace

StartupFigures MeasureStartup(const std::string& probe, int launches)
{
    StartupFigures figures;
    for (int i = 0; i < launches; ++i) {
        ChildProcess child;
        // Taken before the spawn, so creating the process counts towards the start-up time.
        const auto start = BenchClock::now();
        if (!SpawnWithOutputPipe({probe}, child)) {
            figures.problem = "cannot start " + probe;
            return figures;
        }
        const std::string line = ReadLine(child.outputFd);
        // Read before FinishChild, which keeps the probe's shutdown out of the figure.
        const double seconds = SecondsBetween(start, BenchClock::now());
        int exitCode = -1;
        std::string errors;
        const std::string rest = FinishChild(child, &exitCode, &errors);
        // Launches already measured stay in the vectors when a later one fails, so callers need to
        // look at the problem text too.
        if (line != "shown" || exitCode != 0) {
            figures.problem = probe + " did not show its window (exit " + std::to_string(exitCode) + "): " + errors;
            return figures;
        }
        figures.seconds.push_back(seconds);
        figures.peakMegabytes.push_back(PeakMegabytesFrom(rest));
    }
    return figures;
}
