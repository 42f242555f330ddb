// SPDX-License-Identifier: MIT
#pragma once

#include "adapter/Protocol.h"

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <vector>

class QLabel;
class QPushButton;
class WindowLink;

// One reading of the tracker: the spot values and when their reply was whole.
struct TrackedSpot {
    double seconds = 0; // since "Start", on the monotonic clock
    std::chrono::system_clock::time_point wall;
    adapter::SpotValues values;
};

// "Skarvelo – Lichtpunkt": follows the spot over time. "Start" sends spot command after
// spot command until "Stopp" or ESC, as the window's series does: the loop runs in the
// handler on the GUI thread and lets the window's events through while it waits, so the
// plots keep painting; the main window's input waits until it ends. It shows X and Y over
// the last seconds as a strip chart, the brightness below it, the trail of the spot on
// the camera's 128 x 120 field, and the run's figures (readings, rate, mean, standard
// deviation, minimum and maximum of X, Y and brightness) as labels a screen reader reads.
// "CSV speichern…" keeps the run through the safe file writer.
class TSpotTracker : public QWidget {
    Q_OBJECT
public:
    // `owner`: the window it belongs to; `link`: the port it follows the spot over;
    // `linkOpen`: whether that port is open now (asked at every start).
    TSpotTracker(QWidget* owner, WindowLink& link, std::function<bool()> linkOpen);

    const std::vector<TrackedSpot>& readings() const { return readings_; }
    bool running() const { return running_; }

    // The handlers of the three buttons.
    void startClick();
    void stopClick();
    void saveClick();

    // The run as CSV (time_s,wall_time,brightness,y,x,threshold).
    std::string csv() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void follow();
    bool stopWanted() const;
    void showFigures();
    void setRunning(bool running);

    WindowLink& link_;
    std::function<bool()> linkOpen_;
    std::vector<TrackedSpot> readings_;
    bool running_ = false;
    bool stop_ = false;
    QPushButton* start_ = nullptr;
    QPushButton* stopButton_ = nullptr;
    QPushButton* save_ = nullptr;
    QLabel* state_ = nullptr;
    QWidget* positions_ = nullptr;
    QWidget* brightness_ = nullptr;
    QWidget* trail_ = nullptr;
    std::vector<QLabel*> figures_;
};

// Opens the tracker of `form`, or brings it forward when it is open.
void ShowSpotTracker(QWidget* owner, WindowLink& link, std::function<bool()> linkOpen);
// The tracker, once opened.
TSpotTracker* SpotTracker();
