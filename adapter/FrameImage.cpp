// SPDX-License-Identifier: MIT
#include "adapter/FrameImage.h"

#include "adapter/Protocol.h"
#include "platform/DevicePaths.h"
#include "platform/FileOutput.h"

#include <QBuffer>

#include <algorithm>
#include <cstring>
#include <span>
#include <string>

namespace adapter {

namespace {

// The frame's bytes row by row, without the line padding an image may keep. A picture of
// another size or format is taken as grey and cut or padded black to the frame's size.
QByteArray FrameBytes(const QImage& frame)
{
    QByteArray bytes(kFrameBytes, '\0');
    if (frame.isNull())
        return bytes;
    const QImage grey =
        frame.format() == QImage::Format_Grayscale8 ? frame : frame.convertToFormat(QImage::Format_Grayscale8);
    const int rows = qMin(grey.height(), kFrameRows);
    const int columns = qMin(grey.width(), kFrameWidth);
    for (int row = 0; row < rows; ++row)
        std::memcpy(bytes.data() + row * kFrameWidth, grey.constScanLine(row), static_cast<size_t>(columns));
    return bytes;
}

QByteArray EncodePng(const QByteArray& bytes)
{
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    if (!FrameToImage(bytes).save(&buffer, "PNG"))
        return {};
    return encoded;
}

QByteArray EncodePgm(const QByteArray& bytes)
{
    QByteArray encoded = QByteArrayLiteral("P5\n") + QByteArray::number(kFrameWidth) + ' ' +
                         QByteArray::number(kFrameRows) + QByteArrayLiteral("\n255\n");
    return encoded + bytes;
}

} // namespace

std::optional<FrameFormat> FrameFormatForName(const QString& name)
{
    if (name.endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
        return FrameFormat::Png;
    if (name.endsWith(QLatin1String(".pgm"), Qt::CaseInsensitive))
        return FrameFormat::Pgm;
    if (name.endsWith(QLatin1String(".raw"), Qt::CaseInsensitive))
        return FrameFormat::Raw;
    return std::nullopt;
}

QImage FrameToImage(const QByteArray& bytes)
{
    QImage image(kFrameWidth, kFrameRows, QImage::Format_Grayscale8);
    image.fill(0);
    const int count = static_cast<int>(std::min<qsizetype>(bytes.size(), kFrameBytes));
    for (int k = 0; k < count; k += kFrameWidth) {
        const PixelPlace place = PlaceOfFrameByte(k);
        const int length = std::min(kFrameWidth, count - k);
        std::memcpy(image.scanLine(place.row), bytes.constData() + k, static_cast<size_t>(length));
    }
    return image;
}

QByteArray EncodeFrame(const QImage& frame, FrameFormat format)
{
    const QByteArray bytes = FrameBytes(frame);
    switch (format) {
    case FrameFormat::Png:
        return EncodePng(bytes);
    case FrameFormat::Pgm:
        return EncodePgm(bytes);
    case FrameFormat::Raw:
        return bytes;
    }
    return {};
}

bool SaveFrame(const QImage& frame, const QString& path, FrameFormat format, QString* error)
{
    const QByteArray encoded = EncodeFrame(frame, format);
    if (encoded.isEmpty()) {
        if (error)
            *error = QStringLiteral("The picture could not be encoded");
        return false;
    }
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(encoded.constData()), std::size_t(encoded.size()));
    std::string reason;
    if (WriteFileWhole(ToLocalBytes(path).toStdString(), bytes, &reason))
        return true;
    if (error)
        *error = QString::fromLocal8Bit(reason);
    return false;
}

QString DefaultFrameName(const QDateTime& when)
{
    return QStringLiteral("skarvelo-%1.png").arg(when.toString(QStringLiteral("yyyy-MM-dd-HHmmss")));
}

} // namespace adapter
