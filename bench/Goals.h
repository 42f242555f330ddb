// SPDX-License-Identifier: MIT
#pragma once

// How much each benchmark measures, and the goal each figure is held against.

inline constexpr int kPacedFrames = 7;
inline constexpr int kCpuSeriesFrames = 5;
inline constexpr int kCpuSeriesSpeed = 115200;
// The bare loop's share of a core is steady from frame to frame; a frame fewer than the
// capture loop's series keeps the run short.
inline constexpr int kBareCpuFrames = 4;
inline constexpr double kThroughputSeconds = 3.0;
inline constexpr int kStartupLaunches = 7;
inline constexpr int kUploads = 15;
inline constexpr int kUploadSpeed = 115200;
// Client and Python series: enough frames for a steady rate, about ten seconds at the
// slowest speed.
inline constexpr int kCliSpeeds[] = {115200, 230400, 1000000};
inline constexpr int kCliFrames[] = {8, 12, 40};

inline constexpr double kPacedGoal = 1.01;
inline constexpr double kBareLoopGoal = 0.8;
inline constexpr double kPyserialGoal = 3.0;
inline constexpr double kCpuGoal = 0.03;
// The window's share of a core against the bare loop's on the same bytes, in one run:
// steadier than either alone on a machine that is busy with other work.
inline constexpr double kCpuAgainstBareGoal = 0.25;
inline constexpr double kStartupGoalSeconds = 0.200;
inline constexpr double kPeakMegabytesGoal = 60.0;
inline constexpr double kUploadGoalSeconds = 0.002;
inline constexpr double kCommandGoalSeconds = 0.002;
inline constexpr double kCliSeriesGoal = 0.99;
// One grab, whole process, against its wire time plus the client's start-up; one spot.
inline constexpr int kGrabSpeeds[] = {1000000, 115200};
inline constexpr int kGrabRuns[] = {9, 5};
inline constexpr double kGrabGoal = 1.1;
inline constexpr int kSpotRuns = 15;
inline constexpr double kSpotGoalSeconds = 0.050;
