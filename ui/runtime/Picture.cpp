// SPDX-License-Identifier: MIT
#include "ui/runtime/Picture.h"

#include <QEvent>
#include <QFileInfo>

namespace {

// ":/assets/splash.jpg" -> ":/assets/splash@2x.jpg", Qt's name for the larger version.
QString DoubleSizePath(const QString& path)
{
    const QFileInfo file(path);
    const QString name = file.completeBaseName() + QStringLiteral("@2x.") + file.suffix();
    return file.path() + QLatin1Char('/') + name;
}

QPixmap PictureAt(const QString& path, qreal ratio)
{
    const QPixmap original(path);
    if (qFuzzyCompare(ratio, 1.0) || original.isNull())
        return original;
    const QPixmap larger(DoubleSizePath(path));
    const QPixmap& source = larger.isNull() ? original : larger;
    // Measured from the scale 1 file whichever source is used: a 100x50 picture at ratio 1.5 needs
    // 150x75 pixels.
    const QSize pixels = (QSizeF(original.size()) * ratio).toSize();
    QPixmap scaled =
        source.size() == pixels ? source : source.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Makes the label lay those 150x75 pixels out as 100x50 again.
    scaled.setDevicePixelRatio(ratio);
    return scaled;
}

} // namespace

TImage::TImage(QWidget* parent) : QLabel(parent) {}

void TImage::setPicture(const QString& path)
{
    picture_ = path;
    // Dropping the old pixmap first matters: followScreen() returns early while one with the
    // screen's ratio is set, and the old picture would stay. With an empty path the label simply
    // ends up blank.
    setPixmap(QPixmap());
    followScreen();
}

// Before it is first shown, and whenever its window moves to a screen of another scale.
bool TImage::event(QEvent* event)
{
    if (event->type() == QEvent::Show || event->type() == QEvent::ScreenChangeInternal)
        followScreen();
    return QLabel::event(event);
}

void TImage::followScreen()
{
    const qreal ratio = devicePixelRatioF();
    // Show events come repeatedly, so nothing is loaded again while the ratio is unchanged.
    if (picture_.isEmpty() || (!pixmap().isNull() && qFuzzyCompare(pixmap().devicePixelRatio(), ratio)))
        return;
    setPixmap(PictureAt(picture_, ratio));
}
