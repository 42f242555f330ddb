// SPDX-License-Identifier: MIT
#pragma once

#include <QLabel>

// A picture from the program's resources, drawn at the resolution of the screen it is
// on: at scale 1 the file itself, pixel for pixel; at any other scale the file's "@2x"
// version where there is one, scaled smoothly to the screen's pixels, so the picture
// stays sharp rather than being stretched from the small one.
class TImage : public QLabel {
    Q_OBJECT
    // The resource path of the picture at scale 1, such as ":/assets/splash.jpg".
    Q_PROPERTY(QString picture READ picture WRITE setPicture)
public:
    explicit TImage(QWidget* parent = nullptr);

    QString picture() const { return picture_; }
    void setPicture(const QString& path);
    // Draws the picture anew if the scale of its screen has changed.
    void followScreen();

protected:
    bool event(QEvent* event) override;

    QString picture_;
};
