// SPDX-License-Identifier: MIT
// Painting camera bytes at double size, and blanking the view.
#include "support/Windows.h"
#include "ui/FrameView.h"

#include <QPaintEvent>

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
};

namespace {

TPaintBox* View()
{
    return Form1->PaintBox1;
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
    Form1->Panel2->repaint();
    const QImage untouched = Form1->Panel2->grab().toImage();
    FramePosition position;
    for (int k = 0; k < 128 * 128; ++k)
        PaintFramePixel(*Form1->PaintBox1, position, 77);
    for (QLineEdit* spot : {Form1->Edit9, Form1->Edit10, Form1->Edit11, Form1->Edit12})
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
    for (QLineEdit* spot : {Form1->Edit9, Form1->Edit10, Form1->Edit11, Form1->Edit12})
        QCOMPARE(spot->text(), QStringLiteral("0"));

    Form1->Panel2->repaint();
    const QImage onScreen = Form1->Panel2->grab().toImage();
    const QPoint origin = View()->pos();
    for (int y = 241; y < View()->height(); ++y)
        for (int x = 0; x < View()->width(); ++x)
            QCOMPARE(onScreen.pixel(origin.x() + x, origin.y() + y), untouched.pixel(origin.x() + x, origin.y() + y));
}

void FrameViewTest::paintedPictureSurvivesARepaint()
{
    FramePosition position;
    for (int k = 0; k < 128 * 120; ++k)
        PaintFramePixel(*Form1->PaintBox1, position, static_cast<std::uint8_t>(k));
    Form1->Panel2->repaint();
    const QImage onScreen = Form1->Panel2->grab().toImage();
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
    PaintWatcher panel(Form1->Panel2);
    PaintWatcher splash(Form1->Image1);
    PaintWatcher caption(Form1->Label12);

    // Two camera rows and a bit, as a burst of bytes brings them between two looks at
    // the event queue.
    FramePosition position;
    for (int k = 0; k < 2 * 128 + 5; ++k)
        PaintFramePixel(*Form1->PaintBox1, position, static_cast<std::uint8_t>(k));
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
    QCOMPARE(shown.pixel(origin + QPoint(10, 4)), Form1->Image1->grab().toImage().pixel(10, 4));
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

QTEST_MAIN(FrameViewTest)
#include "test_frameview.moc"
