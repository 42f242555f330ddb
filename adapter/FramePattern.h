// SPDX-License-Identifier: MIT
#pragma once

#include <string>

// A series names its files by a pattern such as "frame-%05d.png": exactly one decimal
// conversion ("%d", or with a width, zero-padded or not: "%5d", "%05d"), where the frame
// number goes; "%%" stands for a percent sign. Other bytes are kept as they are. The
// client's -o and the window's "Serie speichern…" take the same patterns.
namespace adapter {

enum class FramePatternFault {
    None,
    WidthTooLarge,   // a width of more than kMaxFrameNumberWidth
    OtherConversion, // a % that starts neither %d, %5d, %05d nor %%
    NotOneNumber,    // no frame number, or more than one
};

// Widths beyond this make no sense for a frame number and could make huge names.
inline constexpr int kMaxFrameNumberWidth = 20;

FramePatternFault FramePatternFaultOf(const std::string& pattern);

// Empty for a good pattern, else what is wrong with it, in the client's words.
std::string FramePatternProblem(const std::string& pattern);

// The file name of frame `number` (from 1) under a good pattern.
std::string FrameFileName(const std::string& pattern, int number);

} // namespace adapter
