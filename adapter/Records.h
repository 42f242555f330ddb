// SPDX-License-Identifier: MIT
#pragma once

// Readings and frames with their times, as CSV lines: the client's spot --follow and
// series --csv, and the window's recordings write the same columns.
//
//   spot readings:  time_s,wall_time,brightness,y,x,threshold
//   a series:       frame,file,time_s,wall_time[,brightness,y,x,threshold]
//
// time_s: seconds on the monotonic clock since the run began, to the microsecond;
// wall_time: the wall clock in UTC, ISO 8601 to the microsecond ("2026-12-17T17:10:33.123456Z").

#include "adapter/Protocol.h"

#include <chrono>
#include <optional>
#include <string>

namespace adapter {

std::string WallClockText(std::chrono::system_clock::time_point when);
// Seconds to the microsecond: "12.345678".
std::string SecondsText(double seconds);

std::string SpotCsvHeader();
std::string SpotCsvRow(double seconds, std::chrono::system_clock::time_point wall, const SpotValues& spot);

std::string SeriesCsvHeader(bool withSpot);
// `file` is quoted where it must be (a comma, a quote, a line break).
std::string SeriesCsvRow(int frame, const std::string& file, double seconds, std::chrono::system_clock::time_point wall,
                         const std::optional<SpotValues>& spot);

} // namespace adapter
