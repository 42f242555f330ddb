// SPDX-License-Identifier: MIT
#include "bench/Report.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace {

// Turns report rows into text and prints them as a table on stdout. PrintReport goes over the rows
// three times: once to find the column widths, once to print the lines and once to collect the
// notes of missed goals. Cells supplies the text for both the measuring and the printing, so the
// widths fit what is printed.
constexpr std::array<const char*, 5> kHeadings{"benchmark", "measured", "goal", "ratio", "result"};

std::string RatioText(const ReportRow& row)
{
    return row.ratio ? FormatFixed(*row.ratio, row.ratioDecimals) : std::string("-");
}

std::string ResultText(const ReportRow& row)
{
    // An unset value means the row has no goal, which is different from a goal that was missed.
    if (!row.met)
        return "-";
    return *row.met ? "met" : "MISSED";
}

std::array<std::string, 5> Cells(const ReportRow& row)
{
    return {row.benchmark, row.measured, row.goal.empty() ? std::string("-") : row.goal, RatioText(row),
            ResultText(row)};
}

void PrintLine(const std::array<std::string, 5>& cells, const std::array<std::size_t, 5>& widths)
{
    // Pads each cell on the right to its column's width, with two spaces between columns and a
    // line end after the last.
    for (std::size_t i = 0; i < cells.size(); ++i)
        std::printf("%-*s%s", static_cast<int>(widths[i]), cells[i].c_str(), i + 1 < cells.size() ? "  " : "\n");
}

} // namespace

std::string FormatFixed(double value, int decimals)
{
    // snprintf cuts longer text to fit the buffer. 0.98765 with three decimals becomes "0.988".
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string FormatBytesPerSecond(double bytesPerSecond)
{
    // A kilobyte is 1000 bytes here: 11520 gives "11.5 kB/s".
    return FormatFixed(bytesPerSecond / 1000.0, 1) + " kB/s";
}

void PrintReport(const std::vector<ReportRow>& rows)
{
    std::array<std::size_t, 5> widths{};
    for (std::size_t i = 0; i < kHeadings.size(); ++i)
        widths[i] = std::char_traits<char>::length(kHeadings[i]);
    for (const ReportRow& row : rows) {
        const auto cells = Cells(row);
        for (std::size_t i = 0; i < cells.size(); ++i)
            widths[i] = std::max(widths[i], cells[i].size());
    }
    std::printf("\n");
    PrintLine({kHeadings[0], kHeadings[1], kHeadings[2], kHeadings[3], kHeadings[4]}, widths);
    // Four gaps of two spaces between five columns, so the rule is as long as a full line.
    std::size_t total = 2 * (widths.size() - 1);
    for (std::size_t width : widths)
        total += width;
    std::printf("%s\n", std::string(total, '-').c_str());
    for (const ReportRow& row : rows)
        PrintLine(Cells(row), widths);

    bool headed = false;
    for (const ReportRow& row : rows) {
        // Skips rows without a goal, rows that met theirs and misses that have no note. The
        // heading waits for the first row that gets past this.
        if (!row.met || *row.met || row.noteIfMissed.empty())
            continue;
        if (!headed)
            std::printf("\nWhere goals were missed:\n");
        headed = true;
        std::printf("- %s: %s\n", row.benchmark.c_str(), row.noteIfMissed.c_str());
    }
    std::fflush(stdout);
}
