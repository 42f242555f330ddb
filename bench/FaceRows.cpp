// SPDX-License-Identifier: MIT
#include "bench/FaceRows.h"

#include "bench/Goals.h"
#include "bench/RowKinds.h"

#include <cstdio>

#ifdef SKARVELO_GST_PLUGIN_DIR
namespace {

// CPU per frame past a program's start-up (a one-frame run's CPU), and with it.
std::string CpuPerFrameText(const GstSeriesFigures& series, const GstSeriesFigures& once)
{
    // The one-frame run pays for the start-up and one frame, so the difference is spread over the
    // remaining frames. With 0.25 s for 101 frames and 0.05 s for one, that is 0.20 / 100 = 2.00
    // ms per frame. If the one-frame run failed or the series has a single frame, this part is
    // left out, and the closing bracket below goes with it.
    std::string text;
    if (once.complete && series.frames > 1)
        text = FormatFixed((series.cpuSeconds - once.cpuSeconds) / (series.frames - 1) * 1000.0, 2) + " ms/frame (";
    return text + FormatFixed(series.cpuSecondsPerFrame * 1000.0, 2) + " with start-up" +
           (once.complete && series.frames > 1 ? ")" : "");
}

} // namespace
#endif

// Serves any client that fills CliSeriesFigures; `who` tells the rows apart. Incomplete figures
// leave early as a failed row, since their rate may still be 0 and is divided by below.
ReportRow SeriesRow(const std::string& who, const CliSeriesFigures& figures)
{
    const std::string name = "f) " + who + " " + std::to_string(figures.speed) + ": fps / line limit";
    if (!figures.complete)
        return Failed(name, figures.problem);
    ReportRow row = AtLeast(
        name,
        FormatFixed(figures.framesPerSecond, 3) + " / " + FormatFixed(figures.limitFramesPerSecond, 3) + " fps (" +
            std::to_string(figures.frames) + " frames)",
        ">= " + FormatFixed(kCliSeriesGoal, 2), figures.framesPerSecond / figures.limitFramesPerSecond, kCliSeriesGoal);
    // Four decimals, because a rate close to the line's limit differs from it only in the last
    // places.
    row.ratioDecimals = 4;
    // Rates are turned into seconds per frame so that the loss can be split up. A limit of 1.5 fps
    // is 666.7 ms per frame, and a measured 1.48 fps is 675.7 ms, so 9.0 ms are lost. An adapter
    // lead of 5 ms alone would cap the ratio at 666.7 / 671.7 = 0.9926.
    const double wire = 1.0 / figures.limitFramesPerSecond;
    const double period = 1.0 / figures.framesPerSecond;
    row.noteIfMissed = "a frame took " + Milliseconds(period) + " against " + Milliseconds(wire) +
                       " on the wire; of the " + Milliseconds(period - wire) + " more, the adapter took " +
                       Milliseconds(figures.adapterLeadSeconds) +
                       " from the grab command to its first byte, "
                       "which alone caps the rate at " +
                       FormatFixed(wire / (wire + figures.adapterLeadSeconds), 4) + " of the limit";
    return row;
}

#ifdef SKARVELO_GST_PLUGIN_DIR
// The `Once` figures are one-frame runs, used only to take the start-up out of the CPU figures.
// The row is judged by the element's frame rate alone; CPU time is shown but has no goal here.
ReportRow GstSeriesRow(const GstSeriesFigures& element, const GstSeriesFigures& client,
                       const GstSeriesFigures& elementOnce, const GstSeriesFigures& clientOnce)
{
    const std::string name = "h) skarvelosrc ! fakesink " + std::to_string(element.speed) + ": fps / line limit";
    if (!element.complete)
        return Failed(name, element.problem);
    std::string measured = FormatFixed(element.framesPerSecond, 3) + " / " +
                           FormatFixed(element.limitFramesPerSecond, 3) + " fps (" + std::to_string(element.frames) +
                           " frames); CPU " + CpuPerFrameText(element, elementOnce);
    // A failed client run puts its problem into the text and does not fail the row, as the client
    // is only there for comparison.
    measured +=
        client.complete ? ", skarvelo-cli " + CpuPerFrameText(client, clientOnce) : ", skarvelo-cli: " + client.problem;
    ReportRow row = AtLeast(name, measured, ">= " + FormatFixed(kCliSeriesGoal, 2),
                            element.framesPerSecond / element.limitFramesPerSecond, kCliSeriesGoal);
    row.ratioDecimals = 4;
    const double wire = 1.0 / element.limitFramesPerSecond;
    const double period = 1.0 / element.framesPerSecond;
    // Splits the period into the adapter's sending time, its lead before the first byte and the
    // turnaround to the next grab, so that a miss can be traced to the adapter or to the element.
    row.noteIfMissed = "a frame took " + Milliseconds(period) + " against " + Milliseconds(wire) +
                       " on the wire; the adapter took " + Milliseconds(element.adapterSendingSeconds) +
                       " from a frame's first byte to its last and " + Milliseconds(element.adapterLeadSeconds) +
                       " from the grab command to its first byte, and a frame's last byte took " +
                       Milliseconds(element.turnaroundSeconds) +
                       " to the next grab (sent when the frame is complete, before it becomes a buffer)";
    return row;
}
#endif

ReportRow GrabRow(const CliOneShotFigures& figures)
{
    const std::string name = "j) skarvelo-cli grab " + std::to_string(figures.speed) + ": whole / (wire + start-up)";
    if (!figures.problem.empty())
        return Failed(name, figures.problem);
    // The start-up counts as part of the allowance, so the ratio shows only what the grab adds.
    // With 666.7 ms on the wire and 20 ms of start-up, a run of 721 ms gives 721 / 686.7 = 1.05.
    const double base = figures.wireSeconds + figures.startupSeconds;
    ReportRow row =
        AtMost(name,
               Milliseconds(figures.commandSeconds) + " / (" + Milliseconds(figures.wireSeconds) + " + " +
                   Milliseconds(figures.startupSeconds) + ") (median of " + std::to_string(figures.runs) + ")",
               "<= " + FormatFixed(kGrabGoal, 2), figures.commandSeconds / base, kGrabGoal);
    row.ratioDecimals = 3;
    row.noteIfMissed = Milliseconds(figures.commandSeconds - base) +
                       " beyond the frame and the start-up: opening, the quiet before the command, the check "
                       "after the reply and the PNG";
    return row;
}

ReportRow SpotRow(const CliOneShotFigures& figures)
{
    const std::string name = "j) skarvelo-cli spot " + std::to_string(figures.speed) + ": whole process";
    if (!figures.problem.empty())
        return Failed(name, figures.problem);
    // The ratio is taken against the time goal itself, so the bound is 1.0. The start-up is not
    // subtracted: it is part of what is judged, which is why the note names it.
    ReportRow row = AtMost(name,
                           PreciseMilliseconds(figures.commandSeconds) + " (median of " + std::to_string(figures.runs) +
                               "; start-up " + PreciseMilliseconds(figures.startupSeconds) + ")",
                           "< " + Milliseconds(kSpotGoalSeconds), figures.commandSeconds / kSpotGoalSeconds, 1.0);
    row.noteIfMissed = "the client's start-up alone takes " + PreciseMilliseconds(figures.startupSeconds);
    return row;
}

#ifdef SKARVELO_PYTHON_IMPORT_COST
std::vector<ReportRow> ImportRows()
{
    // The interpreter, the probe script and the module directory are joined by spaces into one
    // line, which popen hands to the shell.
    const std::string command =
        std::string(SKARVELO_MODULE_PYTHON) + " " + SKARVELO_PYTHON_IMPORT_COST + " " + SKARVELO_PYTHON_MODULE_DIR;
    std::FILE* pipe = popen(command.c_str(), "r");
    double milliseconds = 0, megabytes = 0;
    int qt = 0, launches = 0;
    // The probe has to print four numbers in this order: milliseconds, megabytes, a flag for Qt
    // and the number of launches. Anything less makes the read false, as does a pipe that did not
    // open, and the result is then a single failed row in place of two.
    const bool read = pipe && std::fscanf(pipe, "%lf %lf %d %d", &milliseconds, &megabytes, &qt, &launches) == 4;
    if (pipe)
        pclose(pipe);
    if (!read)
        return {Failed("g) import skarvelo after numpy", "the probe printed no figures")};
    const std::string of =
        " (median of " + std::to_string(launches) + (qt ? "; a Qt library mapped)" : "; no Qt mapped)");
    // The figure is divided by its goal and held against 1.0: 4 ms of the allowed 5 gives 0.8. The
    // memory row works the same way with 2 MB.
    ReportRow time = AtMost("g) import skarvelo after numpy: time", FormatFixed(milliseconds, 1) + " ms" + of,
                            "<= 5 ms", milliseconds / 5.0, 1.0);
    ReportRow memory = AtMost("g) import skarvelo after numpy: memory", FormatFixed(megabytes, 2) + " MB" + of,
                              "<= 2 MB", megabytes / 2.0, 1.0);
    // Overrides the verdicts AtMost has just reached, so it must come after both rows are built. A
    // mapped Qt library fails both, however small the figures are.
    if (qt)
        time.met = memory.met = false;
    return {time, memory};
}
#endif
