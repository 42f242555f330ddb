// SPDX-License-Identifier: MIT
// Runs every benchmark once, side by side, and prints one table of figures against their
// goals. Figures only: nothing here passes or fails a build.
#include "app/Startup.h"
#include "bench/CaptureBenchmarks.h"
#include "bench/CliOneShotBenchmark.h"
#include "bench/CliSeriesBenchmark.h"
#include "bench/WebSeriesBenchmark.h"
#include "bench/GstSeriesBenchmark.h"
#include "bench/ReferenceReaders.h"
#include "bench/Report.h"
#include "bench/Session.h"
#include "bench/StartupBenchmark.h"
#include "bench/Stats.h"
#include "bench/WriteBenchmarks.h"

#include <QApplication>

#include <array>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace {

constexpr int kPacedFrames = 7;
constexpr int kCpuSeriesFrames = 5;
constexpr int kCpuSeriesSpeed = 115200;
// The bare loop's share of a core is steady from frame to frame; a frame fewer than the
// capture loop's series keeps the run short.
constexpr int kBareCpuFrames = 4;
constexpr double kThroughputSeconds = 3.0;
constexpr int kStartupLaunches = 7;
constexpr int kUploads = 15;
constexpr int kUploadSpeed = 115200;
// Client and Python series: enough frames for a steady rate, about ten seconds at the
// slowest speed.
constexpr int kCliSpeeds[] = {115200, 230400, 1000000};
constexpr int kCliFrames[] = {8, 12, 40};

constexpr double kPacedGoal = 1.01;
constexpr double kBareLoopGoal = 0.8;
constexpr double kPyserialGoal = 3.0;
constexpr double kCpuGoal = 0.03;
// The window's share of a core against the bare loop's on the same bytes, in one run:
// steadier than either alone on a machine that is busy with other work.
constexpr double kCpuAgainstBareGoal = 0.25;
constexpr double kStartupGoalSeconds = 0.200;
constexpr double kPeakMegabytesGoal = 60.0;
constexpr double kUploadGoalSeconds = 0.002;
constexpr double kCommandGoalSeconds = 0.002;
constexpr double kCliSeriesGoal = 0.99;
// One grab, whole process, against its wire time plus the client's start-up; one spot.
constexpr int kGrabSpeeds[] = {1000000, 115200};
constexpr int kGrabRuns[] = {9, 5};
constexpr double kGrabGoal = 1.1;
constexpr int kSpotRuns = 15;
constexpr double kSpotGoalSeconds = 0.050;

// The offscreen platform's remarks on every window, and the missing runtime directory
// of a session without a desktop, are expected here; anything else Qt says goes through.
void QuietQtMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.contains(QLatin1String("propagateSizeHints")) || message.contains(QLatin1String("XDG_RUNTIME_DIR")))
        return;
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

void Progress(const char* what)
{
    std::fprintf(stderr, "measuring: %s\n", what);
}

std::string Milliseconds(double seconds)
{
    return FormatFixed(seconds * 1000.0, 1) + " ms";
}

ReportRow AtMost(std::string benchmark, std::string measured, std::string goal, double ratio, double limit)
{
    return {std::move(benchmark), std::move(measured), std::move(goal), ratio, ratio <= limit, {}};
}

ReportRow AtLeast(std::string benchmark, std::string measured, std::string goal, double ratio, double limit)
{
    return {std::move(benchmark), std::move(measured), std::move(goal), ratio, ratio >= limit, {}};
}

ReportRow Figure(std::string benchmark, std::string measured)
{
    return {std::move(benchmark), std::move(measured), {}, {}, {}, {}};
}

ReportRow Failed(std::string benchmark, std::string why)
{
    return {std::move(benchmark), "no figure", {}, {}, false, std::move(why)};
}

ReportRow PacedRow(const PacedFrameFigures& figures)
{
    const std::string name = "a) paced " + std::to_string(figures.speed) + ": grab to last block / wire time";
    if (!figures.complete)
        return Failed(name, "a frame came short, waited for a read time-out or is not in the view");
    ReportRow row = AtMost(name,
                           Milliseconds(figures.medianSeconds) + " / " + Milliseconds(figures.wireSeconds) +
                               " (median of " + std::to_string(figures.frames) + "; adapter alone " +
                               Milliseconds(figures.adapterMedianSeconds) + ")",
                           "<= " + FormatFixed(kPacedGoal, 3), figures.medianSeconds / figures.wireSeconds, kPacedGoal);
    row.ratioDecimals = 4;
    row.noteIfMissed = "the adapter alone takes " + Milliseconds(figures.adapterMedianSeconds) +
                       " from the grab command to its last write (paced in 1 ms chunks); the other " +
                       Milliseconds(figures.medianSeconds - figures.adapterMedianSeconds) +
                       " are the command's way out, the pty's delivery and the last read and paint";
    return row;
}

std::string MicrosecondsPerByte(double bytesPerSecond)
{
    return FormatFixed(1e6 / bytesPerSecond, 2) + " us/byte";
}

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
    rows.push_back(bare.complete ? Figure("b) bare C poll()+read() loop", measured(bare.bytesPerSecond, bare.frames))
                                 : Failed("b) bare C poll()+read() loop",
                                          bare.problem.empty() ? "a frame came short" : bare.problem));
    rows.push_back(python.complete ? Figure("b) pyserial read(1) loop", measured(python.bytesPerSecond, python.frames))
                                   : Failed("b) pyserial read(1) loop",
                                            python.problem.empty() ? "a frame came short" : python.problem));
    if (!ours.complete)
        return rows;
    if (bare.complete) {
        ReportRow row = AtLeast("b) capture loop / bare C loop", "", ">= " + FormatFixed(kBareLoopGoal, 2),
                                ours.bytesPerSecond / bare.bytesPerSecond, kBareLoopGoal);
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

std::string CpuPerFrame(double cpuSeconds, double wallSeconds, int frames)
{
    return Milliseconds(cpuSeconds / frames) + " CPU per " + Milliseconds(wallSeconds / frames) + " frame";
}

ReportRow CpuRow(const CpuFigures& figures, const ReaderCpuFigures& bare)
{
    const std::string name = "c) GUI thread CPU, paced series " + std::to_string(kCpuSeriesSpeed);
    if (!figures.complete)
        return Failed(name, "a frame came short, waited for a read time-out or is not in the view");
    ReportRow row =
        AtMost(name, CpuPerFrame(figures.cpuSeconds, figures.wallSeconds, figures.frames),
               "<= " + FormatFixed(kCpuGoal, 3) + " of a core", figures.cpuSeconds / figures.wallSeconds, kCpuGoal);
    const double bytes = figures.frames * double(kSeriesFrameBytes);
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
    if (!ours.complete || fraction <= 0.0)
        return Figure(name, measured);
    ReportRow row = AtMost(name, measured, "GUI thread <= " + FormatFixed(kCpuAgainstBareGoal, 2) + " of it",
                           (ours.cpuSeconds / ours.wallSeconds) / fraction, kCpuAgainstBareGoal);
    row.noteIfMissed = "the window reads the line about as often as the screen refreshes, and each look costs "
                       "an event-loop pass and a repaint; the bare loop's own share varies with the machine's load";
    return row;
}

std::vector<ReportRow> StartupRows(const StartupFigures& figures)
{
    if (!figures.problem.empty())
        return {Failed("d) cold start to window shown", figures.problem)};
    const double seconds = Median(figures.seconds);
    const double peak = *std::max_element(figures.peakMegabytes.begin(), figures.peakMegabytes.end());
    const std::string launches = std::to_string(figures.seconds.size());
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

std::string PreciseMilliseconds(double seconds)
{
    return FormatFixed(seconds * 1000.0, 3) + " ms";
}

// The adapter stamps the bytes of one read alike: bytes that came in one burst show 0.
std::vector<ReportRow> WriteRows(const WriteFigures& figures)
{
    if (!figures.complete)
        return {Failed("e) register upload: first to last byte", "a byte did not reach the adapter")};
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
    ReportRow returned =
        AtMost("e) spot command: write call to its return",
               PreciseMilliseconds(figures.medianCommandReturnSeconds) + " (median of " +
                   std::to_string(figures.uploads) + ")",
               "< " + Milliseconds(kCommandGoalSeconds), figures.medianCommandReturnSeconds / kCommandGoalSeconds, 1.0);
    returned.noteIfMissed = "the reads of the reply start only when the write has returned";
    return {upload, command, returned};
}

// `who`: "skarvelo-cli series", "Python series".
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
    row.ratioDecimals = 4;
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
// CPU per frame past a program's start-up (a one-frame run's CPU), and with it.
std::string CpuPerFrameText(const GstSeriesFigures& series, const GstSeriesFigures& once)
{
    std::string text;
    if (once.complete && series.frames > 1)
        text = FormatFixed((series.cpuSeconds - once.cpuSeconds) / (series.frames - 1) * 1000.0, 2) + " ms/frame (";
    return text + FormatFixed(series.cpuSecondsPerFrame * 1000.0, 2) + " with start-up" +
           (once.complete && series.frames > 1 ? ")" : "");
}

// The element's series beside the client's: its rate against the line's limit, and the CPU
// per frame of gst-launch-1.0 and of skarvelo-cli, each a whole program.
ReportRow GstSeriesRow(const GstSeriesFigures& element, const GstSeriesFigures& client,
                       const GstSeriesFigures& elementOnce, const GstSeriesFigures& clientOnce)
{
    const std::string name = "h) skarvelosrc ! fakesink " + std::to_string(element.speed) + ": fps / line limit";
    if (!element.complete)
        return Failed(name, element.problem);
    std::string measured = FormatFixed(element.framesPerSecond, 3) + " / " +
                           FormatFixed(element.limitFramesPerSecond, 3) + " fps (" + std::to_string(element.frames) +
                           " frames); CPU " + CpuPerFrameText(element, elementOnce);
    measured +=
        client.complete ? ", skarvelo-cli " + CpuPerFrameText(client, clientOnce) : ", skarvelo-cli: " + client.problem;
    ReportRow row = AtLeast(name, measured, ">= " + FormatFixed(kCliSeriesGoal, 2),
                            element.framesPerSecond / element.limitFramesPerSecond, kCliSeriesGoal);
    row.ratioDecimals = 4;
    const double wire = 1.0 / element.limitFramesPerSecond;
    const double period = 1.0 / element.framesPerSecond;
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
    const double base = figures.wireSeconds + figures.startupSeconds;
    ReportRow row = AtMost(name,
                           Milliseconds(figures.commandSeconds) + " / (" + Milliseconds(figures.wireSeconds) + " + " +
                               Milliseconds(figures.startupSeconds) + ") (median of " + std::to_string(figures.runs) +
                               ")",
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
    ReportRow row = AtMost(name,
                           PreciseMilliseconds(figures.commandSeconds) + " (median of " +
                               std::to_string(figures.runs) + "; start-up " +
                               PreciseMilliseconds(figures.startupSeconds) + ")",
                           "< " + Milliseconds(kSpotGoalSeconds), figures.commandSeconds / kSpotGoalSeconds, 1.0);
    row.noteIfMissed = "the client's start-up alone takes " + PreciseMilliseconds(figures.startupSeconds);
    return row;
}

// One adapter per benchmark, all started before Qt (see StartAdapter).
struct Adapters {
    std::unique_ptr<sim::SimAdapter> paced115200 = StartAdapter({.paced = true, .rows = 120});
    std::unique_ptr<sim::SimAdapter> paced230400 = StartAdapter({.paced = true, .rows = 120});
    std::unique_ptr<sim::SimAdapter> pacedSeries = StartAdapter({.paced = true, .rows = 128});
    std::unique_ptr<sim::SimAdapter> bareSeries = StartAdapter({.paced = true, .rows = 128});
    std::unique_ptr<sim::SimAdapter> bareLoop = StartAdapter({.paced = false, .rows = 128});
    std::unique_ptr<sim::SimAdapter> capture = StartAdapter({.paced = false, .rows = 128});
    std::unique_ptr<sim::SimAdapter> pyserial = StartAdapter({.paced = false, .rows = 128});
    std::unique_ptr<sim::SimAdapter> writes = StartAdapter({.paced = true, .rows = 120});
    std::array<std::unique_ptr<sim::SimAdapter>, 3> cliSeries{StartAdapter({.paced = true, .rows = 120}),
                                                              StartAdapter({.paced = true, .rows = 120}),
                                                              StartAdapter({.paced = true, .rows = 120})};
    std::array<std::unique_ptr<sim::SimAdapter>, 2> grabs{StartAdapter({.paced = true, .rows = 120}),
                                                          StartAdapter({.paced = true, .rows = 120})};
    std::unique_ptr<sim::SimAdapter> spot = StartAdapter({.paced = true, .rows = 120});
#ifdef SKARVELO_PYTHON_SERIES
    std::array<std::unique_ptr<sim::SimAdapter>, 3> pythonSeries{StartAdapter({.paced = true, .rows = 120}),
                                                                 StartAdapter({.paced = true, .rows = 120}),
                                                                 StartAdapter({.paced = true, .rows = 120})};
#endif
#ifdef SKARVELO_GST_PLUGIN_DIR
    std::array<std::unique_ptr<sim::SimAdapter>, 3> gstSeries{StartAdapter({.paced = true, .rows = 120}),
                                                              StartAdapter({.paced = true, .rows = 120}),
                                                              StartAdapter({.paced = true, .rows = 120})};
    std::array<std::unique_ptr<sim::SimAdapter>, 3> cliCpuSeries{StartAdapter({.paced = true, .rows = 120}),
                                                                 StartAdapter({.paced = true, .rows = 120}),
                                                                 StartAdapter({.paced = true, .rows = 120})};
    std::unique_ptr<sim::SimAdapter> gstOnce = StartAdapter({.paced = true, .rows = 120});
    std::unique_ptr<sim::SimAdapter> cliOnce = StartAdapter({.paced = true, .rows = 120});
#endif
};

// With no arguments every benchmark runs; otherwise only those named, by letter
// ("run_benchmarks c" for a profile of one).
bool Selected(int argc, char* argv[], char letter)
{
    if (argc < 2)
        return true;
    for (int i = 1; i < argc; ++i)
        if (argv[i][0] == letter && argv[i][1] == '\0')
            return true;
    return false;
}

void Append(std::vector<ReportRow>& rows, std::vector<ReportRow> more)
{
    rows.insert(rows.end(), more.begin(), more.end());
}

#ifdef SKARVELO_PYTHON_IMPORT_COST
// What `import skarvelo` adds over `import numpy`, in fresh interpreters.
std::vector<ReportRow> ImportRows()
{
    const std::string command = std::string(SKARVELO_MODULE_PYTHON) + " " + SKARVELO_PYTHON_IMPORT_COST + " " +
                                SKARVELO_PYTHON_MODULE_DIR;
    std::FILE* pipe = popen(command.c_str(), "r");
    double milliseconds = 0, megabytes = 0;
    int qt = 0, launches = 0;
    const bool read = pipe && std::fscanf(pipe, "%lf %lf %d %d", &milliseconds, &megabytes, &qt, &launches) == 4;
    if (pipe)
        pclose(pipe);
    if (!read)
        return {Failed("g) import skarvelo after numpy", "the probe printed no figures")};
    const std::string of = " (median of " + std::to_string(launches) + (qt ? "; a Qt library mapped)" : "; no Qt mapped)");
    ReportRow time = AtMost("g) import skarvelo after numpy: time", FormatFixed(milliseconds, 1) + " ms" + of, "<= 5 ms",
                            milliseconds / 5.0, 1.0);
    ReportRow memory = AtMost("g) import skarvelo after numpy: memory", FormatFixed(megabytes, 2) + " MB" + of,
                              "<= 2 MB", megabytes / 2.0, 1.0);
    if (qt)
        time.met = memory.met = false;
    return {time, memory};
}
#endif

} // namespace

int main(int argc, char* argv[])
{
    Adapters adapters;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(QuietQtMessages);
    QApplication application(argc, argv);
    UseWindowFont();

    std::vector<ReportRow> rows;
    if (Selected(argc, argv, 'd')) {
        Progress("d) start-up probe");
        Append(rows, StartupRows(MeasureStartup(SKARVELO_STARTUP_PROBE, kStartupLaunches)));
    }
    if (Selected(argc, argv, 'a')) {
        Progress("a) paced frames at 115200");
        rows.push_back(PacedRow(MeasurePacedFrames(std::move(adapters.paced115200), 115200, kPacedFrames)));
        Progress("a) paced frames at 230400");
        rows.push_back(PacedRow(MeasurePacedFrames(std::move(adapters.paced230400), 230400, kPacedFrames)));
    }
    if (Selected(argc, argv, 'c')) {
        Progress("c) CPU of a paced series");
        const CpuFigures ours = MeasureSeriesCpu(std::move(adapters.pacedSeries), kCpuSeriesSpeed, kCpuSeriesFrames);
        Progress("c) bare C loop on a paced series");
        const ReaderCpuFigures bare =
            MeasureBareLoopCpu(std::move(adapters.bareSeries), kCpuSeriesSpeed, kBareCpuFrames);
        rows.push_back(CpuRow(ours, bare));
        rows.push_back(BareCpuRow(bare, ours));
    }
    if (Selected(argc, argv, 'b')) {
        Progress("b) bare C loop");
        const ReaderFigures bare = MeasureBareLoop(std::move(adapters.bareLoop), kThroughputSeconds);
        Progress("b) capture loop");
        const ThroughputFigures ours = MeasureCaptureThroughput(std::move(adapters.capture), kThroughputSeconds);
        Progress("b) pyserial");
        const ReaderFigures python = MeasurePyserial(std::move(adapters.pyserial), SKARVELO_BENCH_PYTHON,
                                                     SKARVELO_PYSERIAL_READER, kThroughputSeconds);
        Append(rows, ThroughputRows(ours, bare, python));
    }

    if (Selected(argc, argv, 'e')) {
        Progress("e) register uploads and spot commands");
        Append(rows, WriteRows(MeasureWrites(std::move(adapters.writes), kUploadSpeed, kUploads)));
    }
    if (Selected(argc, argv, 'f')) {
        for (std::size_t i = 0; i < adapters.cliSeries.size(); ++i) {
            Progress("f) skarvelo-cli series");
            rows.push_back(
                SeriesRow("skarvelo-cli series", MeasureCliSeries(std::move(adapters.cliSeries[i]),
                                                                  SKARVELO_CLI_PROGRAM, kCliSpeeds[i], kCliFrames[i])));
        }
#ifdef SKARVELO_PYTHON_SERIES
        // The same series from Python: the module's series() on the same link code. A
        // Python whose environment has the module installed (a venv pip installed into)
        // takes the build tree's place: SKARVELO_BENCH_MODULE_PYTHON=venv/bin/python.
        const char* installed = std::getenv("SKARVELO_BENCH_MODULE_PYTHON");
        const bool fromInstall = installed != nullptr && *installed != '\0';
        const std::string python = fromInstall ? installed : SKARVELO_MODULE_PYTHON;
        const std::string moduleDir = fromInstall ? "-" : SKARVELO_PYTHON_MODULE_DIR;
        const char* label = fromInstall ? "Python series, installed" : "Python series";
        for (std::size_t i = 0; i < adapters.pythonSeries.size(); ++i) {
            Progress("f) Python series");
            rows.push_back(
                SeriesRow(label, MeasurePythonSeries(std::move(adapters.pythonSeries[i]), python,
                                                     SKARVELO_PYTHON_SERIES, moduleDir, kCliSpeeds[i], kCliFrames[i])));
        }
#endif
    }

#ifdef SKARVELO_GST_PLUGIN_DIR
    if (Selected(argc, argv, 'h')) {
        Progress("h) start-up CPU of gst-launch-1.0 and skarvelo-cli");
        const GstSeriesFigures elementOnce =
            MeasureGstSeries(std::move(adapters.gstOnce), SKARVELO_GST_PLUGIN_DIR, kCliSpeeds[2], 1);
        const GstSeriesFigures clientOnce =
            MeasureCliSeriesCpu(std::move(adapters.cliOnce), SKARVELO_CLI_PROGRAM, kCliSpeeds[2], 1);
        for (std::size_t i = 0; i < adapters.gstSeries.size(); ++i) {
            Progress("h) skarvelosrc series");
            const GstSeriesFigures element = MeasureGstSeries(std::move(adapters.gstSeries[i]), SKARVELO_GST_PLUGIN_DIR,
                                                              kCliSpeeds[i], kCliFrames[i]);
            Progress("h) skarvelo-cli series, CPU");
            const GstSeriesFigures client = MeasureCliSeriesCpu(std::move(adapters.cliCpuSeries[i]),
                                                                SKARVELO_CLI_PROGRAM, kCliSpeeds[i], kCliFrames[i]);
            rows.push_back(GstSeriesRow(element, client, elementOnce, clientOnce));
        }
    }
#endif

    if (Selected(argc, argv, 'j')) {
        char folder[] = "/tmp/skarvelo-bench-XXXXXX";
        const bool made = mkdtemp(folder) != nullptr;
        const std::string frame = std::string(folder) + "/frame.png";
        for (std::size_t i = 0; i < adapters.grabs.size(); ++i) {
            Progress("j) skarvelo-cli grab");
            rows.push_back(GrabRow(MeasureCliOneShot(std::move(adapters.grabs[i]), SKARVELO_CLI_PROGRAM, "grab",
                                                     frame, kGrabSpeeds[i], kGrabRuns[i])));
        }
        Progress("j) skarvelo-cli spot");
        rows.push_back(SpotRow(
            MeasureCliOneShot(std::move(adapters.spot), SKARVELO_CLI_PROGRAM, "spot", "", 115200, kSpotRuns)));
        if (made) {
            std::remove(frame.c_str());
            rmdir(folder);
        }
    }

#ifdef SKARVELO_PYTHON_IMPORT_COST
    if (Selected(argc, argv, 'g')) {
        Progress("g) import skarvelo");
        Append(rows, ImportRows());
    }
#endif

#ifdef SKARVELO_WEB_SERIES
    if (Selected(argc, argv, 'i')) {
        Progress("i) skarvelo-web series in headless Chromium");
        Append(rows, WebSeriesRows(SKARVELO_BENCH_PYTHON, SKARVELO_WEB_SERIES, SKARVELO_WEB_PROGRAM,
                                   SKARVELO_ADAPTER_PROGRAM, SKARVELO_CLI_PROGRAM, 60));
    }
#endif

    std::stable_sort(rows.begin(), rows.end(),
                     [](const ReportRow& a, const ReportRow& b) { return a.benchmark.front() < b.benchmark.front(); });
    PrintReport(rows);
    std::printf("\nratio: the figure each goal applies to; for goals in ms or MB, measured / goal.\n");
    return 0;
}
