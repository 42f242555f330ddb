// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace cli {

// A series names its files by a pattern such as "frame-%05d.png": exactly one decimal
// conversion ("%d", or with a width, zero-padded or not: "%5d", "%05d"), where the frame
// number goes; "%%" stands for a percent sign. Returns an empty text for a good pattern,
// else what is wrong with it. Other bytes are kept as they are.
std::string FramePatternProblem(const std::string& pattern);

// The file name of frame `number` (from 1) under a good pattern.
std::string FrameFileName(const std::string& pattern, int number);

} // namespace cli
