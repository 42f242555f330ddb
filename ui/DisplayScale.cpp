// SPDX-License-Identifier: MIT
#include "ui/DisplayScale.h"

#include <QEvent>
#include <QFontDatabase>
#include <QLabel>
#include <QWidget>
#include <QtMath>

namespace {

// Picks a window's font by the device pixel ratio of its screen and widens labels whose text no
// longer fits. A ScaleFollower per window does this at once and again when the window is shown or
// changes screen, but only if the ratio differs from the one last applied. ProgramIcon stands
// apart and gathers the icon sizes.
constexpr const char* kBitmapFontFile = "/usr/share/wine/fonts/ms_sans_serif.ttf";
constexpr int kFontPixels = 11;
const QString kScalableFamily = QStringLiteral("Liberation Sans");
// The width a label has in the layout, kept on the label the first time it grows.
constexpr const char* kLayoutWidth = "layoutWidth";

QString BitmapFamily()
{
    // Loaded once, on the first call; a file that fails to load leaves the name empty, and
    // WindowFont then falls back to SystemSans.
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

QFont SystemSans()
{
    QFont font(QStringLiteral("Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    return font;
}

int LayoutWidth(QLabel* label)
{
    // Once a label has been resized its own width is no longer the layout's, so the kept value
    // goes first.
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
        // With a layout width of 60 and a text of 72, the label gets 72 on a scaled screen and
        // returns to 60 at ratio 1.
        const int width = scaled ? std::max(layoutWidth, textWidth) : layoutWidth;
        if (width == label->width())
            continue;
        label->setProperty(kLayoutWidth, layoutWidth);
        label->resize(width, label->height());
    }
}

// Watches one window for the screen it is on.
class ScaleFollower : public QObject {
public:
    explicit ScaleFollower(QWidget* window) : QObject(window), window_(window)
    {
        window->installEventFilter(this);
        apply();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == window_ && (event->type() == QEvent::Show || event->type() == QEvent::ScreenChangeInternal))
            apply();
        return false;
    }

private:
    void apply()
    {
        const qreal ratio = window_->devicePixelRatioF();
        // The initial 0.0 matches no real ratio, so the first call goes through.
        if (qFuzzyCompare(ratio, appliedRatio_))
            return;
        appliedRatio_ = ratio;
        // The font has to be set before the labels are measured with it.
        window_->setFont(WindowFont(ratio));
        FitLabels(window_, IsScaled(ratio));
    }

    QWidget* window_;
    qreal appliedRatio_ = 0.0;
};

} // namespace

QFont WindowFont(qreal devicePixelRatio)
{
    QFont font;
    if (IsScaled(devicePixelRatio))
        font = QFontDatabase::hasFamily(kScalableFamily) ? QFont(kScalableFamily) : SystemSans();
    else
        font = BitmapFamily().isEmpty() ? SystemSans() : QFont(BitmapFamily());
    font.setPixelSize(kFontPixels);
    return font;
}

void FollowDisplayScale(QWidget* window)
{
    // The window is the follower's parent and deletes it.
    new ScaleFollower(window);
}

QIcon ProgramIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/assets/icons/skarvelo-%1.png").arg(size), QSize(size, size));
    return icon;
}
