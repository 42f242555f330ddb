// SPDX-License-Identifier: MIT
#include "cli/Progress.h"

#include "adapter/Protocol.h"

namespace cli {

// Formats a series' frame rate and writes it to a stream. The constructor works out the line's
// capacity once; update writes the text and marks it as shown, and finish, which the destructor
// also calls, ends a rewritten line only if one is showing. The stream is not closed here.
ProgressLine::ProgressLine(std::FILE* stream, bool rewrite, int bitsPerSecond, int bitsPerByte)
    : stream_(stream), rewrite_(rewrite), lineBytesPerSecond_(double(bitsPerSecond) / bitsPerByte)
{
}

ProgressLine::~ProgressLine()
{
    finish();
}

std::string ProgressLine::Text(int frames, double seconds, double lineBytesPerSecond)
{
    const double framesPerSecond = seconds > 0.0 ? frames / seconds : 0.0;
    const double bytesPerSecond = framesPerSecond * adapter::kFrameBytes;
    // At 115200 bits per second and 10 bits per byte the capacity is 11520, so 5760 B/s shows as
    // 50.0 %.
    const double share = lineBytesPerSecond > 0.0 ? 100.0 * bytesPerSecond / lineBytesPerSecond : 0.0;
    char text[160];
    std::snprintf(text, sizeof text, "%d frames  %.2f fps  %.0f B/s  %.1f %% of the line", frames, framesPerSecond,
                  bytesPerSecond, share);
    return text;
}

void ProgressLine::update(int frames, double seconds)
{
    const std::string text = Text(frames, seconds, lineBytesPerSecond_);
    // "\r" back to the start, ESC [K clears what a longer line left behind.
    if (rewrite_)
        std::fprintf(stream_, "\r%s\x1b[K", text.c_str());
    else
        std::fprintf(stream_, "%s\n", text.c_str());
    std::fflush(stream_);
    shown_ = true;
}

void ProgressLine::finish()
{
    if (rewrite_ && shown_) {
        std::fputc('\n', stream_);
        std::fflush(stream_);
    }
    shown_ = false;
}

} // namespace cli
