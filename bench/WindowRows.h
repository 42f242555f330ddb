// SPDX-License-Identifier: MIT
#pragma once

// The window's rows of the table (a to e): its frames against the wire, its capture
// loop's rate and CPU beside the reference readers, its start-up and its writes.
#include "bench/CaptureBenchmarks.h"
#include "bench/ReferenceReaders.h"
#include "bench/Report.h"
#include "bench/StartupBenchmark.h"
#include "bench/WriteBenchmarks.h"

#include <vector>

ReportRow PacedRow(const PacedFrameFigures& figures);
std::vector<ReportRow> ThroughputRows(const ThroughputFigures& ours, const ReaderFigures& bare,
                                      const ReaderFigures& python);
ReportRow CpuRow(const CpuFigures& figures, const ReaderCpuFigures& bare);
// Its ratio is ours over it.
ReportRow BareCpuRow(const ReaderCpuFigures& bare, const CpuFigures& ours);
std::vector<ReportRow> StartupRows(const StartupFigures& figures);
std::vector<ReportRow> WriteRows(const WriteFigures& figures);
