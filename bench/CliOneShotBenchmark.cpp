// SPDX-License-Identifier: MIT
#include "bench/CliOneShotBenchmark.h"

#include "bench/Child.h"
#include "bench/Stats.h"

#include <vector>

namespace {

// Times one client command as a whole process, next to the bare start-up of the same program.
// MeasureCliOneShot builds the command line for the adapter's device and alternates `--help` with
// the command through TimedRun. The medians of both go into the figures. The first problem ends
// the loop, and the medians then cover only the pairs finished before it.
constexpr double kFrameBytes = 128 * 120;
constexpr double kSpotBytes = 4;

// Runs `argv` to its end; the whole process's seconds, or a negative number when it failed.
double TimedRun(const std::vector<std::string>& argv, std::string& problem)
{
    const BenchClock::time_point start = BenchClock::now();
    ChildProcess child;
    if (!SpawnWithOutputPipe(argv, child)) {
        problem = argv.front() + " did not start";
        return -1.0;
    }
    int exitCode = -1;
    std::string errors;
    // Returns only once the process has been waited for, so the time taken next includes its exit.
    FinishChild(child, &exitCode, &errors);
    const double seconds = SecondsBetween(start, BenchClock::now());
    if (exitCode != 0) {
        // argv[1] names the failing step, the command or `--help`, so argv needs at least two
        // elements.
        problem = argv[1] + ": exit " + std::to_string(exitCode) + ": " + errors;
        return -1.0;
    }
    return seconds;
}

} // namespace

CliOneShotFigures MeasureCliOneShot(std::unique_ptr<sim::SimAdapter> adapter, const std::string& program,
                                    const std::string& command, const std::string& output, int speed, int runs)
{
    CliOneShotFigures figures;
    figures.speed = speed;
    // At speed 230400, or 23,040 bytes per second, a frame of 15,360 bytes takes 0.667 s and a
    // spot reply of 4 bytes about 0.17 ms.
    figures.wireSeconds = (command == "grab" ? kFrameBytes : kSpotBytes) / WireBytesPerSecond(speed);
    if (!adapter) {
        figures.problem = "the simulated adapter did not start";
        return figures;
    }
    std::vector<std::string> argv{program, command, "--port", adapter->devicePath(), "--speed", std::to_string(speed)};
    if (command == "grab")
        argv.insert(argv.end(), {"-o", output});
    std::vector<double> startups, commands;
    // Start-up and command by turns, so that a busy moment of the machine falls on both.
    for (int run = 0; run < runs && figures.problem.empty(); ++run) {
        const double startup = TimedRun({program, "--help"}, figures.problem);
        const double whole = TimedRun(argv, figures.problem);
        // A pair counts only when both runs succeeded, which keeps the two medians over the same
        // rounds.
        if (startup < 0 || whole < 0)
            break;
        startups.push_back(startup);
        commands.push_back(whole);
    }
    figures.runs = static_cast<int>(commands.size());
    figures.startupSeconds = Median(startups);
    figures.commandSeconds = Median(commands);
    return figures;
}
