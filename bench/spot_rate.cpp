// SPDX-License-Identifier: MIT
// Spot readings per second through the camera session's spot stream, divided by the
// line's limit for a one-byte command and a four-byte reply: speed / (bits per byte * 5)
// exchanges a second. Against the simulated adapter unpaced, the goal: the client's own
// cost per reading. Paced, a figure only: the simulated adapter starts each reply on a
// 1 ms tick of its own, so queued spot commands get at most about a thousand replies a
// second whatever the line, which a real adapter sending back to back does not.
#include "link/SpotStream.h"
#include "sim/SimAdapter.h"

#include <chrono>
#include <cstdio>
#include <string>

using namespace camlink;

namespace {

constexpr double kSeconds = 3.0;
constexpr double kGoal = 0.9;

struct Row {
    int speed = 0;
    std::size_t readings = 0;
    double rate = 0;
    double limit = 0;
    std::string problem;
};

Row Measure(int speed, bool paced)
{
    Row row;
    row.speed = speed;
    const LineSettings line{.speed = speed};
    row.limit = double(speed) / (BitsPerByte(line) * (1 + adapter::kSpotReplyBytes));
    sim::AdapterOptions options;
    options.paced = paced;
    options.spotCircle = sim::SpotCircle{20, 500};
    sim::SimAdapter adapter(options);
    std::string error;
    if (!adapter.start(&error)) {
        row.problem = error;
        return row;
    }
    CameraSession camera;
    if (const LinkError opened = camera.open(adapter.devicePath(), line)) {
        row.problem = opened.message;
        return row;
    }
    SpotStream stream(camera, {.duration = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::duration<double>(kSeconds))});
    SpotFigures figures;
    bool first = true;
    for (;;) {
        const SpotStep step = stream.next();
        if (!step.reading) {
            if (!step.finished)
                row.problem = step.reply.error.message;
            break;
        }
        if (first) {
            figures = SpotFigures(stream.started());
            first = false;
        }
        figures.add(*step.reading);
    }
    row.readings = figures.readings();
    row.rate = figures.rateHz();
    return row;
}

} // namespace

int main()
{
    std::printf("%-44s %-34s %-8s %s\n", "benchmark", "measured", "goal", "ratio");
    bool met = true;
    for (const bool paced : {false, true})
        for (const int speed : {115200, 1000000}) {
            const Row row = Measure(speed, paced);
            const std::string name =
                std::string("spot stream, ") + (paced ? "paced" : "unpaced") + " adapter, " + std::to_string(speed);
            if (!row.problem.empty()) {
                std::printf("%-44s no figure: %s\n", name.c_str(), row.problem.c_str());
                met = false;
                continue;
            }
            char measured[80];
            std::snprintf(measured, sizeof measured, "%.0f/s of %.0f/s (%zu readings)", row.rate, row.limit,
                          row.readings);
            const double ratio = row.rate / row.limit;
            if (paced) {
                std::printf("%-44s %-34s figure   %.2f\n", name.c_str(), measured, ratio);
                continue;
            }
            std::printf("%-44s %-34s >= %.1f   %.2f%s\n", name.c_str(), measured, kGoal, ratio,
                        ratio >= kGoal ? "" : "  MISSED");
            met = met && ratio >= kGoal;
        }
    return met ? 0 : 1;
}
