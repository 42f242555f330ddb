// SPDX-License-Identifier: MIT
// Runs every benchmark once, side by side, and prints one table of figures against their
// goals. Figures only: nothing here passes or fails a build.
#include "app/Startup.h"
#include "bench/CaptureBenchmarks.h"
#include "bench/CliOneShotBenchmark.h"
#include "bench/CliSeriesBenchmark.h"
#include "bench/FaceRows.h"
#include "bench/Goals.h"
#include "bench/GstSeriesBenchmark.h"
#include "bench/ReferenceReaders.h"
#include "bench/Report.h"
#include "bench/Session.h"
#include "bench/StartupBenchmark.h"
#include "bench/WebSeriesBenchmark.h"
#include "bench/WindowRows.h"
#include "bench/WriteBenchmarks.h"

#include <QApplication>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace {

// The offscreen platform's remarks on every window, and the missing runtime directory
// of a session without a desktop, are expected here; anything else Qt says goes through.
void QuietQtMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Matches on a part of the text, whatever the message's type. The handler takes the place of
    // Qt's own output, so a message that passes must be formatted and printed here or it would be
    // lost.
    if (message.contains(QLatin1String("propagateSizeHints")) || message.contains(QLatin1String("XDG_RUNTIME_DIR")))
        return;
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

// Goes to stderr, so redirecting stdout does not mix these lines into the results.
void Progress(const char* what)
{
    std::fprintf(stderr, "measuring: %s\n", what);
}

// One adapter per benchmark, all started before Qt (see StartAdapter).
struct Adapters {
    // Each pointer is moved into one measurement and is empty afterwards, so a further benchmark
    // needs a member of its own. All of them start whichever letters are chosen, because the
    // arguments are looked at later.
    std::unique_ptr<sim::SimAdapter> paced115200 = StartAdapter({.paced = true, .rows = 120});
    std::unique_ptr<sim::SimAdapter> paced230400 = StartAdapter({.paced = true, .rows = 120});
    std::unique_ptr<sim::SimAdapter> pacedSeries = StartAdapter({.paced = true, .rows = 128});
    std::unique_ptr<sim::SimAdapter> bareSeries = StartAdapter({.paced = true, .rows = 128});
    // The three adapters for the throughput rows run unpaced, so that the readers and not a
    // simulated line speed set the rate.
    std::unique_ptr<sim::SimAdapter> bareLoop = StartAdapter({.paced = false, .rows = 128});
    std::unique_ptr<sim::SimAdapter> capture = StartAdapter({.paced = false, .rows = 128});
    std::unique_ptr<sim::SimAdapter> pyserial = StartAdapter({.paced = false, .rows = 128});
    std::unique_ptr<sim::SimAdapter> writes = StartAdapter({.paced = true, .rows = 120});
    // The position in the array picks the speed and the frame count from kCliSpeeds and
    // kCliFrames, so the three must be extended together.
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
    // These two serve the single-frame runs that precede the series under letter h.
    std::unique_ptr<sim::SimAdapter> gstOnce = StartAdapter({.paced = true, .rows = 120});
    std::unique_ptr<sim::SimAdapter> cliOnce = StartAdapter({.paced = true, .rows = 120});
#endif
};

// With no arguments every benchmark runs; otherwise only those named, by letter
// ("run_benchmarks c" for a profile of one).
bool Selected(int argc, char* argv[], char letter)
{
    // Called after QApplication has been built, which removes the options Qt knows from argc and
    // argv. A run with only such options therefore still counts as one without arguments.
    if (argc < 2)
        return true;
    for (int i = 1; i < argc; ++i)
        if (argv[i][0] == letter && argv[i][1] == '\0')
            return true;
    return false;
}

// Adds at the end and keeps the order within `more`, which the stable sort at the end of main then
// preserves.
void Append(std::vector<ReportRow>& rows, std::vector<ReportRow> more)
{
    rows.insert(rows.end(), more.begin(), more.end());
}

} // namespace

int main(int argc, char* argv[])
{
    // Must stay ahead of the QApplication below. Being declared first, it is also destroyed last,
    // so adapters left unused outlive the application object.
    Adapters adapters;
    // The platform is picked while QApplication is constructed, so the variable has to be set
    // before that. A value given by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Installed ahead of the application object, so messages from its construction are filtered
    // too.
    qInstallMessageHandler(QuietQtMessages);
    QApplication application(argc, argv);
    UseWindowFont();

    // Rows gather in the order of measuring, which differs from the order of the table; the sort
    // at the end puts the letters right.
    std::vector<ReportRow> rows;
    if (Selected(argc, argv, 'd')) {
        Progress("d) start-up probe");
        // Times a separate probe program rather than this process, whose own Qt is already loaded
        // by now.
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
        // Both runs finish before either row is made, because each row uses the figures of both:
        // CpuRow quotes the bare loop in its note, and BareCpuRow divides our share by the bare
        // loop's.
        const CpuFigures ours = MeasureSeriesCpu(std::move(adapters.pacedSeries), kCpuSeriesSpeed, kCpuSeriesFrames);
        Progress("c) bare C loop on a paced series");
        const ReaderCpuFigures bare =
            MeasureBareLoopCpu(std::move(adapters.bareSeries), kCpuSeriesSpeed, kBareCpuFrames);
        rows.push_back(CpuRow(ours, bare));
        rows.push_back(BareCpuRow(bare, ours));
    }
    if (Selected(argc, argv, 'b')) {
        Progress("b) bare C loop");
        // The three readers run one after another, each on its own adapter, so they do not compete
        // with each other for the processor while being timed.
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
        // The adapter, speed and frame count of one row share the index, so kCliSpeeds and
        // kCliFrames need at least as many entries as the array has adapters.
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
        // A variable that is set but empty counts as not set, and the build tree's Python is used.
        const bool fromInstall = installed != nullptr && *installed != '\0';
        const std::string python = fromInstall ? installed : SKARVELO_MODULE_PYTHON;
        // Interpreter, module directory and label switch together. For an installed module "-" is
        // passed where the build tree's directory would stand, so the row does not name one module
        // and measure another.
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
        // One frame from each program, at the speed with index 2, stands for the cost of starting
        // it. The pair is measured once and handed to every row of the loop below, beside the
        // figures of the full series.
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
        // An array and not a pointer to a literal, because mkdtemp writes the generated name over
        // the six X's.
        char folder[] = "/tmp/skarvelo-bench-XXXXXX";
        const bool made = mkdtemp(folder) != nullptr;
        // Every grab run is given this same path, so there is just one file to remove afterwards.
        const std::string frame = std::string(folder) + "/frame.png";
        for (std::size_t i = 0; i < adapters.grabs.size(); ++i) {
            Progress("j) skarvelo-cli grab");
            rows.push_back(GrabRow(MeasureCliOneShot(std::move(adapters.grabs[i]), SKARVELO_CLI_PROGRAM, "grab", frame,
                                                     kGrabSpeeds[i], kGrabRuns[i])));
        }
        Progress("j) skarvelo-cli spot");
        rows.push_back(
            SpotRow(MeasureCliOneShot(std::move(adapters.spot), SKARVELO_CLI_PROGRAM, "spot", "", 115200, kSpotRuns)));
        if (made) {
            // The order matters: rmdir removes only an empty folder, so the frame has to go first.
            // If no grab wrote a frame, the failed removal does no harm and the folder still goes.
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
        // Gets the path of an adapter program instead of a running adapter, which is why Adapters
        // has no member for this benchmark. The last argument is the number of frames.
        Append(rows, WebSeriesRows(SKARVELO_BENCH_PYTHON, SKARVELO_WEB_SERIES, SKARVELO_WEB_PROGRAM,
                                   SKARVELO_ADAPTER_PROGRAM, SKARVELO_CLI_PROGRAM, 60));
    }
#endif

    // Sorts by the letter that opens each row's name, so that name must not be empty. Stability
    // keeps rows of one letter as they were pushed: under b, the three rates stay ahead of the
    // ratios drawn from them.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const ReportRow& a, const ReportRow& b) { return a.benchmark.front() < b.benchmark.front(); });
    PrintReport(rows);
    std::printf("\nratio: the figure each goal applies to; for goals in ms or MB, measured / goal.\n");
    // The exit code does not depend on the rows, so a missed goal or a failed measurement shows
    // only in the table.
    return 0;
}
