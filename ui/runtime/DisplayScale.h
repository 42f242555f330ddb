// SPDX-License-Identifier: MIT
#pragma once

#include <QFont>
#include <QIcon>

class QWidget;

// The windows' font at a device pixel ratio.
//
// At 1 it is "MS Sans Serif" at 11 pixels where that font is installed: a bitmap font,
// drawn exactly as the windows were laid out. At any other ratio a bitmap font keeps
// its 11-pixel glyphs and spreads them over the scaled width, so there the windows use a
// scalable face of the same size instead: "Liberation Sans", which has Arial's widths
// and so nearly those of the layout's font, or the system's sans where it is missing;
// either narrowed to the layout font's widths where it runs wider.
QFont WindowFont(qreal devicePixelRatio);

// What follows a window's scale: the window alone, or also the application's font, which
// the boxes and menus opened over it take.
enum class ScaleScope { Window, WindowAndBoxes };

// Gives `window` the font for the scale of the screen it is shown on, and again whenever
// it comes to another scale: moved to another screen, or its screen's scale changed. A
// label laid out for the bitmap font grows to its text where the scalable face needs a
// few pixels more; at scale 1 every label has its width from the layout. Pictures
// (TImage) are drawn anew for the scale.
void FollowDisplayScale(QWidget* window, ScaleScope scope = ScaleScope::Window);

// The program's icon, drawn at every size a desktop asks for, so it is sharp at any scale.
QIcon ProgramIcon();
