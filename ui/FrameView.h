#pragma once

#include <QImage>
#include <QRect>
#include <QTimer>
#include <QWidget>

#include <cstdint>

class TForm1;

// The surface camera frames are painted on. It keeps what was painted in an image of
// its own size, so a repaint (another window passing over) does not wipe a frame; where
// nothing was painted yet it is clear and the splash picture beneath shows through.
class TPaintBox : public QWidget {
    Q_OBJECT
public:
    explicit TPaintBox(QWidget* parent = nullptr);

    // Sets one pixel; pixels outside the box are clipped away.
    void setPixel(int x, int y, QRgb colour);
    // Forgets what was painted outside `kept`: what lies beneath shows there again.
    void clearOutside(const QRect& kept);
    // The colour of one pixel as it is painted, for tests and screenshots.
    QRgb pixel(int x, int y) const;
    const QImage& surface() const { return surface_; }

    // The frame as it came over the line, one grey byte per camera pixel: 128 x 120,
    // black where no byte of it arrived. Null until the first frame or ClearView.
    const QImage& frame() const { return frame_; }
    void blankFrame();
    // Camera pixels outside the 128 x 120 frame are not part of it and are dropped.
    void setFramePixel(int column, int row, std::uint8_t grey);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void markDirty(const QRect& area);

    QImage surface_;
    QRgb* pixels_ = nullptr; // surface_'s pixels, one row after the other without padding
    QRect dirty_;
    QTimer repaintSoon_;
    QImage frame_;
};

// Where the next camera pixel of a frame goes: view column and row of the block's
// top-left pixel, and how many pixels of the current camera row are painted.
struct FramePosition {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t n = 0;
};

// Paints camera byte `grey` as a 2 x 2 block at the frame position and moves on; after
// 128 pixels the next double row begins. The byte also goes into the view's frame, which
// starts black with the first byte of every frame.
void PaintFramePixel(FramePosition& position, std::uint8_t grey);

// Blanks the view (the 257 x 241 area of the splash picture) and its frame, and sets the
// spot fields to "0".
void ClearView(TForm1* form);
