/*
 * Holds one report function for the whole process and sends each failure through it; while none is
 * installed, the failure becomes a line on stderr.
 */
#include "link/ErrorReport.h"

#include <cstdio>

namespace {

SystemFailureReport& InstalledReport()
{
    // Built on first use, so a report can be installed even during static initialisation
    // elsewhere.
    static SystemFailureReport report;
    return report;
}

void WriteToStandardError(const QString& step, const QString& message)
{
    std::fprintf(stderr, "%s: %s\n", step.toLocal8Bit().constData(), message.toLocal8Bit().constData());
}

} // namespace

void SetSystemFailureReport(SystemFailureReport report)
{
    InstalledReport() = std::move(report);
}

void ReportSystemFailure(const QString& step, const QString& message)
{
    // Copied first: a report may install another while it runs.
    const SystemFailureReport report = InstalledReport();
    if (report)
        report(step, message);
    else
        WriteToStandardError(step, message);
}
