// SPDX-License-Identifier: MIT
#include "ui/SeriesRecording.h"

#include "adapter/FramePattern.h"
#include "ui/ErrorBox.h"
#include "ui/InputGate.h"
#include "ui/LocalText.h"

#include <QDir>

#include <filesystem>
#include <string>

namespace {

// The error text gets its path from this same function through SeriesPlan::filePath, so it names
// the file that the save was tried on.
std::filesystem::path PathOf(const SeriesPlan& plan, int number)
{
    const std::string name = adapter::FrameFileName(LocalBytesOf(plan.pattern), number);
    return std::filesystem::path(LocalBytesOf(plan.folder)) / name;
}

void ShowRecordingError(int number, const QString& path, const QString& reason, QWidget* window)
{
    // The path and the reason go in through one two-argument call, so a "%3" inside a path stays
    // as it is.
    ShowErrorBox(QStringLiteral("SaveSeriesErrorBox"), QStringLiteral("Serie speichern"),
                 QStringLiteral("Bild %1 der Serie konnte nicht gespeichert werden:\n%2\n\n%3\n\n"
                                "Die Bilder davor sind gespeichert; die Serie läuft weiter, "
                                "ohne weitere Bilder zu speichern.")
                     .arg(number)
                     .arg(QDir::toNativeSeparators(ReadablePath(path)), reason),
                 window);
    // An ESC that closed the box was meant for it: the series goes on.
    InputGate::instance().takeEscapeState();
}

} // namespace

QString SeriesPlan::filePath(int number) const
{
    return FromLocalBytes(PathOf(*this, number).string());
}

void SeriesRecording::begin()
{
    // A plan serves one series: taking it empties `next_`, and a series begun without a new plan
    // keeps nothing.
    current_ = std::exchange(next_, std::nullopt);
    // Held apart from `current_`, which a failed save clears, so that end() still reports the
    // series as recorded.
    recorded_ = current_.has_value();
    kept_ = 0;
}

bool SeriesRecording::keep(std::span<const std::uint8_t> frame, QWidget* window)
{
    if (!current_)
        return false;
    // `kept_` moves on only after a successful save: with 3 frames kept, the next is number 4.
    const int number = kept_ + 1;
    std::string reason;
    if (adapter::SaveFrame(frame, PathOf(*current_, number), current_->format, &reason)) {
        kept_ = number;
        return true;
    }
    const QString path = current_->filePath(number);
    // Dropped before the box is shown, so later frames return early and a series reports at most
    // one failure.
    current_.reset();
    ShowRecordingError(number, path, QString::fromLocal8Bit(reason), window);
    return false;
}

bool SeriesRecording::end()
{
    current_.reset();
    return std::exchange(recorded_, false);
}

QString KeptFramesText(int frames)
{
    return frames == 1 ? QStringLiteral("1 Bild gespeichert") : QStringLiteral("%1 Bilder gespeichert").arg(frames);
}
