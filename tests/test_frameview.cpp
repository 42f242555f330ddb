// SPDX-License-Identifier: MIT
// Painting camera bytes at double size, and blanking the view.
#include "support/Windows.h"
#include "ui/view/FrameView.h"
#include "ui/view/FrameViewer.h"

#include <QPaintEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

class FrameViewTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { UseWindowFont(); }
    void init() { FreshWindows(); }

    void cameraPixelLandsOnItsBlock_data();
    void cameraPixelLandsOnItsBlock();
    void greyRamp_data();
    void greyRamp();
    void clearViewBlanksExactlyTheSplashArea();
    void paintedPictureSurvivesARepaint();
    void newBlocksRepaintOnlyThemselves();
    void paintsTheViewItIsGiven();
    void zoomKeepsItsPointStill_data();
    void zoomKeepsItsPointStill();
    void largePictureIsDragged();
};

namespace {

TPaintBox* View()
{
    return Form1->frameView;
}

// Paints pixels 0..k of a frame, pixel k in `grey` and the others black.
void PaintUpTo(int k, std::uint8_t grey)
{
    FramePosition position;
    for (int i = 0; i < k; ++i)
        PaintFramePixel(*View(), position, 0);
    PaintFramePixel(*View(), position, grey);
}

bool Painted(int x, int y)
{
    return qAlpha(View()->pixel(x, y)) != 0;
}

// The areas a widget was asked to paint.
class PaintWatcher : public QObject {
public:
    explicit PaintWatcher(QWidget* widget) : widget_(widget) { widget->installEventFilter(this); }
    ~PaintWatcher() override { widget_->removeEventFilter(this); }
    const QList<QRect>& areas() const { return areas_; }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            areas_.append(static_cast<QPaintEvent*>(event)->rect());
        return false;
    }

private:
    QWidget* widget_;
    QList<QRect> areas_;
};

} // namespace

void FrameViewTest::cameraPixelLandsOnItsBlock_data()
{
    QTest::addColumn<int>("k");
    QTest::addColumn<QPoint>("topLeft");
    QTest::newRow("first") << 0 << QPoint(0, 0);
    QTest::newRow("end of first row") << 127 << QPoint(254, 0);
    QTest::newRow("start of second row") << 128 << QPoint(0, 2);
    QTest::newRow("first beyond 120 rows") << 15360 << QPoint(0, 240);
    QTest::newRow("last of 128 rows") << 16383 << QPoint(254, 254);
}

void FrameViewTest::cameraPixelLandsOnItsBlock()
{
    QFETCH(int, k);
    QFETCH(QPoint, topLeft);
    PaintUpTo(k, 200);
    const QRgb grey = qRgb(200, 200, 200);
    for (const QPoint& offset : {QPoint(0, 0), QPoint(1, 0), QPoint(0, 1), QPoint(1, 1)})
        QCOMPARE(View()->pixel(topLeft.x() + offset.x(), topLeft.y() + offset.y()), grey);
    // Neither the pixel before nor after the block belongs to it.
    if (topLeft.x() + 2 < View()->width())
        QVERIFY(View()->pixel(topLeft.x() + 2, topLeft.y()) != grey);
    QVERIFY(!Painted(topLeft.x(), topLeft.y() + 2));
}

void FrameViewTest::greyRamp_data()
{
    QTest::addColumn<int>("level");
    for (int level : {0, 1, 128, 254, 255})
        QTest::addRow("%d", level) << level;
}

void FrameViewTest::greyRamp()
{
    QFETCH(int, level);
    PaintUpTo(0, static_cast<std::uint8_t>(level));
    QCOMPARE(View()->pixel(1, 1), qRgb(level, level, level));
}

void FrameViewTest::clearViewBlanksExactlyTheSplashArea()
{
    // A 128-row frame reaches below the splash area, over the caption. ClearView blacks
    // out the splash area and forgets the rest, so the caption shows again.
    Form1->frameArea->repaint();
    const QImage untouched = Form1->frameArea->grab().toImage();
    FramePosition position;
    for (int k = 0; k < 128 * 128; ++k)
        PaintFramePixel(*Form1->frameView, position, 77);
    for (QLineEdit* spot : {Form1->spotYField, Form1->spotXField, Form1->spotBrightnessField, Form1->spotThresholdField})
        spot->setText(QStringLiteral("99"));

    ClearView(Form1);

    const QImage& surface = View()->surface();
    const QRgb black = qRgb(0, 0, 0);
    for (int y = 0; y < surface.height(); ++y)
        for (int x = 0; x < surface.width(); ++x) {
            const bool inside = x <= 256 && y <= 240;
            if (inside)
                QCOMPARE(surface.pixel(x, y), black);
            else
                QCOMPARE(qAlpha(surface.pixel(x, y)), 0);
        }
    for (QLineEdit* spot : {Form1->spotYField, Form1->spotXField, Form1->spotBrightnessField, Form1->spotThresholdField})
        QCOMPARE(spot->text(), QStringLiteral("0"));

    Form1->frameArea->repaint();
    const QImage onScreen = Form1->frameArea->grab().toImage();
    const QPoint origin = View()->pos();
    for (int y = 241; y < View()->height(); ++y)
        for (int x = 0; x < View()->width(); ++x)
            QCOMPARE(onScreen.pixel(origin.x() + x, origin.y() + y), untouched.pixel(origin.x() + x, origin.y() + y));
}

void FrameViewTest::paintedPictureSurvivesARepaint()
{
    FramePosition position;
    for (int k = 0; k < 128 * 120; ++k)
        PaintFramePixel(*Form1->frameView, position, static_cast<std::uint8_t>(k));
    Form1->frameArea->repaint();
    const QImage onScreen = Form1->frameArea->grab().toImage();
    const QPoint origin = View()->pos();
    for (int k : {0, 1, 127, 128, 5000, 15359}) {
        const int x = origin.x() + 2 * (k % 128) + 1;
        const int y = origin.y() + 2 * (k / 128) + 1;
        QCOMPARE(onScreen.pixel(x, y), qRgb(k & 0xFF, k & 0xFF, k & 0xFF));
    }
    // Where nothing was painted, the splash picture's extra column shows the panel colour.
    QCOMPARE(onScreen.pixel(origin.x() + 256, origin.y() + 10), qRgb(166, 202, 240));
}

void FrameViewTest::newBlocksRepaintOnlyThemselves()
{
    // Let the first paints of the window settle.
    QTest::qWait(100);
    PaintWatcher view(View());
    PaintWatcher panel(Form1->frameArea);
    PaintWatcher splash(Form1->splashPicture);
    PaintWatcher caption(Form1->frameCaption);

    // Two camera rows and a bit, as a burst of bytes brings them between two looks at
    // the event queue.
    FramePosition position;
    for (int k = 0; k < 2 * 128 + 5; ++k)
        PaintFramePixel(*Form1->frameView, position, static_cast<std::uint8_t>(k));
    QTest::qWait(100);

    // One repaint of the rows that changed, none of what lies beneath.
    QCOMPARE(view.areas(), QList<QRect>{QRect(0, 0, 256, 6)});
    QVERIFY(panel.areas().isEmpty());
    QVERIFY(splash.areas().isEmpty());
    QVERIFY(caption.areas().isEmpty());

    // What the window shows there is the blocks, and the splash picture around them.
    const QImage shown = Form1->grab().toImage();
    const QPoint origin = View()->mapTo(Form1, QPoint(0, 0));
    QCOMPARE(shown.pixel(origin + QPoint(5, 3)), qRgb(130, 130, 130)); // camera pixel 130
    QCOMPARE(shown.pixel(origin + QPoint(9, 5)), qRgb(4, 4, 4));       // the last one, 260
    QCOMPARE(shown.pixel(origin + QPoint(10, 4)), Form1->splashPicture->grab().toImage().pixel(10, 4));
}

void FrameViewTest::paintsTheViewItIsGiven()
{
    TPaintBox other;
    other.resize(View()->size());
    other.show(); // a hidden widget learns its size only when shown
    FramePosition position;
    for (int k = 0; k <= adapter::kFrameWidth; ++k)
        PaintFramePixel(other, position, 200);
    QCOMPARE(other.pixel(1, 3), qRgb(200, 200, 200));
    QCOMPARE(int(other.frame()[1 * adapter::kFrameWidth + 0]), 200); // camera pixel 128: row 1, column 0
    // The main window's view is not touched.
    QVERIFY(!Painted(1, 3));
    QVERIFY(View()->frame().empty());
}

namespace {

// The view of the frame, 400 x 400, at `zoom`, scrolled to `scroll`.
TFrameViewer* OpenViewAt(int zoom, QPoint scroll)
{
    Form1->frameView->blank(); // a frame to look at
    ShowFrameViewer(Form1);
    TFrameViewer* viewer = FrameViewer();
    viewer->resize(400, 400);
    if (!QTest::qWaitForWindowExposed(viewer))
        return nullptr;
    viewer->setZoom(zoom);
    auto* area = qobject_cast<QScrollArea*>(viewer->pictureArea()->parentWidget());
    area->horizontalScrollBar()->setValue(scroll.x());
    area->verticalScrollBar()->setValue(scroll.y());
    return viewer;
}

QScrollBar* Bar(TFrameViewer* viewer, Qt::Orientation orientation)
{
    auto* area = qobject_cast<QScrollArea*>(viewer->pictureArea()->parentWidget());
    return orientation == Qt::Horizontal ? area->horizontalScrollBar() : area->verticalScrollBar();
}

// Which camera pixel lies under `at` in the picture area, in tenths of a pixel.
QPoint CameraPointUnder(TFrameViewer* viewer, QPointF at)
{
    const QPointF onPicture = at - QPointF(viewer->picture()->pos());
    const qreal logicalPerCamera = viewer->devicePixelsPerCameraPixel() / viewer->devicePixelRatioF();
    return (onPicture / logicalPerCamera * 10).toPoint();
}

} // namespace

void FrameViewTest::zoomKeepsItsPointStill_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("zoomBefore");
    QTest::addColumn<int>("zoomAfter");
    // Out from 8, so that the smaller picture still reaches past the area on every side.
    QTest::newRow("wheel away: in, about the pointer") << "wheel in" << 4 << 5;
    QTest::newRow("wheel towards: out, about the pointer") << "wheel out" << 8 << 7;
    QTest::newRow("Ctrl++: in, about the middle") << "ctrl+plus" << 4 << 5;
    QTest::newRow("Ctrl+-: out, about the middle") << "ctrl+minus" << 8 << 7;
}

// The camera pixel under the pointer (the middle of the picture area, for the keys) stays
// where it is while the picture grows or shrinks around it.
void FrameViewTest::zoomKeepsItsPointStill()
{
    QFETCH(QString, how);
    QFETCH(int, zoomBefore);
    QFETCH(int, zoomAfter);
    TFrameViewer* viewer = OpenViewAt(zoomBefore, {100, 80});
    QVERIFY(viewer);
    QWidget* area = viewer->pictureArea();
    const bool wheel = how.startsWith("wheel");
    const QPointF at = wheel ? QPointF(150, 120) : QPointF(area->width() / 2.0, area->height() / 2.0);
    const QPoint before = CameraPointUnder(viewer, at);
    if (wheel) {
        const QPoint delta(0, how == "wheel in" ? 120 : -120);
        QWheelEvent event(at, area->mapToGlobal(at), QPoint(), delta, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                          false);
        QApplication::sendEvent(area, &event);
    } else {
        QTest::keyClick(viewer, how == "ctrl+plus" ? Qt::Key_Plus : Qt::Key_Minus, Qt::ControlModifier);
    }
    QCOMPARE(viewer->zoom(), zoomAfter);
    const QPoint after = CameraPointUnder(viewer, at);
    // Scroll positions are whole pixels: within a fifth of a camera pixel.
    QVERIFY2((after - before).manhattanLength() <= 4, qPrintable(QString("camera point %1,%2 (tenths) moved to %3,%4")
                                                                     .arg(before.x())
                                                                     .arg(before.y())
                                                                     .arg(after.x())
                                                                     .arg(after.y())));
}

// With the left button held, the picture follows the mouse; a picture that fits stays.
void FrameViewTest::largePictureIsDragged()
{
    TFrameViewer* viewer = OpenViewAt(8, {200, 150});
    QVERIFY(viewer);
    QWidget* picture = viewer->picture();
    const auto send = [picture](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, at, picture->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(picture, &event);
    };
    const QPointF from = QPointF(picture->mapFrom(viewer->pictureArea(), QPoint(200, 150)));
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, from + QPointF(-40, -30), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, from + QPointF(-40, -30), Qt::LeftButton, Qt::NoButton);
    QCOMPARE(Bar(viewer, Qt::Horizontal)->value(), 240);
    QCOMPARE(Bar(viewer, Qt::Vertical)->value(), 180);

    viewer->setZoom(1);
    const QPoint place = picture->pos();
    send(QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, {60, 60}, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, {60, 60}, Qt::LeftButton, Qt::NoButton);
    QCOMPARE(picture->pos(), place);
}

QTEST_MAIN(FrameViewTest)
#include "test_frameview.moc"
