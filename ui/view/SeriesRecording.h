// SPDX-License-Identifier: MIT
#pragma once

#include "adapter/FrameImage.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

class QWidget;

// Where "Serie speichern…" keeps a series: a folder, a name pattern with the frame number
// (as the client's -o takes it) and the format the files get, whatever their names end in.
struct SeriesPlan {
    QString folder;
    QString pattern;
    adapter::FrameFormat format = adapter::FrameFormat::Png;

    // The file of frame `number` (from 1) of the series.
    QString filePath(int number) const;
    // The record beside the frames: the pattern without its frame number and its ending,
    // as CSV ("bild-%04d.png": "bild.csv"; "serie.csv" when nothing is left).
    QString recordPath() const;
};

// The recording of a series. A plan is set for the next series, which takes it when it
// begins; from then on every complete frame is written through the safe writer of
// "Bild speichern…", once per frame and never from the capture's byte loop. When the
// series ends, a record of the frames kept goes beside them, as the client's series
// --csv writes it (frame, file, time since the series began, wall clock).
class SeriesRecording : public QObject {
public:
    using QObject::QObject;

    // The next series keeps its frames as `plan` says; nullopt: it keeps none.
    void setPlan(std::optional<SeriesPlan> plan) { next_ = std::move(plan); }
    const std::optional<SeriesPlan>& plan() const { return next_; }

    // A series begins: it takes the plan, if one is set.
    void begin();
    // Whether the running series writes its frames.
    bool active() const { return current_.has_value(); }
    // Writes the next complete frame. A frame that cannot be written ends the recording
    // with a box over `window` naming the frame and the system's reason; the frames before
    // it stay. Returns whether the frame was kept.
    bool keep(std::span<const std::uint8_t> frame, QWidget* window);
    // The series is over: the record of its frames goes beside them (a failure shows a
    // box over `window`). Returns whether it was recorded.
    bool end(QWidget* window = nullptr);
    int kept() const { return kept_; }

private:
    void writeRecord(QWidget* window);

    std::optional<SeriesPlan> next_;
    std::optional<SeriesPlan> current_;
    std::optional<SeriesPlan> recordPlan_;
    std::string record_;
    std::chrono::steady_clock::time_point began_{};
    bool recorded_ = false;
    int kept_ = 0;
};

// What the message panel says of a recording: "1 Bild gespeichert", "12 Bilder gespeichert".
QString KeptFramesText(int frames);
