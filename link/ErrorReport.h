#pragma once

#include <QString>

#include <functional>

// Where the link reports a failed system call: the step that failed (the caption) and the
// system's message for the last error. The window shows a modal box and returns when the
// user has closed it; the command-line client writes a line. The link goes on after the
// report returns, as it always does.
using SystemFailureReport = std::function<void(const QString& step, const QString& message)>;

// Installs the report every later failure goes to. An empty one restores the default,
// which writes "step: message" to stderr.
void SetSystemFailureReport(SystemFailureReport report);

// Hands one failure to the installed report.
void ReportSystemFailure(const QString& step, const QString& message);
