// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QString>

#include <optional>

// A camera frame as a picture and as a file: the window's save and copy and the
// command-line client share these, so a frame is written the same way by both.
namespace adapter {

enum class FrameFormat { Png, Pgm, Raw };

// By the name's ending, case-insensitive: ".png", ".pgm", ".raw"; nullopt for anything else.
std::optional<FrameFormat> FrameFormatForName(const QString& name);

// A 128 x 120 Format_Grayscale8 image of the bytes; bytes missing at the end stay black,
// bytes beyond 15,360 are ignored.
QImage FrameToImage(const QByteArray& bytes);

// The encoded file contents: PNG, binary PGM (P5, maxval 255), or the 15,360 raw bytes.
QByteArray EncodeFrame(const QImage& frame, FrameFormat format);

// Writes the encoded frame to `path`, which keeps the bytes it was given (see
// FileOutput.h): a file is replaced only by a whole new one, a FIFO or device is written
// in place. On failure returns false and puts the system's reason (e.g. "Permission
// denied", "No space left on device") into *error.
bool SaveFrame(const QImage& frame, const QString& path, FrameFormat format, QString* error);

// The name a frame taken at `when` gets where the user names none, in the window's save
// dialog and from the client: "skarvelo-2026-12-16-143005.png".
QString DefaultFrameName(const QDateTime& when);

} // namespace adapter
