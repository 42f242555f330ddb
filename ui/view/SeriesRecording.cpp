// SPDX-License-Identifier: MIT
#include "ui/view/SeriesRecording.h"

#include "adapter/FramePattern.h"
#include "adapter/Records.h"
#include "platform/FileOutput.h"
#include "ui/runtime/ErrorBox.h"
#include "ui/runtime/InputGate.h"
#include "ui/runtime/LocalText.h"

#include <QDir>
#include <QRegularExpression>

#include <filesystem>
#include <string>

namespace {

// Used for writing a frame, for its row in the record and for the path in an error box, so all
// three name the same file.
std::filesystem::path PathOf(const SeriesPlan& plan, int number)
{
    const std::string name = adapter::FrameFileName(LocalBytesOf(plan.pattern), number);
    return std::filesystem::path(LocalBytesOf(plan.folder)) / name;
}

void ShowRecordingError(int number, const QString& path, const QString& reason, QWidget* window)
{
    // The number is filled in first and takes %1. Path and reason then share one arg() call, so a
    // percent sign in the path cannot be mistaken for the reason's place.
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

QString SeriesPlan::recordPath() const
{
    static const QRegularExpression number(QStringLiteral("%0?[0-9]*d"));
    // "reihe/bild-%04d.png" becomes "reihe/bild-.png" here, loses its ending and then the trailing
    // dash, and comes out as "reihe/bild.csv".
    QString stem = QString(pattern).remove(number).replace(QStringLiteral("%%"), QStringLiteral("%"));
    const qsizetype dot = stem.lastIndexOf(QLatin1Char('.'));
    // A dot followed by a slash belongs to a folder and not to an ending: "v1.2/%d" keeps "v1.2/"
    // and becomes "v1.2/serie.csv" below.
    if (dot >= 0 && !stem.mid(dot).contains(QLatin1Char('/')))
        stem.truncate(dot);
    while (!stem.isEmpty() && QStringLiteral("-_ .").contains(stem.back()))
        stem.chop(1);
    if (stem.isEmpty() || stem.endsWith(QLatin1Char('/')))
        stem += QStringLiteral("serie");
    return QDir(folder).filePath(stem + QStringLiteral(".csv"));
}

void SeriesRecording::begin()
{
    // The exchange empties next_, so a plan serves one series and the one after it keeps nothing
    // unless a plan is set again. recordPlan_ is a second copy because keep() drops current_ on a
    // failure, while end() still needs the folder and pattern for the record.
    current_ = std::exchange(next_, std::nullopt);
    recorded_ = current_.has_value();
    recordPlan_ = current_;
    record_ = adapter::SeriesCsvHeader(false);
    began_ = std::chrono::steady_clock::now();
    kept_ = 0;
}

bool SeriesRecording::keep(std::span<const std::uint8_t> frame, QWidget* window)
{
    if (!current_)
        return false;
    const int number = kept_ + 1;
    std::string reason;
    // Both times are taken before the file is written, so a slow disk does not shift the frame's
    // time in the record.
    const auto now = std::chrono::steady_clock::now();
    const auto wall = std::chrono::system_clock::now();
    if (adapter::SaveFrame(frame, PathOf(*current_, number), current_->format, &reason)) {
        // The count moves on only after a successful write, so the files are numbered from 1
        // without gaps.
        kept_ = number;
        record_ += adapter::SeriesCsvRow(number, PathOf(*current_, number).string(),
                                         std::chrono::duration<double>(now - began_).count(), wall, std::nullopt);
        return true;
    }
    // The path is taken while the plan still exists. The plan is dropped before the box opens, so
    // active() is already false while the box is on the screen.
    const QString path = current_->filePath(number);
    current_.reset();
    ShowRecordingError(number, path, QString::fromLocal8Bit(reason), window);
    return false;
}

// recorded_ stays true after a failed frame, so the frames kept before it still get their record.
// The exchange clears it, and a second call writes nothing and returns false.
bool SeriesRecording::end(QWidget* window)
{
    current_.reset();
    if (recorded_)
        writeRecord(window);
    recordPlan_.reset();
    return std::exchange(recorded_, false);
}

void SeriesRecording::writeRecord(QWidget* window)
{
    // A series that kept no frame leaves no file, not even one with just the header.
    if (!recordPlan_ || kept_ == 0)
        return;
    const QString path = recordPlan_->recordPath();
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(record_.data()), record_.size());
    std::string reason;
    if (WriteFileWhole(std::filesystem::path(LocalBytesOf(path)), bytes, &reason))
        return;
    ShowErrorBox(QStringLiteral("SaveSeriesErrorBox"), QStringLiteral("Serie speichern"),
                 QStringLiteral("Die Liste der Bilder konnte nicht gespeichert werden:\n%1\n\n%2")
                     .arg(QDir::toNativeSeparators(ReadablePath(path)), QString::fromLocal8Bit(reason)),
                 window);
    InputGate::instance().takeEscapeState();
}

QString KeptFramesText(int frames)
{
    return frames == 1 ? QStringLiteral("1 Bild gespeichert") : QStringLiteral("%1 Bilder gespeichert").arg(frames);
}
