// SPDX-License-Identifier: MIT
#include "ui/view/FrameViewer.h"

#include "adapter/Protocol.h"
#include "ui/view/FrameView.h"
#include "ui/runtime/InputGate.h"
#include "ui/view/SeriesMeter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace {

// Zoom values run from 0 to this. 0 means "fit", 1 and up are multiples of the camera pixel. The
// entries of the zoom box are in the same order, so its index is the zoom value itself.
constexpr int kMostZoom = 16;
constexpr int kHistogramHeight = 80;
constexpr int kCrossArm = 5; // camera pixels either side of the spot
const QString kTitle = QStringLiteral("Skarvelo – Ansicht");

// Copies the frame line by line, because a QImage may pad its scan lines while the frame's rows
// follow each other without a gap. A frame shorter than a full one gives an all black image, so
// the copy does not read past its end.
QImage FrameImage(const std::vector<std::uint8_t>& frame)
{
    QImage image(adapter::kFrameWidth, adapter::kFrameRows, QImage::Format_Grayscale8);
    image.fill(0);
    if (frame.size() < std::size_t(adapter::kFrameBytes))
        return image;
    for (int row = 0; row < adapter::kFrameRows; ++row)
        std::memcpy(image.scanLine(row), frame.data() + std::size_t(row) * adapter::kFrameWidth,
                    adapter::kFrameWidth);
    return image;
}

// Two decimals with a decimal comma: 7.5 becomes "7,50".
QString Number(double value)
{
    return QLocale(QLocale::German).toString(value, 'f', 2);
}

// Nothing when the text is empty, is not a whole number or does not fit an int, so callers can
// tell that apart from a real 0.
std::optional<int> FieldNumber(const QLineEdit* field)
{
    bool ok = false;
    const int value = field->text().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

} // namespace

// The picture: drawn in the screen's own pixels, so that every camera pixel is a block of
// whole screen pixels and nothing is blended.
class FrameCanvas : public QWidget {
public:
    // Mouse tracking delivers moves without a button held, which the readout and the open hand
    // cursor need.
    explicit FrameCanvas(TFrameViewer* viewer) : QWidget(viewer), viewer_(viewer)
    {
        setMouseTracking(true);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAccessibleName(QStringLiteral("Bild"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The canvas promises Qt to paint itself opaquely, so its whole area must be filled before
        // the early return and around the picture.
        painter.fillRect(rect(), palette().color(QPalette::Dark));
        if (!viewer_->view_ || viewer_->view_->frame().empty())
            return;
        const qreal ratio = devicePixelRatioF();
        const int factor = viewer_->devicePixelsPerCameraPixel();
        painter.save();
        // Cancels the display scale, so the coordinates below, the cross included, count screen
        // pixels. At a scale of 1.5 and zoom 3, each camera pixel is 5 screen pixels wide (4.5
        // rounded) and the picture 640.
        painter.scale(1.0 / ratio, 1.0 / ratio);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(QRect(0, 0, adapter::kFrameWidth * factor, adapter::kFrameRows * factor),
                          FrameImage(viewer_->view_->frame()));
        paintSpot(painter, factor);
        painter.restore();
    }

private:
    // Draws a cross at the spot the three fields name, in camera pixels. It reads their text at
    // every paint, so the canvas only has to be repainted when a field changes.
    void paintSpot(QPainter& painter, int factor)
    {
        if (!viewer_->spotShown_->isChecked())
            return;
        const std::optional<int> x = FieldNumber(viewer_->spotX_);
        const std::optional<int> y = FieldNumber(viewer_->spotY_);
        const std::optional<int> brightness = FieldNumber(viewer_->spotBrightness_);
        // No brightness, no spot: the cleared fields read "0".
        if (!x || !y || !brightness || *brightness == 0)
            return;
        // The middle of the block, not its corner: x = 10 at factor 4 gives 42, and the arm of 20
        // runs from 22 to 62.
        const int centreX = *x * factor + factor / 2;
        const int centreY = *y * factor + factor / 2;
        const int arm = kCrossArm * factor;
        painter.setPen(QPen(QColor(255, 40, 40), std::max(1, factor / 2)));
        painter.drawLine(centreX - arm, centreY, centreX + arm, centreY);
        painter.drawLine(centreX, centreY - arm, centreX, centreY + arm);
    }

    // Kept as a pointer of its own, since the scroll area takes the canvas over and the viewer is
    // then no longer its direct parent.
    TFrameViewer* viewer_;
};

// 256 bins, one per grey value, scaled to the fullest.
class Histogram : public QWidget {
public:
    explicit Histogram(TFrameViewer* viewer) : QWidget(viewer), viewer_(viewer)
    {
        setMinimumHeight(kHistogramHeight);
        setAccessibleName(QStringLiteral("Histogramm"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Base));
        if (!viewer_->view_ || viewer_->view_->frame().empty())
            return;
        std::array<int, 256> bins{};
        // Counts the whole frame, including pixels still black because their byte has not arrived.
        // While a frame builds up, bin 0 can therefore be the fullest and flatten the others.
        for (const std::uint8_t grey : viewer_->view_->frame())
            ++bins[grey];
        const int fullest = *std::max_element(bins.begin(), bins.end());
        if (fullest == 0)
            return;
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette().color(QPalette::Text));
        // Left fractional, so that the 256 bars fill the width at any window size.
        const qreal binWidth = width() / 256.0;
        for (int grey = 0; grey < 256; ++grey) {
            // The fullest bin reaches the full height. With 1200 as the fullest, a bin of 300 at
            // height 80 gives a bar of 20.
            const qreal barHeight = height() * qreal(bins[grey]) / fullest;
            painter.drawRect(QRectF(grey * binWidth, height() - barHeight, binWidth, barHeight));
        }
    }

private:
    TFrameViewer* viewer_;
};

// The window belongs to `owner` and is destroyed with it. The three fields and the meter are
// neither owned nor checked for null, so they must exist as long as the viewer is in use.
TFrameViewer::TFrameViewer(QWidget* owner, TPaintBox* view, QLineEdit* spotX, QLineEdit* spotY,
                           QLineEdit* spotBrightness, SeriesMeter* meter)
    : QWidget(owner, Qt::Window), view_(view), spotX_(spotX), spotY_(spotY), spotBrightness_(spotBrightness),
      meter_(meter)
{
    setObjectName(QStringLiteral("FrameViewer"));
    setWindowTitle(kTitle);
    auto* layout = new QVBoxLayout(this);
    auto* controls = new QHBoxLayout;
    zoomBox_ = new QComboBox(this);
    zoomBox_->setAccessibleName(QStringLiteral("Zoom"));
    zoomBox_->addItem(QStringLiteral("Einpassen"));
    for (int zoom = 1; zoom <= kMostZoom; ++zoom)
        zoomBox_->addItem(QStringLiteral("%1x").arg(zoom));
    // Without focus, the arrow keys do not change the zoom after the box was used with the mouse.
    zoomBox_->setFocusPolicy(Qt::NoFocus);
    spotShown_ = new QCheckBox(QStringLiteral("Lichtpunkt"), this);
    spotShown_->setChecked(true);
    spotShown_->setFocusPolicy(Qt::NoFocus);
    readout_ = new QLabel(this);
    readout_->setObjectName(QStringLiteral("Readout"));
    readout_->setAccessibleDescription(QStringLiteral("Bildpunkt unter der Maus"));
    readout_->setTextFormat(Qt::PlainText);
    // Room for the longest text, so the controls do not shift while the mouse moves over the
    // picture.
    readout_->setMinimumWidth(readout_->fontMetrics().horizontalAdvance(QStringLiteral("x 127  y 119  Wert 255")));
    controls->addWidget(zoomBox_);
    controls->addWidget(spotShown_);
    controls->addStretch();
    controls->addWidget(readout_);
    layout->addLayout(controls);

    canvas_ = new FrameCanvas(this);
    // Canvas and viewport are both watched: mouse moves and buttons matter on the canvas, resizing
    // on the viewport, the wheel on either.
    canvas_->installEventFilter(this);
    scroll_ = new QScrollArea(this);
    scroll_->setWidget(canvas_);
    scroll_->viewport()->installEventFilter(this);
    scroll_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(scroll_, 1);

    histogram_ = new Histogram(this);
    layout->addWidget(histogram_);
    figures_ = new QLabel(this);
    figures_->setObjectName(QStringLiteral("Figures"));
    figures_->setAccessibleDescription(QStringLiteral("Serie"));
    figures_->setTextFormat(Qt::PlainText);
    layout->addWidget(figures_);

    // Connected only now: adding the first entry already changes the current index, and setZoom
    // needs the canvas, the scroll area and the readout.
    connect(zoomBox_, &QComboBox::currentIndexChanged, this, [this](int index) { setZoom(index); });
    connect(spotShown_, &QCheckBox::toggled, canvas_, qOverload<>(&QWidget::update));
    for (QLineEdit* field : {spotX_, spotY_, spotBrightness_})
        connect(field, &QLineEdit::textChanged, canvas_, qOverload<>(&QWidget::update));
    connect(view, &TPaintBox::presented, this, &TFrameViewer::frameChanged);
    connect(meter_, &SeriesMeter::changed, this, &TFrameViewer::showFigures);
    // Zooming and looking at the picture start no work: the input gate lets them through
    // while a capture runs, so the view can be used on a running series.
    InputGate::instance().letThrough(this);
    // Room for about four times the camera picture, with the histogram and the rows of controls
    // and figures: 552 x 660.
    resize(4 * adapter::kFrameWidth + 40, 4 * adapter::kFrameRows + kHistogramHeight + 100);
    placeCanvas();
    showFigures();
}

// Setting the box calls this again through its signal. As zoom_ is stored first, the nested call
// finds the index equal and goes no deeper.
void TFrameViewer::setZoom(int zoom)
{
    zoom_ = std::clamp(zoom, 0, kMostZoom);
    if (zoomBox_->currentIndex() != zoom_)
        zoomBox_->setCurrentIndex(zoom_);
    placeCanvas();
}

// From "fit", a step goes to the whole multiple next to what fit shows.
void TFrameViewer::zoomIn(std::optional<QPointF> at)
{
    // If fit shows 7 screen pixels per camera pixel at a display scale of 2, that is 3.5 times,
    // cut to 3, and the step in goes to 4.
    const int now = zoom_ == 0 ? std::max(1, int(devicePixelsPerCameraPixel() / devicePixelRatioF())) : zoom_;
    zoomAbout(std::min(kMostZoom, now + 1), at);
}

// Stops at 1 and does not fall back to "fit", which is 0.
void TFrameViewer::zoomOut(std::optional<QPointF> at)
{
    const int now = zoom_ == 0 ? std::max(1, int(devicePixelsPerCameraPixel() / devicePixelRatioF())) : zoom_;
    zoomAbout(std::max(1, now - 1), at);
}

QWidget* TFrameViewer::pictureArea() const
{
    return scroll_->viewport();
}

// The point of the picture under `at` stays under it, as far as the scroll range allows.
void TFrameViewer::zoomAbout(int zoom, std::optional<QPointF> at)
{
    QWidget* area = scroll_->viewport();
    // Both the anchor and `at` are in viewport coordinates; without a point, the middle of the
    // area stays in place.
    const QPointF anchor = at.value_or(QPointF(area->width() / 2.0, area->height() / 2.0));
    const bool mouseOnPicture = mouse_.has_value();
    // mouse_ is relative to the canvas, which is about to move. It is held relative to the
    // viewport here and turned back once the scroll bars are set.
    const QPointF mouseInArea = mouse_.value_or(QPointF()) + QPointF(canvas_->pos());
    const qreal ratio = devicePixelRatioF();
    // The anchor in camera pixels, with its fraction, taken before setZoom changes the factor.
    // Going from 2 to 3 at scale 1, with the canvas at -50 and the anchor at 100, this is 75; that
    // point then lies at 225, so the scroll bar goes to 125.
    const QPointF camera = (anchor - QPointF(canvas_->pos())) * ratio / devicePixelsPerCameraPixel();
    setZoom(zoom);
    const QPointF onPicture = camera * devicePixelsPerCameraPixel() / ratio;
    scroll_->horizontalScrollBar()->setValue(int(std::lround(onPicture.x() - anchor.x())));
    scroll_->verticalScrollBar()->setValue(int(std::lround(onPicture.y() - anchor.y())));
    // The mouse has not moved, the picture under it has.
    if (mouseOnPicture)
        mouse_ = mouseInArea - QPointF(canvas_->pos());
    // setZoom has already updated the readout, but with the old mouse position.
    updateReadout();
}

bool TFrameViewer::pictureLargerThanArea() const
{
    return zoom_ != 0 && (canvas_->width() > scroll_->viewport()->width() ||
                          canvas_->height() > scroll_->viewport()->height());
}

// A picture larger than its area is moved with the left mouse button held.
void TFrameViewer::dragPicture(QEvent* event)
{
    // Valid because eventFilter passes only mouse presses, moves and releases here.
    const auto* mouse = static_cast<QMouseEvent*>(event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (mouse->button() == Qt::LeftButton && pictureLargerThanArea()) {
            // Global coordinates, since the canvas moves under the mouse as it scrolls and its own
            // coordinates move with it.
            dragFrom_ = mouse->globalPosition();
            scrollAtDragStart_ = {scroll_->horizontalScrollBar()->value(), scroll_->verticalScrollBar()->value()};
            canvas_->setCursor(Qt::ClosedHandCursor);
        }
        break;
    case QEvent::MouseMove:
        if (dragFrom_) {
            const QPoint moved = (mouse->globalPosition() - *dragFrom_).toPoint();
            // Counted from the start of the drag, not from the last move, so rounding does not add
            // up. Dragging 30 to the right scrolls back by 30.
            scroll_->horizontalScrollBar()->setValue(scrollAtDragStart_.x() - moved.x());
            scroll_->verticalScrollBar()->setValue(scrollAtDragStart_.y() - moved.y());
        } else if (pictureLargerThanArea()) {
            canvas_->setCursor(Qt::OpenHandCursor);
        } else {
            canvas_->unsetCursor();
        }
        break;
    case QEvent::MouseButtonRelease:
        if (dragFrom_ && mouse->button() == Qt::LeftButton) {
            dragFrom_.reset();
            canvas_->setCursor(pictureLargerThanArea() ? Qt::OpenHandCursor : Qt::ArrowCursor);
        }
        break;
    default:
        break;
    }
}

// The one factor that painting, sizing and mouse lookup share, so they agree on where a camera
// pixel lies. It is whole and at least 1.
int TFrameViewer::devicePixelsPerCameraPixel() const
{
    const qreal ratio = devicePixelRatioF();
    if (zoom_ > 0)
        return std::max(1, int(std::lround(zoom_ * ratio)));
    const QSize room = scroll_->viewport()->size() * ratio;
    // Whole division keeps the blocks equal: an area of 750 x 625 screen pixels gives 5 both ways.
    // In an area smaller than the frame the factor stays 1 and the picture is cut off.
    return std::max(1, std::min(room.width() / adapter::kFrameWidth, room.height() / adapter::kFrameRows));
}

void TFrameViewer::placeCanvas()
{
    if (zoom_ == 0) {
        // The scroll area now sizes the canvas to its viewport, so nothing scrolls; the picture
        // takes the top left and the rest stays dark.
        scroll_->setWidgetResizable(true);
    } else {
        // Must come before the resize, or the scroll area would stretch the canvas back to its
        // viewport.
        scroll_->setWidgetResizable(false);
        const qreal ratio = devicePixelRatioF();
        const int factor = devicePixelsPerCameraPixel();
        // Rounded up so the last column and row are not cut: 640 screen pixels at a scale of 1.5
        // are 426.67 units, so 427.
        canvas_->resize(int(std::ceil(adapter::kFrameWidth * factor / ratio)),
                        int(std::ceil(adapter::kFrameRows * factor / ratio)));
    }
    canvas_->update();
    updateReadout();
}

std::optional<QPoint> TFrameViewer::cameraPixelAt(QPointF canvasPoint) const
{
    if (!view_ || view_->frame().empty())
        return std::nullopt;
    // In the screen's pixels: at a display scale a camera pixel may start half way
    // between two of the program's units.
    const int factor = devicePixelsPerCameraPixel();
    const qreal ratio = devicePixelRatioF();
    const int x = int(std::floor(canvasPoint.x() * ratio / factor));
    const int y = int(std::floor(canvasPoint.y() * ratio / factor));
    // The canvas can be larger than the picture, above all in "fit", so points on the dark margin
    // give nothing.
    if (canvasPoint.x() < 0 || canvasPoint.y() < 0 || x >= adapter::kFrameWidth || y >= adapter::kFrameRows)
        return std::nullopt;
    return QPoint(x, y);
}

QString TFrameViewer::readout() const
{
    return readout_->text();
}

void TFrameViewer::updateReadout()
{
    const std::optional<QPoint> pixel = mouse_ ? cameraPixelAt(*mouse_) : std::nullopt;
    if (!pixel) {
        readout_->clear();
        return;
    }
    // cameraPixelAt returns a pixel only when there is a view with a frame and the point lies
    // inside it. x 5, y 2 is byte 261.
    const int grey = view_->frame()[std::size_t(pixel->y() * adapter::kFrameWidth + pixel->x())];
    readout_->setText(QStringLiteral("x %1  y %2  Wert %3").arg(pixel->x()).arg(pixel->y()).arg(grey));
}

void TFrameViewer::frameChanged()
{
    // Hidden, there is nothing to redraw; canvas and histogram read the current frame whenever
    // they are painted.
    if (!isVisible())
        return;
    canvas_->update();
    histogram_->update();
    updateReadout();
}

void TFrameViewer::showFigures()
{
    // The dash stands only while no series has run; one that is running without a frame yet shows
    // 0 Bilder.
    if (meter_->frames() == 0 && !meter_->running()) {
        figures_->setText(QStringLiteral("Serie: –"));
        return;
    }
    figures_->setText(QStringLiteral("Serie: %1 Bilder, %2 Bilder/s (Leitung höchstens %3 Bilder/s)")
                          .arg(meter_->frames())
                          .arg(Number(meter_->framesPerSecond()), Number(meter_->lineLimit())));
}

void TFrameViewer::keyPressEvent(QKeyEvent* event)
{
    const bool control = event->modifiers().testFlag(Qt::ControlModifier);
    // Without Ctrl no case matches, and the key goes on to the base class.
    switch (control ? event->key() : Qt::Key_unknown) {
    case Qt::Key_Plus:
    // On many keyboards plus is Shift and the equals key, so Ctrl with that key zooms in without
    // Shift.
    case Qt::Key_Equal:
        zoomIn();
        return;
    case Qt::Key_Minus:
        zoomOut();
        return;
    case Qt::Key_0:
        setZoom(0);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

bool TFrameViewer::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Wheel:
        if (watched == scroll_->viewport() || watched == canvas_) {
            const auto* wheel = static_cast<QWheelEvent*>(event);
            const int steps = wheel->angleDelta().y();
            // zoomAbout expects viewport coordinates, so a position on the canvas is shifted by
            // where the canvas lies.
            const QPointF at = watched == canvas_ ? wheel->position() + QPointF(canvas_->pos()) : wheel->position();
            if (steps > 0)
                zoomIn(at);
            else if (steps < 0)
                zoomOut(at);
            // Consumed even when there is no vertical step, so the scroll area does not scroll as
            // well.
            return true;
        }
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
        if (watched == canvas_)
            dragPicture(event);
        break;
    case QEvent::MouseMove:
        if (watched == canvas_) {
            dragPicture(event);
            mouse_ = static_cast<QMouseEvent*>(event)->position();
            updateReadout();
        }
        break;
    case QEvent::Leave:
        if (watched == canvas_) {
            mouse_.reset();
            updateReadout();
        }
        break;
    case QEvent::Resize:
        // Only "fit" depends on the size of the area; at a fixed zoom the picture stays as it is.
        if (watched == scroll_->viewport() && zoom_ == 0) {
            canvas_->update();
            updateReadout();
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

namespace {
// Becomes null by itself when the viewer is destroyed with its owner, so the next call makes a new
// one.
QPointer<TFrameViewer> openViewer;
}

void ShowFrameViewer(QWidget* owner, TPaintBox* view, QLineEdit* spotX, QLineEdit* spotY, QLineEdit* spotBrightness,
                     SeriesMeter* meter)
{
    // Closing the window only hides it, so its zoom is kept for the next time. While it exists,
    // the arguments of later calls are not used.
    if (!openViewer)
        openViewer = new TFrameViewer(owner, view, spotX, spotY, spotBrightness, meter);
    openViewer->show();
    openViewer->raise();
    openViewer->activateWindow();
}

// Null before the first ShowFrameViewer and after the viewer was destroyed; a closed viewer is
// still returned.
TFrameViewer* FrameViewer()
{
    return openViewer;
}
