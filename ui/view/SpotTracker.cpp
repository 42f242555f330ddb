// SPDX-License-Identifier: MIT
#include "ui/view/SpotTracker.h"

#include "adapter/Records.h"
#include "link/SpotStream.h"
#include "platform/FileOutput.h"
#include "ui/runtime/ApplicationErrors.h"
#include "ui/runtime/ErrorBox.h"
#include "ui/runtime/EventPump.h"
#include "ui/runtime/ExitSignals.h"
#include "ui/runtime/InputGate.h"
#include "ui/runtime/KeyState.h"
#include "ui/runtime/LocalText.h"
#include "ui/runtime/WindowLink.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

using namespace camlink;

namespace {

using Clock = std::chrono::steady_clock;

// How far back the strip charts look, and how often the window shows new readings.
constexpr double kChartSeconds = 10.0;
// follow() stores every whole reply but redraws at most 25 times a second during the run, so
// drawing does not set the pace of the readings.
constexpr auto kShowEvery = std::chrono::milliseconds(40);
// The trail: the readings of the last seconds, fading, in at most so many strokes.
constexpr double kTrailSeconds = 2.0;
constexpr std::size_t kTrailStrokes = 600;

const QColor kXColour(0x1f, 0x6f, 0xd0);
const QColor kYColour(0xd0, 0x5a, 0x1f);
const QColor kBrightnessColour(0x30, 0x30, 0x30);

// Becomes null by itself when the window is destroyed, for example along with its owner, so
// ShowSpotTracker() can tell whether it must build a new one.
QPointer<TSpotTracker> openTracker;

// The readings of the last kChartSeconds as lines over time: X and Y (0..127), or the
// brightness (0..255).
class StripChart : public QWidget {
public:
    enum class Shows { Position, Brightness };
    StripChart(const TSpotTracker* tracker, Shows shows, QWidget* parent)
        : QWidget(parent), tracker_(tracker), shows_(shows)
    {
        setMinimumSize(420, shows == Shows::Position ? 160 : 90);
        setAccessibleName(shows == Shows::Position ? QStringLiteral("X und Y über die Zeit")
                                                   : QStringLiteral("Helligkeit über die Zeit"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The left margin of 34 holds the scale's numbers, which are drawn 30 wide, and the 18
        // below hold the caption with the time span.
        const QRectF plot = QRectF(rect()).adjusted(34, 6, -6, -18);
        painter.fillRect(rect(), palette().base());
        painter.setPen(QPen(palette().mid().color(), 0));
        painter.drawRect(plot);
        const double top = shows_ == Shows::Position ? 127.0 : 255.0;
        painter.setPen(palette().text().color());
        const QFont small = font();
        painter.setFont(small);
        // Marks the bottom, middle and top of the scale. The middle is cut to a whole number for
        // its label: 63 for positions, 127 for brightness.
        for (const double value : {0.0, top / 2, top}) {
            const double y = plot.bottom() - value / top * plot.height();
            painter.drawText(QRectF(0, y - 8, 30, 16), Qt::AlignRight | Qt::AlignVCenter, QString::number(int(value)));
        }
        painter.drawText(QRectF(plot.left(), plot.bottom() + 2, plot.width(), 16), Qt::AlignRight,
                         QStringLiteral("letzte %1 s").arg(int(kChartSeconds)));
        const auto& readings = tracker_->readings();
        if (readings.empty())
            return;
        // In the first ten seconds the span stays at 0 to 10 and the lines grow from the left;
        // after that it slides along. A last reading at 4 s shows 0 to 10, one at 25 s shows 15 to
        // 25.
        const double end = std::max(readings.back().seconds, kChartSeconds);
        const double begin = end - kChartSeconds;
        // The binary search needs the readings in order of time. They are, because follow()
        // appends them with times from a steady clock.
        const auto first = std::lower_bound(readings.begin(), readings.end(), begin,
                                            [](const TrackedSpot& r, double t) { return r.seconds < t; });
        const auto line = [&](auto value, const QColor& colour) {
            QPainterPath path;
            // One point per screen column at most: a fast run has far more readings.
            double lastX = -1;
            for (auto it = first; it != readings.end(); ++it) {
                const double x = plot.left() + (it->seconds - begin) / kChartSeconds * plot.width();
                // Skips a reading less than half a pixel to the right of the last point drawn. The
                // newest is drawn in any case, so the line reaches the present value.
                if (x - lastX < 0.5 && it + 1 != readings.end())
                    continue;
                const double y = plot.bottom() - double(value(it->values)) / top * plot.height();
                // The starting value of -1 marks an empty path. Real points lie at 34 or further
                // right, so the first one is never skipped as too close and opens the path with
                // moveTo().
                if (lastX < 0)
                    path.moveTo(x, y);
                else
                    path.lineTo(x, y);
                lastX = x;
            }
            painter.setPen(QPen(colour, 1.5));
            painter.drawPath(path);
        };
        // Set after the scale and caption are drawn, because those lie outside the plot and would
        // be cut off; from here on the lines stay inside it.
        painter.setClipRect(plot);
        if (shows_ == Shows::Position) {
            line([](const adapter::SpotValues& v) { return v.xPosition; }, kXColour);
            line([](const adapter::SpotValues& v) { return v.yPosition; }, kYColour);
        } else {
            line([](const adapter::SpotValues& v) { return v.brightness; }, kBrightnessColour);
        }
    }

private:
    const TSpotTracker* tracker_;
    Shows shows_;
};

// The camera's field with the spot's trail: the last readings, older ones fainter, and a
// cross on the newest.
class TrailField : public QWidget {
public:
    TrailField(const TSpotTracker* tracker, QWidget* parent) : QWidget(parent), tracker_(tracker)
    {
        // Two screen units per camera pixel, plus one for the border on each side. place() in
        // paintEvent() relies on this scale, so the two must change together.
        setFixedSize(2 * adapter::kFrameWidth + 2, 2 * adapter::kFrameRows + 2);
        setAccessibleName(QStringLiteral("Spur des Lichtpunkts"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(rect(), QColor(0x18, 0x18, 0x18));
        painter.setPen(QPen(QColor(0x60, 0x60, 0x60), 0));
        painter.drawRect(QRectF(0.5, 0.5, width() - 1, height() - 1));
        const auto& readings = tracker_->readings();
        // The first 1 steps over the border and the last moves to the middle of the pixel's
        // two-unit block. Camera column 10 covers 21 to 23 and is marked at 22.
        const auto place = [](const adapter::SpotValues& v) {
            return QPointF(1 + 2.0 * v.xPosition + 1, 1 + 2.0 * v.yPosition + 1);
        };
        if (readings.size() > 1) {
            // Age is measured from the newest reading and not from the clock, so the trail stops
            // fading when the run ends and remains to be looked at.
            const double now = readings.back().seconds;
            const auto first = std::lower_bound(readings.begin(), readings.end(), now - kTrailSeconds,
                                                [](const TrackedSpot& r, double t) { return r.seconds < t; });
            const std::size_t count = std::size_t(readings.end() - first);
            const std::size_t step = std::max<std::size_t>(1, count / kTrailStrokes);
            for (auto it = first; it + 1 < readings.end();) {
                // The stride is cut short at the end so that the last stroke lands exactly on the
                // newest reading. With a step of 3 and two readings left, it goes on by 2, and the
                // loop then ends.
                const auto next =
                    it + std::ptrdiff_t(std::min<std::size_t>(step, std::size_t(readings.end() - it - 1)));
                QColor colour(0xff, 0xd0, 0x40);
                // A stroke one second old is drawn at half strength. The floor of 0.1 keeps the
                // oldest visible: at 1.9 s the formula alone would give 0.05.
                colour.setAlphaF(float(std::max(0.1, 1.0 - (now - it->seconds) / kTrailSeconds)));
                painter.setPen(QPen(colour, 2.0, Qt::SolidLine, Qt::RoundCap));
                painter.drawLine(place(it->values), place(next->values));
                it = next;
            }
        }
        if (readings.empty())
            return;
        const QPointF at = place(readings.back().values);
        painter.setPen(QPen(QColor(0xff, 0x30, 0x30), 2.0));
        painter.drawLine(at - QPointF(6, 0), at + QPointF(6, 0));
        painter.drawLine(at - QPointF(0, 6), at + QPointF(0, 6));
    }

private:
    const TSpotTracker* tracker_;
};

// The figures, in the order of their labels.
enum Figure { Readings, Rate, MeanX, DevX, MinX, MaxX, MeanY, DevY, MinY, MaxY, MeanB, DevB, MinB, MaxB, FigureCount };

QString Decimal(double value, int places)
{
    return QString::number(value, 'f', places);
}

} // namespace

// Keeps a reference to the link, which must therefore outlive this window. linkOpen is kept and
// asked afresh at each start, since the connection may come and go while the window is open.
TSpotTracker::TSpotTracker(QWidget* owner, WindowLink& link, std::function<bool()> linkOpen)
    : QWidget(owner, Qt::Window), link_(link), linkOpen_(std::move(linkOpen))
{
    setObjectName(QStringLiteral("SpotTracker"));
    setWindowTitle(QStringLiteral("Skarvelo – Lichtpunkt"));
    auto* layout = new QVBoxLayout(this);

    auto* buttons = new QHBoxLayout;
    start_ = new QPushButton(QStringLiteral("Start"), this);
    stopButton_ = new QPushButton(QStringLiteral("Stopp"), this);
    save_ = new QPushButton(QStringLiteral("CSV speichern…"), this);
    state_ = new QLabel(this);
    state_->setAccessibleDescription(QStringLiteral("Zustand"));
    buttons->addWidget(start_);
    buttons->addWidget(stopButton_);
    buttons->addWidget(save_);
    buttons->addWidget(state_, 1);
    layout->addLayout(buttons);

    auto* plots = new QHBoxLayout;
    auto* charts = new QVBoxLayout;
    positions_ = new StripChart(this, StripChart::Shows::Position, this);
    brightness_ = new StripChart(this, StripChart::Shows::Brightness, this);
    auto* legend = new QLabel(QStringLiteral("<span style='color:%1'>━ X</span>&nbsp;&nbsp;"
                                             "<span style='color:%2'>━ Y</span>&nbsp;&nbsp;"
                                             "<span style='color:%3'>━ Helligkeit</span>")
                                  .arg(kXColour.name(), kYColour.name(), kBrightnessColour.name()),
                              this);
    charts->addWidget(positions_, 2);
    charts->addWidget(brightness_, 1);
    charts->addWidget(legend);
    plots->addLayout(charts, 1);
    trail_ = new TrailField(this, this);
    plots->addWidget(trail_, 0, Qt::AlignTop);
    layout->addLayout(plots, 1);

    auto* grid = new QGridLayout;
    const QStringList columns{QStringLiteral("Mittelwert"), QStringLiteral("Standardabweichung"),
                              QStringLiteral("Minimum"), QStringLiteral("Maximum")};
    const QStringList rows{QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Helligkeit")};
    // Sized before the labels are made, because addFigure() stores each one by index and does not
    // append.
    figures_.resize(FigureCount);
    const auto addFigure = [&](int figure, const QString& description, int row, int column) {
        auto* label = new QLabel(QStringLiteral("–"), this);
        label->setAccessibleDescription(description);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(label, row, column);
        figures_[std::size_t(figure)] = label;
    };
    grid->addWidget(new QLabel(QStringLiteral("Messwerte"), this), 0, 0);
    addFigure(Readings, QStringLiteral("Messwerte"), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Rate (Hz)"), this), 0, 2);
    addFigure(Rate, QStringLiteral("Rate in Hz"), 0, 3);
    for (int c = 0; c < columns.size(); ++c)
        grid->addWidget(new QLabel(columns[c], this), 1, c + 1, Qt::AlignRight);
    for (int r = 0; r < rows.size(); ++r) {
        grid->addWidget(new QLabel(rows[r], this), r + 2, 0);
        // The index relies on Figure listing mean, deviation, minimum and maximum together for X,
        // then Y, then brightness. Row 1, column 2 gives 2 + 4 + 2 = 8, which is MinY.
        // showFigures() counts the same way, so the enum, these columns and that method must
        // change together.
        for (int c = 0; c < columns.size(); ++c)
            addFigure(MeanX + 4 * r + c, columns[c] + QLatin1Char(' ') + rows[r], r + 2, c + 1);
    }
    layout->addLayout(grid);

    connect(start_, &QPushButton::clicked, this, [this] { startClick(); });
    connect(stopButton_, &QPushButton::clicked, this, [this] { stopClick(); });
    connect(save_, &QPushButton::clicked, this, [this] { saveClick(); });
    // Comes after the three buttons exist, since it sets their state. With no readings yet, saving
    // starts out disabled.
    setRunning(false);
    // The buttons here stop the run the handler is in; input to this window is never held.
    InputGate::instance().letThrough(this);
}

// Saving needs an idle window and at least one reading. The state of the save button is worked out
// here and nowhere else, so follow() calls this again after the loop, when the new readings are
// in.
void TSpotTracker::setRunning(bool running)
{
    running_ = running;
    start_->setEnabled(!running);
    stopButton_->setEnabled(running);
    save_->setEnabled(!running && !readings_.empty());
}

void TSpotTracker::startClick()
{
    // follow() lets events through while it runs, so a start could arrive in the middle of a run.
    // A second follow() nested in the first would clear the readings and mix its commands into the
    // replies still being read.
    if (running_)
        return;
    RunHandler([this] { follow(); });
}

// Just sets a flag. The loop in follow() looks at it between two readings, so a reply in progress
// is first read to its end or to its time-out.
void TSpotTracker::stopClick()
{
    stop_ = true;
}

// Asked before each spot command. The flag covers the stop button, closing the window and an ESC
// that reached this window as a key event; the poll covers an ESC noted elsewhere, and the last
// part ends the run when the program is to exit.
bool TSpotTracker::stopWanted() const
{
    return stop_ || PollEscapeKey() || ExitRequested();
}

void TSpotTracker::keyPressEvent(QKeyEvent* event)
{
    // ESC is taken here while a run is on; at other times it goes on to the base class like any
    // other key.
    if (event->key() == Qt::Key_Escape && running_) {
        stop_ = true;
        return;
    }
    QWidget::keyPressEvent(event);
}

void TSpotTracker::closeEvent(QCloseEvent* event)
{
    // Ends the run, but follow() is still on the call stack and goes on to use the labels and
    // readings. The window must therefore not be set to delete itself on closing.
    stop_ = true;
    QWidget::closeEvent(event);
}

// Spot command after spot command, each reply read byte by byte under the window's
// time-outs, as the capture handlers read; a reply that stops short ends the run.
void TSpotTracker::follow()
{
    // Asked before anything is cleared, so a start without a connection leaves the previous run's
    // readings on show and ready to be saved.
    if (!linkOpen_()) {
        state_->setText(QStringLiteral("Nicht verbunden"));
        return;
    }
    // The old readings go first, so that the showFigures() call below empties the charts and sets
    // the figures back to dashes.
    readings_.clear();
    // The flag may still be set from the last stop, or from closing the window while idle, and
    // would end the new run before its first command.
    stop_ = false;
    setRunning(true);
    state_->setText(QStringLiteral("Läuft – Stopp oder ESC beendet"));
    showFigures();
    // An ESC pressed before the start was meant for nothing that runs now.
    PollEscapeKey();
    WindowLink& link = link_;
    link.setCaptureTimeouts();
    const Clock::time_point start = Clock::now();
    Clock::time_point shown = start;
    QString ending = QStringLiteral("Beendet");
    while (!stopWanted()) {
        link.send(adapter::kSpotCommand);
        std::array<std::uint8_t, adapter::kSpotReplyBytes> reply{};
        bool whole = true;
        for (std::uint8_t& byte : reply) {
            // A result of 0 means that no byte came. The part of the reply already read is dropped
            // and makes no reading, while the readings before it stay.
            if (link.readByte(byte) == 0) {
                whole = false;
                break;
            }
        }
        if (!whole) {
            ending = QStringLiteral("Keine vollständige Antwort vom Adapter");
            break;
        }
        // Taken once the reply is complete. The time since the start comes from the steady clock,
        // so setting the system clock during a run does not disturb the charts or the rate; the
        // wall time goes along for the CSV.
        const Clock::time_point now = Clock::now();
        readings_.push_back({std::chrono::duration<double>(now - start).count(), std::chrono::system_clock::now(),
                             adapter::SpotValuesOf(reply)});
        if (now - shown >= kShowEvery) {
            shown = now;
            showFigures();
        }
        // Button clicks, key presses, closing and repainting reach the window here, as the loop
        // does not return to the event loop by itself. Without this call the stop button would
        // have no effect during a run.
        LetPendingEventsThrough();
    }
    setRunning(false);
    // Shows the readings that came after the last timed refresh, which the loop may have left out.
    showFigures();
    state_->setText(ending);
}

void TSpotTracker::showFigures()
{
    // Works the figures out anew from all the readings at each call, so there is no running state
    // to reset between runs. They start at the clock's zero point because the readings hold
    // seconds since the start: 2.5 s becomes zero point plus 2.5 s.
    SpotFigures figures(Clock::time_point{});
    for (const TrackedSpot& reading : readings_) {
        SpotReading r;
        r.values = reading.values;
        r.time = Clock::time_point{} +
                 std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(reading.seconds));
        figures.add(r);
    }
    // Without readings there is no mean, minimum or rate to show, so these labels get a dash; the
    // count itself shows 0.
    const bool any = !readings_.empty();
    figures_[Readings]->setText(QString::number(readings_.size()));
    figures_[Rate]->setText(any ? Decimal(figures.rateHz(), 1) : QStringLiteral("–"));
    const std::array<const RunningFigures*, 3> rows{&figures.x(), &figures.y(), &figures.brightness()};
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const RunningFigures& f = *rows[r];
        const std::size_t at = MeanX + 4 * r;
        figures_[at]->setText(any ? Decimal(f.mean(), 2) : QStringLiteral("–"));
        figures_[at + 1]->setText(any ? Decimal(f.standardDeviation(), 2) : QStringLiteral("–"));
        figures_[at + 2]->setText(any ? Decimal(f.minimum(), 0) : QStringLiteral("–"));
        figures_[at + 3]->setText(any ? Decimal(f.maximum(), 0) : QStringLiteral("–"));
    }
    positions_->update();
    brightness_->update();
    trail_->update();
}

// One header, then one row per reading in the order they came. It covers the whole run, not just
// the ten seconds in the charts.
std::string TSpotTracker::csv() const
{
    std::string text = adapter::SpotCsvHeader();
    for (const TrackedSpot& r : readings_)
        text += adapter::SpotCsvRow(r.seconds, r.wall, r.values);
    return text;
}

void TSpotTracker::saveClick()
{
    // Repeats the condition of the save button, so the readings are not written while follow() is
    // still adding to them.
    if (running_ || readings_.empty())
        return;
    // The quotes in the format keep the name's own letters literal. Without them, the h in
    // "lichtpunkt" would be replaced by the hour.
    const QString proposed = QDir::current().filePath(
        QDateTime::currentDateTime().toString(QStringLiteral("'lichtpunkt-'yyyy-MM-dd-HHmmss'.csv'")));
    const QString path =
        QFileDialog::getSaveFileName(this, QStringLiteral("CSV speichern"), proposed, QStringLiteral("CSV (*.csv)"),
                                     nullptr, QFileDialog::DontUseNativeDialog);
    if (path.isEmpty())
        return;
    // The span below only points into this string, so the string must live until the file is
    // written.
    const std::string text = csv();
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    std::string reason;
    if (WriteFileWhole(std::filesystem::path(LocalBytesOf(path)), bytes, &reason)) {
        state_->setText(QStringLiteral("%1 Messwerte gespeichert").arg(readings_.size()));
        return;
    }
    // After a failed write the readings are still in memory, and the user can save again to
    // another place.
    ShowErrorBox(QStringLiteral("SaveCsvErrorBox"), QStringLiteral("CSV speichern"),
                 QStringLiteral("Die Messwerte konnten nicht gespeichert werden:\n%1\n\n%2")
                     .arg(QDir::toNativeSeparators(ReadablePath(path)), QString::fromLocal8Bit(reason)),
                 this);
}

void ShowSpotTracker(QWidget* owner, WindowLink& link, std::function<bool()> linkOpen)
{
    // The arguments count only when the window is first made. While it exists, later calls just
    // bring it forward, and it goes on using its first link and linkOpen.
    if (!openTracker)
        openTracker = new TSpotTracker(owner, link, std::move(linkOpen));
    openTracker->show();
    openTracker->raise();
    openTracker->activateWindow();
}

// Null before the window is first shown and after it is destroyed. A window that was merely closed
// is hidden and still returned, with its readings.
TSpotTracker* SpotTracker()
{
    return openTracker;
}
