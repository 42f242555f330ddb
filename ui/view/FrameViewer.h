// SPDX-License-Identifier: MIT
#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class SeriesMeter;
class TPaintBox;

// "Skarvelo – Ansicht": the frame of the main view, zoomed to fit the window or by whole
// multiples of 1 to 16, each camera pixel a sharp block at any display scale; the grey
// value under the mouse; the spot of the last spot reply as a cross; a histogram of the
// frame; the frame count and rate of the running series beside the line's limit.
//
// It reads the frame the main view keeps, whenever the main view shows new blocks (at
// most once per refresh of the screen): the capture's byte loop does nothing for it.
class TFrameViewer : public QWidget {
    Q_OBJECT
public:
    // `view`: the main view it follows; `spotX`, `spotY`, `spotBrightness`: the spot
    // fields; `meter`: the figures of the running series.
    TFrameViewer(QWidget* owner, TPaintBox* view, QLineEdit* spotX, QLineEdit* spotY, QLineEdit* spotBrightness,
                 SeriesMeter* meter);

    // 0 to fit the window, else 1 to 16.
    int zoom() const { return zoom_; }
    void setZoom(int zoom);
    // A step in or out keeps the camera pixel at `at` (in the picture area's own
    // coordinates) where it is; without `at`, the one in the middle of the area.
    void zoomIn(std::optional<QPointF> at = std::nullopt);
    void zoomOut(std::optional<QPointF> at = std::nullopt);
    // The picture area, which scrolls, and the picture in it.
    QWidget* pictureArea() const;
    QWidget* picture() const { return canvas_; }
    // The size of one camera pixel on the screen, in the screen's pixels.
    int devicePixelsPerCameraPixel() const;
    QString readout() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void frameChanged();
    void showFigures();
    void updateReadout();
    std::optional<QPoint> cameraPixelAt(QPointF canvasPoint) const;
    void placeCanvas();
    void zoomAbout(int zoom, std::optional<QPointF> at);
    bool pictureLargerThanArea() const;
    void dragPicture(QEvent* event);

    friend class FrameCanvas;
    friend class Histogram;
    QPointer<TPaintBox> view_;
    QLineEdit* spotX_;
    QLineEdit* spotY_;
    QLineEdit* spotBrightness_;
    SeriesMeter* meter_;
    int zoom_ = 0;
    QWidget* canvas_ = nullptr;
    QWidget* histogram_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QComboBox* zoomBox_ = nullptr;
    QCheckBox* spotShown_ = nullptr;
    QLabel* readout_ = nullptr;
    QLabel* figures_ = nullptr;
    std::optional<QPointF> mouse_; // on the canvas, while the mouse is there
    // While the picture is dragged: where the press was, on the screen, and the scroll
    // position then.
    std::optional<QPointF> dragFrom_;
    QPoint scrollAtDragStart_;
};

// Opens the view over `owner`, as TFrameViewer takes it, or brings it forward when it is
// open.
void ShowFrameViewer(QWidget* owner, TPaintBox* view, QLineEdit* spotX, QLineEdit* spotY, QLineEdit* spotBrightness,
                     SeriesMeter* meter);
// The open view of the frame, if any.
TFrameViewer* FrameViewer();
