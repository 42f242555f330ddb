// SPDX-License-Identifier: MIT
#pragma once

#include <QImage>
#include <QString>

class TForm1;

// Keeping the frame last received: "Bild speichern…" and "Bild kopieren" in a context
// menu on the frame area, and Ctrl+S / Ctrl+C while the main window has the focus. Both
// start from the user's input, which the input gate holds back while a capture runs, so
// neither runs in the middle of one.
void InstallFrameActions(TForm1* form);

// Whether there is a frame to keep: one arrived, or the view was blanked.
bool HasFrame();

// Asks for a file name (proposed with the date and time, in the folder used last) and
// saves the frame there.
void SaveFrameAs();

// Saves `frame` to `path`: PGM when the name ends in ".pgm", the bare bytes for ".raw",
// PNG otherwise. A failure shows a box with the system's reason; returns whether saved.
bool SaveFrameTo(const QImage& frame, const QString& path);

// Puts the frame on the clipboard.
void CopyFrame();
