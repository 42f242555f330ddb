// SPDX-License-Identifier: MIT
// The windows on screens of different scales, as a desktop with two monitors has them:
// the font, the labels, the splash picture and the frame view follow a window from one
// screen to the other.
#include "support/Windows.h"
#include "ui/runtime/DisplayScale.h"
#include "ui/view/FrameView.h"
#include "ui/view/FrameViewer.h"
#include "ui/runtime/ScreenFit.h"

#include <QtGui/private/qhighdpiscaling_p.h>

#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QWindow>

namespace {

QScreen* ScreenOfScale(qreal ratio)
{
    for (QScreen* screen : QGuiApplication::screens())
        if (qFuzzyCompare(screen->devicePixelRatio(), ratio))
            return screen;
    return nullptr;
}

// Moves `window` onto `screen`, as dragging it there does.
void MoveTo(QWidget* window, QScreen* screen)
{
    window->move(screen->geometry().topLeft() + QPoint(40, 40));
    QTRY_COMPARE(window->screen(), screen);
}

// The captions of `window` that do not fit their controls, as "text (needs N of M)".
QStringList CaptionsCut(QWidget* window)
{
    QStringList cut;
    auto check = [&cut](const QWidget* control, const QString& text, int room) {
        const int needed = control->fontMetrics().horizontalAdvance(text);
        if (needed > room)
            cut << QStringLiteral("%1 (needs %2 of %3)").arg(text).arg(needed).arg(room);
    };
    for (QLabel* label : window->findChildren<QLabel*>())
        check(label, label->text(), label->width());
    for (QPushButton* button : window->findChildren<QPushButton*>())
        check(button, button->text(), button->width() - 2 * button->style()->pixelMetric(QStyle::PM_ButtonMargin));
    for (QGroupBox* box : window->findChildren<QGroupBox*>())
        check(box, box->title(), box->width());
    for (QRadioButton* radio : window->findChildren<QRadioButton*>()) {
        const QStyle* style = radio->style();
        const int indicator = style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, radio) +
                              style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, radio);
        check(radio, radio->text(), radio->width() - indicator);
    }
    return cut;
}

bool IsBitmapFont(const QFont& font)
{
    return QFontInfo(font).family() == QLatin1String("MS Sans Serif");
}

} // namespace

class DisplayScaleTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init() { FreshWindows(); }
    void cleanup();

    void fontFollowsTheScreen_data();
    void fontFollowsTheScreen();
    void labelsHoldTheirText();
    void captionsFitAtEveryScale_data();
    void captionsFitAtEveryScale();
    void splashPictureAtTheScreensResolution();
    void frameViewShowsTheSplashAtTheScreensResolution();
    void scaleChangedWithoutAMove();
    void windowsOpenWithinTheScreen_data();
    void windowsOpenWithinTheScreen();
    void frameWithinKeepsWhatFitsAndMovesTheRest();
};

void DisplayScaleTest::cleanup()
{
    for (QScreen* screen : QGuiApplication::screens())
        QHighDpiScaling::setScreenFactor(screen, 1.0);
}

void DisplayScaleTest::initTestCase()
{
    UseWindowFont();
    QVERIFY2(ScreenOfScale(1.0) && ScreenOfScale(2.0), "needs the two screens of support/two_screens.json");
}

void DisplayScaleTest::fontFollowsTheScreen_data()
{
    QTest::addColumn<bool>("mainWindow");
    QTest::newRow("main window") << true;
    QTest::newRow("settings window") << false;
}

// At scale 2 a scalable face of the same size; back at scale 1 the layout's own font.
void DisplayScaleTest::fontFollowsTheScreen()
{
    QFETCH(bool, mainWindow);
    QWidget* window = mainWindow ? static_cast<QWidget*>(Form1) : ComPort;
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    const QFont atOne = window->font();
    QCOMPARE(atOne.pixelSize(), 11);
    QCOMPARE(atOne, WindowFont(1.0));

    MoveTo(window, ScreenOfScale(2.0));
    QCOMPARE(window->font(), WindowFont(2.0));
    QCOMPARE(window->font().pixelSize(), 11);
    QVERIFY(!IsBitmapFont(window->font()));
    // Boxes and menus open over the main window and take the application's font.
    QCOMPARE(QApplication::font(), WindowFont(mainWindow ? 2.0 : 1.0));
    // Every control takes it, the status bar too.
    for (QWidget* control : window->findChildren<QWidget*>())
        QVERIFY2(control->font().family() == window->font().family(),
                 qPrintable(control->objectName() + u' ' + control->metaObject()->className()));

    MoveTo(window, ScreenOfScale(1.0));
    QCOMPARE(window->font(), atOne);
}

void DisplayScaleTest::labelsHoldTheirText()
{
    QHash<QLabel*, QRect> layout;
    for (QLabel* label : Form1->findChildren<QLabel*>())
        layout.insert(label, label->geometry());

    MoveTo(Form1, ScreenOfScale(2.0));
    for (QLabel* label : Form1->findChildren<QLabel*>()) {
        if (label->text().isEmpty())
            continue;
        QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->width(), qPrintable(label->text()));
        QCOMPARE(label->pos(), layout.value(label).topLeft());
        QVERIFY(label->width() >= layout.value(label).width());
    }

    MoveTo(Form1, ScreenOfScale(1.0));
    for (QLabel* label : Form1->findChildren<QLabel*>())
        QCOMPARE(label->geometry(), layout.value(label));
}

void DisplayScaleTest::captionsFitAtEveryScale_data()
{
    QTest::addColumn<qreal>("scale");
    for (qreal scale : {1.0, 1.25, 1.5, 1.75, 2.0})
        QTest::addRow("%g", scale) << scale;
}

// The scales a desktop offers, for both windows: every caption within its control.
void DisplayScaleTest::captionsFitAtEveryScale()
{
    QFETCH(qreal, scale);
    QHighDpiScaling::setScreenFactor(ScreenOfScale(1.0), scale);
    for (QWidget* window : {static_cast<QWidget*>(Form1), static_cast<QWidget*>(ComPort)}) {
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->update();
        QTRY_COMPARE(window->font(), WindowFont(scale));
        const QStringList cut = CaptionsCut(window);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u", ")));
    }
}

void DisplayScaleTest::splashPictureAtTheScreensResolution()
{
    const QImage atOne = Form1->splashPicture->pixmap().toImage();
    QCOMPARE(atOne.size(), QSize(256, 240));
    QCOMPARE(atOne, QImage(QStringLiteral(":/assets/splash.jpg")).convertToFormat(atOne.format()));

    MoveTo(Form1, ScreenOfScale(2.0));
    const QPixmap atTwo = Form1->splashPicture->pixmap();
    QCOMPARE(atTwo.size(), QSize(512, 480));
    QCOMPARE(atTwo.devicePixelRatio(), 2.0);
    QCOMPARE(atTwo.toImage(),
             QImage(QStringLiteral(":/assets/splash@2x.jpg")).convertToFormat(atTwo.toImage().format()));

    MoveTo(Form1, ScreenOfScale(1.0));
    QCOMPARE(Form1->splashPicture->pixmap().toImage(), atOne);
}

// The view draws what lies beneath it itself: after the move it is the larger picture.
void DisplayScaleTest::frameViewShowsTheSplashAtTheScreensResolution()
{
    MoveTo(Form1, ScreenOfScale(2.0));
    const QImage shown = Form1->frameView->grab().toImage();
    QCOMPARE(shown.devicePixelRatio(), 2.0);
    const QImage splash = QImage(QStringLiteral(":/assets/splash@2x.jpg")).convertToFormat(shown.format());
    for (const QPoint& at : {QPoint(0, 0), QPoint(101, 77), QPoint(300, 301), QPoint(511, 479)})
        QCOMPARE(shown.pixel(at), splash.pixel(at));
}

// The desktop's setting changes the scale of the screen the window is on.
void DisplayScaleTest::scaleChangedWithoutAMove()
{
    Form1->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
    QCOMPARE(Form1->font(), WindowFont(1.0));

    QHighDpiScaling::setScreenFactor(Form1->screen(), 1.5);
    Form1->update();
    QTRY_COMPARE(Form1->font(), WindowFont(1.5));
    QCOMPARE(QApplication::font(), WindowFont(1.5));
    QCOMPARE(Form1->splashPicture->pixmap().devicePixelRatio(), 1.5);
    QCOMPARE(Form1->splashPicture->pixmap().size(), QSize(384, 360));

    QHighDpiScaling::setScreenFactor(Form1->screen(), 1.0);
    Form1->update();
    QTRY_COMPARE(Form1->font(), WindowFont(1.0));
    QCOMPARE(Form1->splashPicture->pixmap().devicePixelRatio(), 1.0);
}

QTEST_MAIN(DisplayScaleTest)
void DisplayScaleTest::windowsOpenWithinTheScreen_data()
{
    QTest::addColumn<qreal>("scale");
    for (qreal scale : {1.0, 1.5, 2.0})
        QTest::addRow("%g", scale) << scale;
}

// A 1200 x 900 screen at scale 2 has room for 600 x 450: the main window and the view of
// the frame, taller than that, open within it, as does the settings window, at every
// scale.
void DisplayScaleTest::windowsOpenWithinTheScreen()
{
    QFETCH(qreal, scale);
    QScreen* screen = ScreenOfScale(1.0);
    QHighDpiScaling::setScreenFactor(screen, scale);
    FreshWindows(); // the main window opens at this scale
    Click(Form1->settingsButton);
    ShowFrameViewer(Form1);
    for (QWidget* window :
         {static_cast<QWidget*>(Form1), static_cast<QWidget*>(ComPort), static_cast<QWidget*>(FrameViewer())}) {
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const QRect frame = window->frameGeometry();
        // A window placed past this screen's right edge is on the other one, and fits there.
        const QRect room = window->screen()->availableGeometry();
        QVERIFY2(room.contains(frame), qPrintable(QStringLiteral("%1 at %2,%3 %4 x %5 on a screen of %6 x %7")
                                                      .arg(window->windowTitle())
                                                      .arg(frame.x())
                                                      .arg(frame.y())
                                                      .arg(frame.width())
                                                      .arg(frame.height())
                                                      .arg(room.width())
                                                      .arg(room.height())));
    }
}

// Where a frame goes: moved in as little as needed, never larger than the room.
void DisplayScaleTest::frameWithinKeepsWhatFitsAndMovesTheRest()
{
    const QRect room(0, 0, 600, 450);
    const struct {
        QRect frame;
        QRect expected;
    } cases[] = {
        {{398, 214, 100, 100}, {398, 214, 100, 100}}, // fits: stays
        {{398, 214, 482, 485}, {118, 0, 482, 450}},   // too tall and past the right edge
        {{-50, -20, 200, 100}, {0, 0, 200, 100}},     // above and left of the screen
        {{10, 10, 1104, 1320}, {0, 0, 600, 450}},     // larger than the screen
    };
    for (const auto& c : cases)
        QCOMPARE(FrameWithin(c.frame, room), c.expected);
}

#include "test_displayscale.moc"
