#include "ui/FrameView.h"

#include "adapter/Protocol.h"
#include "ui/Unit1.h"

#include <QPaintEvent>
#include <QPainter>
#include <QTimer>

namespace {

constexpr int kCameraRowPixels = 128;
constexpr int kClearedWidth = 257;
constexpr int kClearedHeight = 241;
// Bytes arrive in bursts every millisecond; showing them some 60 times a second is
// smooth to the eye and keeps the work per byte small.
constexpr int kRepaintIntervalMs = 16;

QRgb Grey(std::uint8_t level)
{
    return qRgb(level, level, level);
}

} // namespace

TPaintBox::TPaintBox(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    surface_ = QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
    surface_.fill(Qt::transparent);
    pixels_ = reinterpret_cast<QRgb*>(surface_.bits());
    repaintSoon_.setSingleShot(true);
    repaintSoon_.setInterval(kRepaintIntervalMs);
    connect(&repaintSoon_, &QTimer::timeout, this, [this] {
        update(dirty_);
        dirty_ = QRect();
    });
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
}

void TPaintBox::setPixel(int x, int y, QRgb colour)
{
    if (x < 0 || y < 0 || x >= surface_.width() || y >= surface_.height())
        return;
    // The surface is ours alone, so its pixels can be written in place.
    pixels_[y * surface_.width() + x] = colour;
    markDirty(QRect(x, y, 1, 1));
}

void TPaintBox::clearOutside(const QRect& kept)
{
    const QRect inside = kept & surface_.rect();
    for (int y = 0; y < surface_.height(); ++y)
        for (int x = 0; x < surface_.width(); ++x)
            if (!inside.contains(x, y))
                pixels_[y * surface_.width() + x] = qRgba(0, 0, 0, 0);
    markDirty(surface_.rect());
}

QRgb TPaintBox::pixel(int x, int y) const
{
    return surface_.pixel(x, y);
}

// Blocks arrive by the thousand; collect them and repaint the changed area a little later.
void TPaintBox::markDirty(const QRect& area)
{
    dirty_ |= area;
    if (!repaintSoon_.isActive())
        repaintSoon_.start();
}

void TPaintBox::blankFrame()
{
    if (frame_.isNull())
        frame_ = QImage(adapter::kFrameWidth, adapter::kFrameRows, QImage::Format_Grayscale8);
    frame_.fill(0);
}

void TPaintBox::setFramePixel(int column, int row, std::uint8_t grey)
{
    if (frame_.isNull() || column < 0 || row < 0 || column >= adapter::kFrameWidth || row >= adapter::kFrameRows)
        return;
    // scanLine() gives this frame its own pixels if a saved or copied picture still shares them.
    frame_.scanLine(row)[column] = grey;
}

void TPaintBox::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.drawImage(event->rect(), surface_, event->rect());
}

void PaintFramePixel(FramePosition& position, std::uint8_t grey)
{
    TPaintBox* view = Form1->PaintBox1;
    if (position.x == 0 && position.y == 0 && position.n == 0)
        view->blankFrame();
    view->setFramePixel(position.n, position.y / 2, grey);
    const QRgb colour = Grey(grey);
    view->setPixel(position.x, position.y, colour);
    view->setPixel(position.x + 1, position.y, colour);
    view->setPixel(position.x, position.y + 1, colour);
    view->setPixel(position.x + 1, position.y + 1, colour);
    position.x += 2;
    position.n += 1;
    if (position.n > kCameraRowPixels - 1) {
        position.n = 0;
        position.x = 0;
        position.y += 2;
    }
}

void ClearView(TForm1* form)
{
    form->PaintBox1->blankFrame();
    for (int y = 0; y < kClearedHeight; ++y)
        for (int x = 0; x < kClearedWidth; ++x)
            form->PaintBox1->setPixel(x, y, Grey(0));
    // Blocks a frame left below or beside that area would otherwise stay for good: the
    // caption and the panel show there again, as after any repaint.
    form->PaintBox1->clearOutside(QRect(0, 0, kClearedWidth, kClearedHeight));
    for (QLineEdit* spotField : {form->Edit11, form->Edit9, form->Edit10, form->Edit12})
        spotField->setText(QStringLiteral("0"));
}
