// SPDX-License-Identifier: MIT
#pragma once

// A series in the browser: skarvelo-web on the paced simulated adapter at 1 Mbit/s, its
// page in headless Chromium (bench/web_series.py): frames painted per second against the
// line's limit, the time from a frame's last byte on the line to its paint, and the
// server's CPU time per frame beside the client's.

#include "bench/Report.h"

#include <string>
#include <vector>

std::vector<ReportRow> WebSeriesRows(const std::string& python, const std::string& script, const std::string& web,
                                     const std::string& adapter, const std::string& cli, int frames);
