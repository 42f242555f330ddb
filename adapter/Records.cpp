// SPDX-License-Identifier: MIT
#include "adapter/Records.h"

#include <cstdio>

namespace adapter {
namespace {

// Formats times, spot readings and series frames as CSV lines, each ending in a line feed. The row
// functions put together columns from the shared text helpers, so a spot reading looks the same in
// both kinds of file. Nothing is remembered between calls: the caller writes the header first and
// keeps the rows in step with it.
std::string SpotColumns(const SpotValues& spot)
{
    return std::to_string(spot.brightness) + "," + std::to_string(spot.yPosition) + "," +
           std::to_string(spot.xPosition) + "," + std::to_string(spot.threshold);
}

std::string CsvField(const std::string& text)
{
    // Only these characters could break the row apart, so other names go out unquoted.
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    // An inner quote is doubled: a"b,c is written as "a""b,c".
    for (const char c : text)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

} // namespace

std::string WallClockText(std::chrono::system_clock::time_point when)
{
    using namespace std::chrono;
    // Rounding down, not towards zero, keeps times before 1970 on the right day, with a time of
    // day that is not negative.
    const auto micros = floor<microseconds>(when);
    const auto day = floor<days>(micros);
    const year_month_day date{day};
    const hh_mm_ss time{micros - day};
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%06lldZ", int(date.year()), unsigned(date.month()),
                  unsigned(date.day()), int(time.hours().count()), int(time.minutes().count()),
                  int(time.seconds().count()), static_cast<long long>(time.subseconds().count()));
    return text;
}

std::string SecondsText(double seconds)
{
    char text[40];
    // This rounds to the nearest microsecond, while WallClockText rounds down.
    std::snprintf(text, sizeof text, "%.6f", seconds);
    return text;
}

std::string SpotCsvHeader()
{
    return "time_s,wall_time,brightness,y,x,threshold\n";
}

std::string SpotCsvRow(double seconds, std::chrono::system_clock::time_point wall, const SpotValues& spot)
{
    return SecondsText(seconds) + "," + WallClockText(wall) + "," + SpotColumns(spot) + "\n";
}

std::string SeriesCsvHeader(bool withSpot)
{
    // The flag must agree with whether the rows are given a spot, or header and rows differ in
    // column count.
    return withSpot ? "frame,file,time_s,wall_time,brightness,y,x,threshold\n" : "frame,file,time_s,wall_time\n";
}

std::string SeriesCsvRow(int frame, const std::string& file, double seconds, std::chrono::system_clock::time_point wall,
                         const std::optional<SpotValues>& spot)
{
    std::string row =
        std::to_string(frame) + "," + CsvField(file) + "," + SecondsText(seconds) + "," + WallClockText(wall);
    // Without a spot the four columns are left out altogether, not written as empty fields.
    if (spot)
        row += "," + SpotColumns(*spot);
    return row + "\n";
}

} // namespace adapter
