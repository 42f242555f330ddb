// SPDX-License-Identifier: MIT
#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QRect>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <vector>

// The surface camera frames are painted on. It keeps what was painted in an image of
// its own size, so a repaint (another window passing over) does not wipe a frame; where
// nothing was painted yet it is clear and the splash picture beneath shows through.
//
// The box is opaque to the window system: it draws what lies beneath it (the panel, the
// splash picture, the caption) from a picture of its own, so showing a few new blocks
// repaints those blocks alone and none of the widgets beneath. New blocks reach the
// screen at most once per refresh of the screen.
class TPaintBox : public QWidget {
    Q_OBJECT
public:
    explicit TPaintBox(QWidget* parent = nullptr);

    // Sets one pixel; pixels outside the box are clipped away.
    void setPixel(int x, int y, QRgb colour);
    // The four pixels (x, y), (x + 1, y), (x, y + 1), (x + 1, y + 1), clipped likewise.
    void setBlock(int x, int y, QRgb colour);
    // Paints `area` in `colour` and forgets what was painted outside it: what lies
    // beneath shows there again.
    void fillAndClearOutside(const QRect& area, QRgb colour);
    // Blanks the view: black over the 257 x 241 area of the splash picture, what lies
    // beneath everywhere else, and the frame all black.
    void blank();
    // The colour of one pixel as it is painted, for tests and screenshots.
    QRgb pixel(int x, int y) const;
    const QImage& surface() const { return surface_; }

    // The frame as it came over the line, one grey byte per camera pixel, row by row:
    // 128 x 120, black where no byte of it arrived. Empty until the first frame or blank().
    const std::vector<std::uint8_t>& frame() const { return frame_; }
    void blankFrame();
    // Camera pixels outside the 128 x 120 frame are not part of it and are dropped.
    void setFramePixel(int column, int row, std::uint8_t grey);

    // How often the screen the box is on refreshes, in milliseconds.
    int refreshIntervalMs() const;

signals:
    // New blocks reached the screen: at most once per refresh, never once per byte.
    void presented();

protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void markDirty(int left, int top, int right, int bottom);
    void present();
    const QImage& backdrop();

    QImage surface_;
    QRgb* pixels_ = nullptr; // surface_'s pixels, one row after the other without padding
    // What changed since the screen last showed the box, as inclusive bounds.
    int dirtyLeft_ = 0;
    int dirtyTop_ = 0;
    int dirtyRight_ = -1;
    int dirtyBottom_ = -1;
    QTimer presentSoon_;
    QElapsedTimer sincePresent_;
    // What lies beneath the box, at the screen's resolution; null until needed again.
    QImage backdrop_;
    std::vector<std::uint8_t> frame_;
};

// Where the next camera pixel of a frame goes: view column and row of the block's
// top-left pixel, and how many pixels of the current camera row are painted.
struct FramePosition {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t n = 0;
};

// Paints camera byte `grey` on `view` as a 2 x 2 block at the frame position and moves
// on; after 128 pixels the next double row begins. The byte also goes into the view's
// frame, which starts black with the first byte of every frame.
void PaintFramePixel(TPaintBox& view, FramePosition& position, std::uint8_t grey);
