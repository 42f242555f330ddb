// SPDX-License-Identifier: MIT
#include "bench/WebSeriesBenchmark.h"

#include "bench/Child.h"

#include <map>
#include <sstream>

namespace {

// Runs a Python script that measures the web server's series and turns its last output line into
// three table rows. The script gets the programs to use and the frame count as arguments, and
// Figures parses the key=value pairs it prints. Frame rate and latency are held against the goals
// here, while CPU per frame is shown without one. If the script cannot be started or gives no
// usable figures, a single failed row takes their place.
constexpr double kPaintedGoal = 0.99;
constexpr double kLatencyGoalMs = 50.0;

// "key=value key=value" from the script's last line.
std::map<std::string, double> Figures(const std::string& output)
{
    std::map<std::string, double> figures;
    // The search starts before the final character, so a closing newline is not taken for the
    // start of the last line. In "a\nb=1\n" it finds the first newline and leaves "b=1". Output
    // with a single line is used whole.
    const std::size_t start = output.rfind('\n', output.size() > 1 ? output.size() - 2 : 0);
    std::istringstream words(output.substr(start == std::string::npos ? 0 : start + 1));
    std::string word;
    while (words >> word) {
        const std::size_t equals = word.find('=');
        // Words without an equals sign are passed over.
        if (equals != std::string::npos)
            figures[word.substr(0, equals)] = std::stod(word.substr(equals + 1));
    }
    return figures;
}

ReportRow Row(std::string benchmark, std::string measured, std::string goal, std::optional<double> ratio,
              std::optional<bool> met)
{
    // The note stays empty and the ratio keeps its default decimals; callers change them
    // afterwards where needed.
    return {std::move(benchmark), std::move(measured), std::move(goal), ratio, met, {}};
}

} // namespace

std::vector<ReportRow> WebSeriesRows(const std::string& python, const std::string& script, const std::string& web,
                                     const std::string& adapter, const std::string& cli, int frames)
{
    const std::string name = "i) skarvelo-web series 1000000";
    ChildProcess child;
    if (!SpawnWithOutputPipe({python, script, web, adapter, cli, std::to_string(frames)}, child))
        return {Row(name + ": painted fps / line limit", "no figure", {}, {}, false)};
    int exitCode = -1;
    std::string errors;
    const std::string output = FinishChild(child, &exitCode, &errors);
    // A failed exit gives an empty map, so the check below handles it together with missing
    // figures.
    const std::map<std::string, double> figures = exitCode == 0 ? Figures(output) : std::map<std::string, double>{};
    if (!figures.contains("ratio") || !figures.contains("latency_ms_median")) {
        ReportRow failed = Row(name + ": painted fps / line limit", "no figure", {}, {}, false);
        failed.noteIfMissed = "web_series.py: exit " + std::to_string(exitCode) + ": " + errors;
        return {failed};
    }
    const auto fixed = [](double value, int decimals) { return FormatFixed(value, decimals); };
    ReportRow painted = Row(name + ": painted fps / line limit",
                            fixed(figures.at("painted_fps"), 3) + " / " + fixed(figures.at("limit_fps"), 3) + " fps (" +
                                fixed(figures.at("frames"), 0) + " frames)",
                            ">= " + fixed(kPaintedGoal, 2), figures.at("ratio"), figures.at("ratio") >= kPaintedGoal);
    // With three decimals a ratio of 0.9896 would read 0.990 and look as if it had met the goal of
    // 0.99.
    painted.ratioDecimals = 4;
    painted.noteIfMissed = "the line itself carried " + fixed(figures.at("line_fps"), 3) +
                           " fps: the page painted every frame the line brought, the rest is the server's turn-around";
    const double latency = figures.at("latency_ms_median");
    // The ratio is latency over goal, so lower is better: 40 ms gives 0.8, and anything above 1
    // misses.
    ReportRow paint =
        Row(name + ": last byte on the line to paint (median)",
            fixed(latency, 1) + " ms (max " + fixed(figures.at("latency_ms_max"), 1) + " ms)",
            "<= " + fixed(kLatencyGoalMs, 0) + " ms", latency / kLatencyGoalMs, latency <= kLatencyGoalMs);
    // Without a ratio or verdict both columns show "-"; the client's figure stands in the text for
    // comparison.
    ReportRow cpu = Row(name + ": server CPU per frame",
                        fixed(figures.at("server_cpu_ms_per_frame"), 2) +
                            " ms (skarvelo-cli series: " + fixed(figures.at("client_cpu_ms_per_frame"), 2) + " ms)",
                        {}, {}, {});
    return {painted, paint, cpu};
}
