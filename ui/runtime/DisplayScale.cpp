// SPDX-License-Identifier: MIT
#include "ui/runtime/DisplayScale.h"

#include "ui/runtime/Picture.h"

#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLabel>
#include <QWidget>
#include <QtMath>

namespace {

constexpr const char* kBitmapFontFile = "/usr/share/wine/fonts/ms_sans_serif.ttf";
constexpr int kFontPixels = 11;
const QString kScalableFamily = QStringLiteral("Liberation Sans");
// The longest caption of the windows, which measures how wide a face runs.
const QString kLongestCaption = QStringLiteral("doppelte Pixelgröße 128x120, 8 Bit");
// The width a label has in the layout, kept on the label the first time it grows.
constexpr const char* kLayoutWidth = "layoutWidth";

QString BitmapFamily()
{
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(kBitmapFontFile));
        return id >= 0 ? QFontDatabase::applicationFontFamilies(id).value(0) : QString();
    }();
    return family;
}

bool IsScaled(qreal devicePixelRatio)
{
    return !qFuzzyCompare(devicePixelRatio, 1.0);
}

// A face at the layout font's size, every property set, so that no font a window or the
// application had before shows through.
QFont WindowFace(const QString& family, int stretch = QFont::Unstretched)
{
    QFont font(family);
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(kFontPixels);
    font.setStretch(stretch);
    return font;
}

QString ScalableFamily()
{
    return QFontDatabase::hasFamily(kScalableFamily) ? kScalableFamily : QStringLiteral("Sans Serif");
}

// The scalable face at the layout font's size, narrowed where it runs wider than the
// layout's font (the system's sans often does, by a sixth), so that captions keep within
// the controls laid out for that font.
QFont ScalableFont()
{
    static const QFont scalable = [] {
        const QFont font = WindowFace(ScalableFamily());
        if (BitmapFamily().isEmpty())
            return font;
        const qreal ratio = QFontMetricsF(WindowFace(BitmapFamily())).horizontalAdvance(kLongestCaption) /
                            QFontMetricsF(font).horizontalAdvance(kLongestCaption);
        return ratio < 1.0 ? WindowFace(ScalableFamily(), qFloor(ratio * 100.0)) : font;
    }();
    return scalable;
}

int LayoutWidth(QLabel* label)
{
    const QVariant kept = label->property(kLayoutWidth);
    return kept.isValid() ? kept.toInt() : label->width();
}

void FitLabels(QWidget* window, bool scaled)
{
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (label->text().isEmpty())
            continue;
        const int layoutWidth = LayoutWidth(label);
        const int textWidth = qCeil(label->fontMetrics().horizontalAdvance(label->text()));
        const int width = scaled ? std::max(layoutWidth, textWidth) : layoutWidth;
        if (width == label->width())
            continue;
        label->setProperty(kLayoutWidth, layoutWidth);
        label->resize(width, label->height());
    }
}

// When a window may have come to another scale: shown, moved to another screen, or
// about to repaint. A desktop can change a screen's scale without a move, and Qt 6.4
// tells a widget nothing of it but the repaint that follows; the check is one compare.
bool MayChangeScale(QEvent::Type type)
{
    return type == QEvent::Show || type == QEvent::ScreenChangeInternal || type == QEvent::UpdateRequest
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
           || type == QEvent::DevicePixelRatioChange
#endif
        ;
}

// Watches one window for the scale of the screen it is on.
class ScaleFollower : public QObject {
public:
    ScaleFollower(QWidget* window, ScaleScope scope) : QObject(window), window_(window), scope_(scope)
    {
        window->installEventFilter(this);
        apply();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == window_ && MayChangeScale(event->type()))
            apply();
        return false;
    }

private:
    void apply()
    {
        const qreal ratio = window_->devicePixelRatioF();
        if (qFuzzyCompare(ratio, appliedRatio_))
            return;
        appliedRatio_ = ratio;
        const QFont font = WindowFont(ratio);
        window_->setFont(font);
        // The window's menus are windows of their own, which take no font from it.
        for (QWidget* child : window_->findChildren<QWidget*>())
            if (child->isWindow())
                child->setFont(font);
        // Boxes take the application's font; they open over the main window.
        if (scope_ == ScaleScope::WindowAndBoxes)
            QApplication::setFont(font);
        FitLabels(window_, IsScaled(ratio));
        for (TImage* image : window_->findChildren<TImage*>())
            image->followScreen();
    }

    QWidget* window_;
    ScaleScope scope_;
    qreal appliedRatio_ = 0.0;
};

} // namespace

QFont WindowFont(qreal devicePixelRatio)
{
    if (IsScaled(devicePixelRatio))
        return ScalableFont();
    return WindowFace(BitmapFamily().isEmpty() ? QStringLiteral("Sans Serif") : BitmapFamily());
}

void FollowDisplayScale(QWidget* window, ScaleScope scope)
{
    new ScaleFollower(window, scope);
}

QIcon ProgramIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/assets/icons/skarvelo-%1.png").arg(size), QSize(size, size));
    return icon;
}
