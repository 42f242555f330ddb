// SPDX-License-Identifier: MIT
#pragma once

// The other faces' rows of the table: the client's and Python's series (f), the element's
// series (h), the client's one-shot commands (j) and the module's import (g).
#include "bench/CliOneShotBenchmark.h"
#include "bench/CliSeriesBenchmark.h"
#include "bench/GstSeriesBenchmark.h"
#include "bench/Report.h"

#include <string>
#include <vector>

// `who`: "skarvelo-cli series", "Python series".
ReportRow SeriesRow(const std::string& who, const CliSeriesFigures& figures);
#ifdef SKARVELO_GST_PLUGIN_DIR
// The element's series beside the client's: its rate against the line's limit, and the CPU
// per frame of gst-launch-1.0 and of skarvelo-cli, each a whole program.
ReportRow GstSeriesRow(const GstSeriesFigures& element, const GstSeriesFigures& client,
                       const GstSeriesFigures& elementOnce, const GstSeriesFigures& clientOnce);
#endif
ReportRow GrabRow(const CliOneShotFigures& figures);
ReportRow SpotRow(const CliOneShotFigures& figures);
#ifdef SKARVELO_PYTHON_IMPORT_COST
// What `import skarvelo` adds over `import numpy`, in fresh interpreters.
std::vector<ReportRow> ImportRows();
#endif
