// SPDX-License-Identifier: MIT
#pragma once

#include <QKeySequence>
#include <QString>

#include <functional>

#include <cstdint>
#include <span>

class QWidget;
class TPaintBox;

// Keeping the frame last received: "Bild speichern…" and "Bild kopieren" in a context
// menu on the frame area, and Ctrl+S / Ctrl+C while the window has the focus. Both start
// from the user's input, which the input gate holds back while a capture runs, so
// neither runs in the middle of one.

// What the frame menu offers beside the frame kept: "Ansicht…" (also Ctrl+Shift+A),
// "Serie speichern…", checked while the next series is to be kept, and "Lichtpunkt
// verfolgen…". Entries without a call are left out.
struct MoreFrameActions {
    std::function<void()> openView;
    std::function<void()> recordSeries;
    std::function<bool()> seriesToBeKept;
    std::function<void()> openTracker;
};

// Installs both on `window`: the menu on `frameArea`; the frame kept is the one `view`
// holds. The window owns what is installed.
void InstallFrameActions(QWidget* window, QWidget* frameArea, TPaintBox* view, MoreFrameActions more = {});

// The key that opens the view of the frame.
inline constexpr QKeyCombination kOpenViewKey{Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_A};

// Whether `view` has a frame to keep: one arrived, or the view was blanked.
bool HasFrame(const TPaintBox& view);

// Asks for a file name (proposed with the date and time, in the folder used last) and
// saves the frame of `view` there. The dialog and any error box stand over `window`.
void SaveFrameAs(TPaintBox& view, QWidget* window);

// Saves `frame` to `path`: PGM when the name ends in ".pgm", the bare bytes for ".raw",
// PNG otherwise. A failure shows a box over `window` with the system's reason; returns
// whether saved. A FIFO or device is written as named; while it waits (for a reader, for
// room) the window keeps painting and ESC, closing a window or an exit signal give up,
// without a box.
bool SaveFrameTo(std::span<const std::uint8_t> frame, const QString& path, QWidget* window);

// Puts the frame of `view` on the clipboard.
void CopyFrame(const TPaintBox& view);
