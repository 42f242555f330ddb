// SPDX-License-Identifier: MIT
#include "ui/view/FrameView.h"

#include "adapter/Protocol.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QtMath>

namespace {

constexpr int kCameraRowPixels = 128;
constexpr int kClearedWidth = 257;
constexpr int kClearedHeight = 241;
// Where the screen does not say how often it refreshes.
constexpr qreal kUsualRefreshRate = 60.0;

QRgb Grey(std::uint8_t level)
{
    return qRgb(level, level, level);
}

} // namespace

TPaintBox::TPaintBox(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Every pixel of the box is drawn by paintEvent, so Qt need not paint what lies beneath.
    setAttribute(Qt::WA_OpaquePaintEvent);
    surface_ = QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
    surface_.fill(Qt::transparent);
    pixels_ = reinterpret_cast<QRgb*>(surface_.bits());
    presentSoon_.setSingleShot(true);
    connect(&presentSoon_, &QTimer::timeout, this, &TPaintBox::present);
}

void TPaintBox::resizeEvent(QResizeEvent*)
{
    QImage resized(size(), QImage::Format_ARGB32_Premultiplied);
    resized.fill(Qt::transparent);
    QPainter painter(&resized);
    painter.drawImage(0, 0, surface_);
    painter.end();
    surface_ = std::move(resized);
    pixels_ = reinterpret_cast<QRgb*>(surface_.bits());
    backdrop_ = QImage();
}

// What lies beneath looks different after these; Qt repaints the box after each.
void TPaintBox::changeEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
        backdrop_ = QImage();
        break;
    default:
        break;
    }
    QWidget::changeEvent(event);
}

// The window moved to a screen of another scale, or its screen changed its scale.
bool TPaintBox::event(QEvent* event)
{
    if (event->type() == QEvent::ScreenChangeInternal)
        backdrop_ = QImage();
    return QWidget::event(event);
}

void TPaintBox::setPixel(int x, int y, QRgb colour)
{
    if (x < 0 || y < 0 || x >= surface_.width() || y >= surface_.height())
        return;
    // The surface is ours alone, so its pixels can be written in place.
    pixels_[y * surface_.width() + x] = colour;
    markDirty(x, y, x, y);
}

void TPaintBox::setBlock(int x, int y, QRgb colour)
{
    const int width = surface_.width();
    if (x < 0 || y < 0 || x + 1 >= width || y + 1 >= surface_.height()) {
        setPixel(x, y, colour);
        setPixel(x + 1, y, colour);
        setPixel(x, y + 1, colour);
        setPixel(x + 1, y + 1, colour);
        return;
    }
    QRgb* top = pixels_ + y * width + x;
    top[0] = colour;
    top[1] = colour;
    top[width] = colour;
    top[width + 1] = colour;
    markDirty(x, y, x + 1, y + 1);
}

void TPaintBox::fillAndClearOutside(const QRect& area, QRgb colour)
{
    const QRect inside = area & surface_.rect();
    for (int y = 0; y < surface_.height(); ++y)
        for (int x = 0; x < surface_.width(); ++x)
            pixels_[y * surface_.width() + x] = inside.contains(x, y) ? colour : qRgba(0, 0, 0, 0);
    markDirty(0, 0, surface_.width() - 1, surface_.height() - 1);
}

QRgb TPaintBox::pixel(int x, int y) const
{
    return surface_.pixel(x, y);
}

// Blocks arrive by the thousand; collect them and show the changed area at the next
// refresh. The timer runs while a capture lets events through, so a frame builds up on
// the screen as it arrives.
void TPaintBox::markDirty(int left, int top, int right, int bottom)
{
    if (dirtyRight_ < dirtyLeft_) {
        dirtyLeft_ = left;
        dirtyTop_ = top;
        dirtyRight_ = right;
        dirtyBottom_ = bottom;
    } else {
        dirtyLeft_ = std::min(dirtyLeft_, left);
        dirtyTop_ = std::min(dirtyTop_, top);
        dirtyRight_ = std::max(dirtyRight_, right);
        dirtyBottom_ = std::max(dirtyBottom_, bottom);
    }
    if (presentSoon_.isActive())
        return;
    const qint64 interval = refreshIntervalMs();
    const qint64 since = sincePresent_.isValid() ? sincePresent_.elapsed() : interval;
    presentSoon_.start(static_cast<int>(std::max<qint64>(0, interval - since)));
}

// Bytes arrive in bursts every millisecond; the screen shows a change at its next
// refresh at the earliest, so showing them more often is work nobody sees.
int TPaintBox::refreshIntervalMs() const
{
    const QScreen* shownOn = screen();
    const qreal rate = shownOn && shownOn->refreshRate() >= 1.0 ? shownOn->refreshRate() : kUsualRefreshRate;
    return std::max(1, static_cast<int>(1000.0 / rate));
}

void TPaintBox::present()
{
    if (dirtyRight_ < dirtyLeft_)
        return;
    const QRect changed(QPoint(dirtyLeft_, dirtyTop_), QPoint(dirtyRight_, dirtyBottom_));
    dirtyLeft_ = dirtyTop_ = 0;
    dirtyRight_ = dirtyBottom_ = -1;
    sincePresent_.start();
    repaint(changed);
    emit presented();
}

// The panel, the splash picture and the caption as they look where the box lies, drawn
// once at the screen's resolution and again when they may look different.
const QImage& TPaintBox::backdrop()
{
    const qreal ratio = devicePixelRatioF();
    const QSize pixels(qCeil(width() * ratio), qCeil(height() * ratio));
    if (!backdrop_.isNull() && backdrop_.size() == pixels && qFuzzyCompare(backdrop_.devicePixelRatio(), ratio))
        return backdrop_;
    backdrop_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    backdrop_.setDevicePixelRatio(ratio);
    backdrop_.fill(Qt::transparent);
    QWidget* panel = parentWidget();
    if (!panel)
        return backdrop_;
    QPainter painter(&backdrop_);
    panel->render(&painter, QPoint(), QRegion(geometry()), QWidget::DrawWindowBackground);
    // Siblings before this box in the panel's list lie beneath it.
    for (QObject* child : panel->children()) {
        if (child == this)
            break;
        auto* sibling = qobject_cast<QWidget*>(child);
        if (sibling && !sibling->isWindow() && sibling->isVisible() && sibling->geometry().intersects(geometry()))
            sibling->render(&painter, sibling->pos() - pos(), QRegion(), QWidget::DrawChildren);
    }
    return backdrop_;
}

void TPaintBox::paintEvent(QPaintEvent*)
{
    const QImage& beneath = backdrop();
    QPainter painter(this);
    // Each camera pixel stays a sharp block at any scale of the screen.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QPointF(0, 0), beneath);
    painter.drawImage(QRectF(rect()), surface_);
}

void TPaintBox::blankFrame()
{
    frame_.assign(adapter::kFrameBytes, 0);
}

void TPaintBox::setFramePixel(int column, int row, std::uint8_t grey)
{
    if (frame_.empty() || column < 0 || row < 0 || column >= adapter::kFrameWidth || row >= adapter::kFrameRows)
        return;
    frame_[static_cast<std::size_t>(row * adapter::kFrameWidth + column)] = grey;
}

void TPaintBox::blank()
{
    blankFrame();
    // Blocks a frame left below or beside the splash area would otherwise stay for good:
    // the caption and the panel show there again, as after any repaint.
    fillAndClearOutside(QRect(0, 0, kClearedWidth, kClearedHeight), Grey(0));
}

void PaintFramePixel(TPaintBox& view, FramePosition& position, std::uint8_t grey)
{
    if (position.x == 0 && position.y == 0 && position.n == 0)
        view.blankFrame();
    view.setFramePixel(position.n, position.y / 2, grey);
    view.setBlock(position.x, position.y, Grey(grey));
    position.x += 2;
    position.n += 1;
    if (position.n > kCameraRowPixels - 1) {
        position.n = 0;
        position.x = 0;
        position.y += 2;
    }
}
