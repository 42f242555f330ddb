// SPDX-License-Identifier: MIT
#pragma once

#include <QElapsedTimer>
#include <QObject>

#include "link/LineSettings.h"

// The figures of the running series: how many frames it has brought and how fast, beside
// the most the line can carry. Told once per frame, never per byte.
class SeriesMeter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // A series begins on `line`, whose speed and bits per byte (start, data, parity and
    // stop bits) give the most frames it can carry.
    void start(const camlink::LineSettings& line);
    void frameDone();
    void stop();

    bool running() const { return running_; }
    int frames() const { return frames_; }
    // Frames per second since the series began; 0 before its first frame.
    double framesPerSecond() const;
    // The most frames a second the line can carry: its bytes a second over a frame's bytes.
    double lineLimit() const { return lineLimit_; }

signals:
    void changed();

private:
    bool running_ = false;
    int frames_ = 0;
    double lineLimit_ = 0.0;
    QElapsedTimer clock_;
    qint64 lastFrameNs_ = 0;
};
