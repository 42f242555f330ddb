// SPDX-License-Identifier: MIT
#pragma once

#include "support/Bytes.h"

#include <QImage>

// The grey levels of a picture, row by row, one byte a pixel (a picture of another
// format is made grey first).
inline QByteArray BytesOf(const QImage& image)
{
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    QByteArray bytes;
    for (int row = 0; row < grey.height(); ++row)
        bytes.append(reinterpret_cast<const char*>(grey.constScanLine(row)), grey.width());
    return bytes;
}
