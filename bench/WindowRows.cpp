// SPDX-License-Identifier: MIT
#include "bench/WindowRows.h"

#include "bench/Goals.h"
#include "bench/RowKinds.h"
#include "bench/Stats.h"

#include <algorithm>

namespace {

// Turns a rate into a time per byte, so a smaller figure means a faster loop: 100000 bytes/s gives
// 1e6 / 100000 = 10.00 us/byte. The rate must not be zero; ThroughputRows calls this only for runs
// marked complete.
std::string MicrosecondsPerByte(double bytesPerSecond)
{
    return FormatFixed(1e6 / bytesPerSecond, 2) + " us/byte";
}

// Divides both totals by the same frame count, so the two printed times keep the ratio of CPU to
// wall time. For example, 0.5 s of CPU over 10 s and 20 frames comes out as 25 ms per 500 ms
// frame. Callers rule out incomplete runs first, since a frame count of zero has no meaning here.
std::string CpuPerFrame(double cpuSeconds, double wallSeconds, int frames)
{
    return Milliseconds(cpuSeconds / frames) + " CPU per " + Milliseconds(wallSeconds / frames) + " frame";
}

} // namespace

// Holds the median time of a frame against the time its bytes need on the wire. The goal applies
// to that quotient, while the text also shows the adapter's own median, so a reader can tell the
// line's and adapter's share from the window's.
ReportRow PacedRow(const PacedFrameFigures& figures)
{
    const std::string name = "a) paced " + std::to_string(figures.speed) + ": grab to last block / wire time";
    // An incomplete run gets a failed row before any figure is used, so its medians never reach
    // the division below.
    if (!figures.complete)
        return Failed(name, "a frame came short, waited for a read time-out or is not in the view");
    ReportRow row = AtMost(name,
                           Milliseconds(figures.medianSeconds) + " / " + Milliseconds(figures.wireSeconds) +
                               " (median of " + std::to_string(figures.frames) + "; adapter alone " +
                               Milliseconds(figures.adapterMedianSeconds) + ")",
                           "<= " + FormatFixed(kPacedGoal, 3), figures.medianSeconds / figures.wireSeconds, kPacedGoal);
    // A paced frame can hardly beat the wire, so the ratio of interest lies close to 1: an overrun
    // such as 1.0004 would read as 1.00 with two decimals.
    row.ratioDecimals = 4;
    // Splits the median in two: what the adapter needs by itself, and the remainder. With a median
    // of 1.010 s and 1.004 s for the adapter alone, the note puts 6 ms down to the command, the
    // pty, the last read and the paint.
    row.noteIfMissed = "the adapter alone takes " + Milliseconds(figures.adapterMedianSeconds) +
                       " from the grab command to its last write (paced in 1 ms chunks); the other " +
                       Milliseconds(figures.medianSeconds - figures.adapterMedianSeconds) +
                       " are the command's way out, the pty's delivery and the last read and paint";
    return row;
}

// Pushes one row for each of the three readers, failed or not, and after them the ratios of our
// rate to each reference. A ratio needs both of its runs complete, so a failed reference costs
// only its own comparison.
std::vector<ReportRow> ThroughputRows(const ThroughputFigures& ours, const ReaderFigures& bare,
                                      const ReaderFigures& python)
{
    std::vector<ReportRow> rows;
    const auto measured = [](double bytesPerSecond, int frames) {
        return FormatBytesPerSecond(bytesPerSecond) + " (" + std::to_string(frames) + " frames)";
    };
    rows.push_back(
        ours.complete
            ? Figure("b) capture loop, unpaced pty, painted", measured(ours.bytesPerSecond, ours.frames))
            : Failed("b) capture loop, unpaced pty, painted", "a frame came short, timed out or is not in the view"));
    // The reader's own problem text comes first; the general wording serves only when it left
    // none.
    rows.push_back(bare.complete ? Figure("b) bare C poll()+read() loop", measured(bare.bytesPerSecond, bare.frames))
                                 : Failed("b) bare C poll()+read() loop",
                                          bare.problem.empty() ? "a frame came short" : bare.problem));
    rows.push_back(python.complete ? Figure("b) pyserial read(1) loop", measured(python.bytesPerSecond, python.frames))
                                   : Failed("b) pyserial read(1) loop",
                                            python.problem.empty() ? "a frame came short" : python.problem));
    // Without our rate neither ratio has a numerator. The three rows already pushed are still
    // returned, so the reference figures stay in the table.
    if (!ours.complete)
        return rows;
    if (bare.complete) {
        ReportRow row = AtLeast("b) capture loop / bare C loop", "", ">= " + FormatFixed(kBareLoopGoal, 2),
                                ours.bytesPerSecond / bare.bytesPerSecond, kBareLoopGoal);
        // The text shows times per byte while the ratio compares rates, so the two run in opposite
        // directions. At 200000 against 100000 bytes/s it reads 5.00 vs 10.00 us/byte, and the
        // ratio is 2.
        row.measured = MicrosecondsPerByte(ours.bytesPerSecond) + " vs " + MicrosecondsPerByte(bare.bytesPerSecond);
        row.noteIfMissed = "the bare loop pays two system calls per byte, ours one read per batch the pty holds; "
                           "what is left is the link's and the view's work per byte. Each frame also holds the "
                           "adapter's " +
                           Milliseconds(ours.adapterLeadSeconds) + " to prepare its answer";
        rows.push_back(row);
    }
    if (python.complete) {
        ReportRow row = AtLeast("b) capture loop / pyserial", "", ">= " + FormatFixed(kPyserialGoal, 2),
                                ours.bytesPerSecond / python.bytesPerSecond, kPyserialGoal);
        row.measured = MicrosecondsPerByte(ours.bytesPerSecond) + " vs " + MicrosecondsPerByte(python.bytesPerSecond);
        row.noteIfMissed = "pyserial's cost per read(1) sets its rate; ours is the link's and the view's work per "
                           "byte, and both include the adapter's " +
                           Milliseconds(ours.adapterLeadSeconds) + " per frame to prepare its answer";
        rows.push_back(row);
    }
    return rows;
}

// The ratio is CPU time over wall time, the fraction of one core the series kept busy. The bare
// loop's figures only add to the note; they change neither the ratio nor the goal.
ReportRow CpuRow(const CpuFigures& figures, const ReaderCpuFigures& bare)
{
    const std::string name = "c) GUI thread CPU, paced series " + std::to_string(kCpuSeriesSpeed);
    if (!figures.complete)
        return Failed(name, "a frame came short, waited for a read time-out or is not in the view");
    ReportRow row =
        AtMost(name, CpuPerFrame(figures.cpuSeconds, figures.wallSeconds, figures.frames),
               "<= " + FormatFixed(kCpuGoal, 3) + " of a core", figures.cpuSeconds / figures.wallSeconds, kCpuGoal);
    // Spreads the CPU time over the whole series. The conversion to double makes the product
    // floating-point, so a long series cannot overflow an int.
    const double bytes = figures.frames * double(kSeriesFrameBytes);
    // The kernel's part is a share of the CPU time, not of the wall time: 0.3 s of system time in
    // 1.2 s of CPU reads as 25 %.
    row.noteIfMissed = FormatFixed(figures.cpuSeconds / bytes * 1e6, 2) + " us of CPU per byte (" +
                       FormatFixed(100.0 * figures.systemSeconds / figures.cpuSeconds, 0) +
                       " % in the kernel); the view repainted " +
                       FormatFixed(figures.viewPaints / figures.wallSeconds, 0) +
                       " times a second (the adapter sends a chunk every 1 ms)";
    if (bare.complete)
        row.noteIfMissed += "; the bare loop alone costs " +
                            FormatFixed(100.0 * bare.cpuSeconds / bare.wallSeconds, 1) +
                            " % on this machine: one wake-up per 1 ms burst";
    return row;
}

// Its ratio is ours over it.
ReportRow BareCpuRow(const ReaderCpuFigures& bare, const CpuFigures& ours)
{
    const std::string name = "c) reference: bare C poll()+read() loop, paced " + std::to_string(kCpuSeriesSpeed);
    if (!bare.complete)
        return Failed(name, bare.problem);
    const double fraction = bare.cpuSeconds / bare.wallSeconds;
    const std::string measured =
        CpuPerFrame(bare.cpuSeconds, bare.wallSeconds, bare.frames) + " (" + FormatFixed(fraction, 3) + " of a core)";
    // The bare loop's fraction is the divisor of the ratio. If it is zero, or our own run is
    // incomplete, the row stays a plain figure without a goal.
    if (!ours.complete || fraction <= 0.0)
        return Figure(name, measured);
    // Compares two fractions of a core, so runs of different lengths can be set against each
    // other: 0.06 for the window over 0.03 for the bare loop gives 2.
    ReportRow row = AtMost(name, measured, "GUI thread <= " + FormatFixed(kCpuAgainstBareGoal, 2) + " of it",
                           (ours.cpuSeconds / ours.wallSeconds) / fraction, kCpuAgainstBareGoal);
    row.noteIfMissed = "the window reads the line about as often as the screen refreshes, and each look costs "
                       "an event-loop pass and a repaint; the bare loop's own share varies with the machine's load";
    return row;
}

// A non-empty problem replaces both rows with one failed row. Otherwise both vectors need at least
// one entry, because the first launch and the largest peak are read without a further check.
std::vector<ReportRow> StartupRows(const StartupFigures& figures)
{
    if (!figures.problem.empty())
        return {Failed("d) cold start to window shown", figures.problem)};
    const double seconds = Median(figures.seconds);
    // Memory is judged by its worst launch, time by its median, so one slow launch does not decide
    // the start-up row but one large peak does decide the memory row.
    const double peak = *std::max_element(figures.peakMegabytes.begin(), figures.peakMegabytes.end());
    const std::string launches = std::to_string(figures.seconds.size());
    // The ratio is measured over goal with a limit of 1.0, which lets a goal in seconds share the
    // table with plain ratios: 0.3 s against a goal of 0.5 s gives 0.6.
    ReportRow start = AtMost("d) cold start to window shown",
                             Milliseconds(seconds) + " (median of " + launches + ", first " +
                                 Milliseconds(figures.seconds.front()) + ")",
                             "<= " + Milliseconds(kStartupGoalSeconds), seconds / kStartupGoalSeconds, 1.0);
    start.noteIfMissed = "loading Qt and its plugins, the font database and the first paint, before any code of ours";
    ReportRow memory = AtMost("d) peak RSS at window shown", FormatFixed(peak, 1) + " MB (largest of " + launches + ")",
                              "<= " + FormatFixed(kPeakMegabytesGoal, 0) + " MB", peak / kPeakMegabytesGoal, 1.0);
    memory.noteIfMissed = "mostly Qt's shared libraries and font caches mapped in";
    return {start, memory};
}

// The adapter stamps the bytes of one read alike: bytes that came in one burst show 0.
std::vector<ReportRow> WriteRows(const WriteFigures& figures)
{
    if (!figures.complete)
        return {Failed("e) register upload: first to last byte", "a byte did not reach the adapter")};
    // Opens a bracket that each row using it closes after its own worst value. The upload count
    // also stands for the commands, as MeasureWrites sends one command per upload.
    const std::string of = " (median of " + std::to_string(figures.uploads) + ", worst ";
    ReportRow upload = AtMost(
        "e) register upload: first to last byte",
        PreciseMilliseconds(figures.medianUploadSeconds) + of + PreciseMilliseconds(figures.worstUploadSeconds) + ")",
        "< " + Milliseconds(kUploadGoalSeconds), figures.medianUploadSeconds / kUploadGoalSeconds, 1.0);
    upload.noteIfMissed = "nine one-byte writes; each returns once the driver has the byte";
    ReportRow command = AtMost(
        "e) spot command: write call to byte at adapter",
        PreciseMilliseconds(figures.medianCommandSeconds) + of + PreciseMilliseconds(figures.worstCommandSeconds) + ")",
        "< " + Milliseconds(kCommandGoalSeconds), figures.medianCommandSeconds / kCommandGoalSeconds, 1.0);
    command.noteIfMissed = "includes the adapter thread's wake-up on the pseudo-terminal";
    // Judged against the same goal as the arrival of the byte, but timed on the caller's side, so
    // it shows how long the send holds up the window.
    ReportRow returned =
        AtMost("e) spot command: write call to its return",
               PreciseMilliseconds(figures.medianCommandReturnSeconds) + " (median of " +
                   std::to_string(figures.uploads) + ")",
               "< " + Milliseconds(kCommandGoalSeconds), figures.medianCommandReturnSeconds / kCommandGoalSeconds, 1.0);
    returned.noteIfMissed = "the reads of the reply start only when the write has returned";
    return {upload, command, returned};
}
