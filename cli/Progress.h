// SPDX-License-Identifier: MIT
#pragma once

#include <cstdio>
#include <string>

namespace cli {

// The live line of a series on stderr: frames, frames per second, bytes per second and the
// share of the line's capacity they use. On a terminal the line rewrites itself; written
// elsewhere (--progress into a pipe or file) each update is a line of its own.
class ProgressLine {
public:
    // `bitsPerSecond` and `bitsPerByte` (start, data, parity and stop bits) give the
    // line's capacity.
    ProgressLine(std::FILE* stream, bool rewrite, int bitsPerSecond, int bitsPerByte);
    // Finishes the line, however the series ends.
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // After each frame: `frames` taken in `seconds` since the series began.
    void update(int frames, double seconds);
    // Ends a rewritten line, so that what follows starts on a line of its own.
    void finish();

    // The text of one update, without line ends.
    static std::string Text(int frames, double seconds, double lineBytesPerSecond);

private:
    std::FILE* stream_;
    bool rewrite_;
    double lineBytesPerSecond_;
    bool shown_ = false;
};

} // namespace cli
