// SPDX-License-Identifier: MIT
#include "bench/GstSeriesBenchmark.h"

#include "bench/Stats.h"

#include <cerrno>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs a series program as a child process against a simulated adapter and works out its frame
// rate, delays and CPU use. Both public functions build a command line and hand it to Measure,
// which takes ownership of the adapter, waits for the child in Run and only then reads the
// adapter's log of received bytes and sent replies. Times thus come from the adapter's side of the
// line, while the CPU figures come from the kernel's accounting of the child.
constexpr std::size_t kFrameBytes = 128 * 120;

struct Finished {
    int exitCode = -1;
    double cpuSeconds = 0.0;
};

// Joins whole seconds and microseconds: 2 s and 500000 us give 2.5.
double Seconds(const timeval& time)
{
    return double(time.tv_sec) + double(time.tv_usec) / 1e6;
}

// Runs argv (a program found on PATH) with stdout and stderr thrown away; its exit status
// and the CPU it used.
Finished Run(const std::vector<std::string>& argv, const std::string& pluginDir)
{
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        if (!pluginDir.empty())
            setenv("GST_PLUGIN_PATH", pluginDir.c_str(), 1);
        std::vector<char*> args;
        for (const std::string& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        // execvp finds the end of the argument list by this null pointer.
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // Reached only when execvp fails. _exit skips the exit handlers and stdio buffers copied
        // from the parent, and 127 is the shell's status for a command not found.
        _exit(127);
    }
    Finished finished;
    if (pid < 0)
        return finished;
    int status = 0;
    rusage usage{};
    // A signal can interrupt the wait, so it is repeated until the child has been collected.
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    // A child ended by a signal has no exit status and gets -1, the same value as a failed fork.
    finished.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    finished.cpuSeconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    return finished;
}

GstSeriesFigures Measure(std::unique_ptr<sim::SimAdapter> adapter, const std::vector<std::string>& argv,
                         const std::string& pluginDir, int speed, int frames)
{
    GstSeriesFigures figures;
    figures.speed = speed;
    // At 115200 this is 11520 / 15360 = 0.75 frames per second.
    figures.limitFramesPerSecond = WireBytesPerSecond(speed) / kFrameBytes;
    if (!adapter) {
        figures.problem = "the simulated adapter did not start";
        return figures;
    }
    const Finished finished = Run(argv, pluginDir);
    std::vector<BenchClock::time_point> grabs;
    for (const sim::ReceivedByte& byte : adapter->received())
        if (byte.value == '*')
            grabs.push_back(byte.at);
    const std::vector<sim::SentReply> replies = adapter->sent();
    figures.frames = int(replies.size());
    // The code below pairs grab i with reply i, so the two counts must agree before either list is
    // indexed.
    if (finished.exitCode != 0 || grabs.size() != std::size_t(frames) || replies.size() != std::size_t(frames)) {
        figures.problem = argv.front() + ": exit " + std::to_string(finished.exitCode) + ", " +
                          std::to_string(grabs.size()) + " grabs, " + std::to_string(replies.size()) + " replies";
        return figures;
    }
    for (const sim::SentReply& reply : replies)
        if (reply.bytes != kFrameBytes)
            figures.problem = "a reply was not a whole frame";
    std::vector<double> leads;
    for (std::size_t i = 0; i < replies.size(); ++i)
        leads.push_back(SecondsBetween(grabs[i], replies[i].first));
    figures.adapterLeadSeconds = Median(leads);
    std::vector<double> turns;
    // Starts at the second frame and stops before the last, which has no following grab: five
    // replies give three turnarounds. With fewer than three the median is 0.
    for (std::size_t i = 1; i + 1 < replies.size(); ++i)
        turns.push_back(SecondsBetween(replies[i].last, grabs[i + 1]));
    figures.turnaroundSeconds = Median(turns);
    std::vector<double> sending;
    for (const sim::SentReply& reply : replies)
        sending.push_back(SecondsBetween(reply.first, reply.last));
    figures.adapterSendingSeconds = Median(sending);
    figures.complete = figures.problem.empty();
    // From the second grab on: the first frame alone waits for bytes past its end.
    if (frames >= 3)
        figures.framesPerSecond = (frames - 2) / SecondsBetween(grabs[1], grabs.back());
    figures.cpuSeconds = finished.cpuSeconds;
    figures.cpuSecondsPerFrame = finished.cpuSeconds / frames;
    return figures;
}

} // namespace

GstSeriesFigures MeasureGstSeries(std::unique_ptr<sim::SimAdapter> adapter, const std::string& pluginDir, int speed,
                                  int frames)
{
    // The path must be read before the adapter is moved away. With a null adapter Measure returns
    // before it runs anything.
    const std::string device = adapter ? adapter->devicePath() : std::string();
    return Measure(std::move(adapter),
                   {"gst-launch-1.0", "-q", "skarvelosrc", "port=" + device, "speed=" + std::to_string(speed),
                    "num-buffers=" + std::to_string(frames), "!", "fakesink"},
                   pluginDir, speed, frames);
}

GstSeriesFigures MeasureCliSeriesCpu(std::unique_ptr<sim::SimAdapter> adapter, const std::string& program, int speed,
                                     int frames)
{
    const std::string device = adapter ? adapter->devicePath() : std::string();
    return Measure(std::move(adapter),
                   {program, "series", "-o", "-", "--count", std::to_string(frames), "--port", device, "--speed",
                    std::to_string(speed)},
                   {}, speed, frames);
}
