// SPDX-License-Identifier: MIT
#pragma once

#include <QRect>

class QWidget;

// Every window of the program opens within the available area of its screen, whatever
// the display scale: one that would reach past it is moved in, and one larger than the
// area is made as large as the area. A window that fits keeps the place and size it was
// given. Each window is fitted when it is first shown; the user may move it anywhere
// afterwards.
void KeepWindowsWithinScreen();

// Where a window whose frame is `frame` goes on a screen whose free area is `available`:
// as large as it was, or as the area if smaller, moved as little as needed to lie inside.
QRect FrameWithin(const QRect& frame, const QRect& available);

// Fits `window` into its screen's available area now.
void FitWithinScreen(QWidget* window);
