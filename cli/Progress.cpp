// SPDX-License-Identifier: MIT
#include "cli/Progress.h"

#include "adapter/Protocol.h"

namespace cli {

ProgressLine::ProgressLine(std::FILE* stream, bool rewrite, int bitsPerSecond, int bitsPerByte)
    : stream_(stream), rewrite_(rewrite), lineBytesPerSecond_(double(bitsPerSecond) / bitsPerByte)
{
}

ProgressLine::~ProgressLine()
{
    finish();
}

QString ProgressLine::Text(int frames, double seconds, double lineBytesPerSecond)
{
    const double framesPerSecond = seconds > 0.0 ? frames / seconds : 0.0;
    const double bytesPerSecond = framesPerSecond * adapter::kFrameBytes;
    const double share = lineBytesPerSecond > 0.0 ? 100.0 * bytesPerSecond / lineBytesPerSecond : 0.0;
    return QStringLiteral("%1 frames  %2 fps  %3 B/s  %4 % of the line")
        .arg(frames)
        .arg(framesPerSecond, 0, 'f', 2)
        .arg(bytesPerSecond, 0, 'f', 0)
        .arg(share, 0, 'f', 1);
}

void ProgressLine::update(int frames, double seconds)
{
    const QByteArray text = Text(frames, seconds, lineBytesPerSecond_).toUtf8();
    // "\r" back to the start, ESC [K clears what a longer line left behind.
    if (rewrite_)
        std::fprintf(stream_, "\r%s\x1b[K", text.constData());
    else
        std::fprintf(stream_, "%s\n", text.constData());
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
