// SPDX-License-Identifier: MIT
#include "ui/runtime/ScreenFit.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

// Brings windows inside their screen's free area when they are first shown. A filter on the
// application object watches for Show events, marks the window with this property and passes it to
// FitWithinScreen, which measures the frame, gets the target from FrameWithin, then resizes and
// moves the window.
const char* const kFittedProperty = "skarveloFittedToScreen";

class ScreenFitter : public QObject {
public:
    explicit ScreenFitter(QObject* parent) : QObject(parent) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        auto* window = static_cast<QWidget*>(watched);
        const Qt::WindowType type = window->windowType();
        // Popups, tool tips and child widgets are left where they were put.
        if (!window->isWindow() || (type != Qt::Window && type != Qt::Dialog) ||
            window->property(kFittedProperty).toBool())
            return false;
        // The mark stays on the window, so hiding and showing it again does not undo the user's
        // placement.
        window->setProperty(kFittedProperty, true);
        FitWithinScreen(window);
        return false;
    }
};

} // namespace

QRect FrameWithin(const QRect& frame, const QRect& available)
{
    const QSize size = frame.size().boundedTo(available.size());
    // The size is bounded first, or clamp's upper limit could fall below its lower one.
    // QRect::right() is left + width - 1, hence the + 1: with an area of 0 to 1919, a frame 800
    // wide at 1500 moves to 1120.
    const int left = std::clamp(frame.left(), available.left(), available.right() - size.width() + 1);
    const int top = std::clamp(frame.top(), available.top(), available.bottom() - size.height() + 1);
    return {QPoint(left, top), size};
}

void FitWithinScreen(QWidget* window)
{
    // Before the window is first mapped its frame may not be known yet: then it counts
    // as none.
    const QRect frame = window->frameGeometry();
    // The screen the window was placed on: where its corner lies.
    const QScreen* screen = QGuiApplication::screenAt(frame.topLeft());
    // The corner may lie on no screen at all.
    if (screen == nullptr)
        screen = window->screen();
    if (screen == nullptr)
        return;
    const QRect inner = window->geometry();
    const QMargins border(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                          frame.bottom() - inner.bottom());
    const QRect fitted = FrameWithin(frame, screen->availableGeometry());
    if (fitted == frame)
        return;
    // resize() takes the size without the frame, so the borders come off, but never below one
    // pixel each way.
    const QSize inside = fitted.size().shrunkBy(border).expandedTo(QSize(1, 1));
    if (inside != window->size()) {
        // A minimum size of its own would keep the window too large.
        window->setMinimumSize(window->minimumSize().boundedTo(inside));
        window->resize(inside);
    }
    // Unlike resize(), move() places the frame's corner, so the fitted position is used as it is.
    window->move(fitted.topLeft());
}

void KeepWindowsWithinScreen()
{
    static ScreenFitter* fitter = nullptr;
    // A second filter would add nothing, so repeated calls do nothing. The first needs the
    // application object to exist.
    if (fitter != nullptr)
        return;
    fitter = new ScreenFitter(qApp);
    qApp->installEventFilter(fitter);
}
