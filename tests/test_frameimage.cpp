// SPDX-License-Identifier: MIT
#include "adapter/FrameImage.h"
#include "adapter/Protocol.h"
#include "support/ImageBytes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <optional>
#include <vector>

Q_DECLARE_METATYPE(std::optional<adapter::FrameFormat>)
Q_DECLARE_METATYPE(adapter::FrameFormat)

using adapter::FrameFormat;

class TestFrameImage : public QObject {
    Q_OBJECT

private slots:
    void formatForName_data();
    void formatForName();
    void roundTrip_data();
    void roundTrip();
    void pgmHeader();
    void framesFromOtherPictures_data();
    void framesFromOtherPictures();
    void saveWritesTheEncodedFrame_data();
    void saveWritesTheEncodedFrame();
    void saveFailureGivesTheReason_data();
    void saveFailureGivesTheReason();
    void defaultFrameName();
};

namespace {

const QByteArray kPgmHeader = QByteArrayLiteral("P5\n128 120\n255\n");

// Every grey level, each at many places, so a swapped row or column or a lost level shows.
QByteArray EveryLevel(int count)
{
    QByteArray bytes(count, '\0');
    for (int k = 0; k < count; ++k)
        bytes[k] = static_cast<char>((k * 7 + k / adapter::kFrameWidth) & 0xFF);
    return bytes;
}

// What a frame of `bytes` holds: the first 15,360 of them, black after the last one.
QByteArray AsFrame(const QByteArray& bytes)
{
    QByteArray frame = bytes.left(adapter::kFrameBytes);
    frame.append(adapter::kFrameBytes - frame.size(), '\0');
    return frame;
}

// Reads a file's contents back as the frame's bytes, each format by its own rules.
QByteArray Decode(const QByteArray& encoded, FrameFormat format)
{
    switch (format) {
    case FrameFormat::Png: {
        const QImage image = QImage::fromData(encoded, "PNG");
        if (image.format() != QImage::Format_Grayscale8 || image.size() != QSize(128, 120))
            return QByteArrayLiteral("not an 8-bit grey 128 x 120 picture");
        return BytesOf(image);
    }
    case FrameFormat::Pgm:
        if (!encoded.startsWith(kPgmHeader))
            return QByteArrayLiteral("no P5 header");
        return encoded.mid(kPgmHeader.size());
    case FrameFormat::Raw:
        return encoded;
    }
    return {};
}

} // namespace

void TestFrameImage::formatForName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<std::optional<FrameFormat>>("expected");

    const struct {
        const char* name;
        std::optional<FrameFormat> expected;
    } cases[] = {
        {"frame.png", FrameFormat::Png},
        {"/tmp/dir.pgm/FRAME.PNG", FrameFormat::Png},
        {"frame-%05d.png", FrameFormat::Png},
        {"frame.Pgm", FrameFormat::Pgm},
        {"frame.raw", FrameFormat::Raw},
        {"frame.RAW", FrameFormat::Raw},
        {"frame.png.txt", std::nullopt},
        {"framepng", std::nullopt},
        {"frame.jpg", std::nullopt},
        {"frame", std::nullopt},
        {"-", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        QTest::newRow(c.name[0] ? c.name : "(empty)") << QString::fromUtf8(c.name) << c.expected;
}

void TestFrameImage::formatForName()
{
    QFETCH(QString, name);
    QFETCH(std::optional<FrameFormat>, expected);
    QCOMPARE(adapter::FrameFormatForName(name), expected);
}

void TestFrameImage::roundTrip_data()
{
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<FrameFormat>("format");

    const struct {
        const char* name;
        QByteArray bytes;
    } frames[] = {
        {"every level", EveryLevel(adapter::kFrameBytes)},
        {"all white", QByteArray(adapter::kFrameBytes, '\xFF')},
        {"cut short mid-row", EveryLevel(5000)},
        {"one byte", QByteArray(1, '\x80')},
        {"nothing", QByteArray()},
        {"too long", EveryLevel(adapter::kFrameBytes + 300)},
    };
    const struct {
        const char* name;
        FrameFormat format;
    } formats[] = {{"png", FrameFormat::Png}, {"pgm", FrameFormat::Pgm}, {"raw", FrameFormat::Raw}};
    for (const auto& frame : frames)
        for (const auto& format : formats)
            QTest::addRow("%s, %s", frame.name, format.name) << frame.bytes << format.format;
}

// A file, read back, holds exactly the bytes that came: missing ones black, extra ones dropped.
void TestFrameImage::roundTrip()
{
    QFETCH(QByteArray, received);
    QFETCH(FrameFormat, format);

    const QImage image = adapter::FrameToImage(received);
    QCOMPARE(image.format(), QImage::Format_Grayscale8);
    QCOMPARE(image.size(), QSize(128, 120));
    QCOMPARE(BytesOf(image), AsFrame(received));

    const QByteArray encoded = adapter::EncodeFrame(image, format);
    QCOMPARE(Decode(encoded, format), AsFrame(received));
}

// Other programs read the PGM too, and a picture loader takes the same pixels from it.
void TestFrameImage::pgmHeader()
{
    const QByteArray frame = EveryLevel(adapter::kFrameBytes);
    const QByteArray encoded = adapter::EncodeFrame(adapter::FrameToImage(frame), FrameFormat::Pgm);
    QCOMPARE(encoded.size(), kPgmHeader.size() + adapter::kFrameBytes);
    QVERIFY(encoded.startsWith(kPgmHeader));
    const QImage loaded = QImage::fromData(encoded, "PGM").convertToFormat(QImage::Format_Grayscale8);
    QCOMPARE(BytesOf(loaded), frame);
}

void TestFrameImage::framesFromOtherPictures_data()
{
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray frame = EveryLevel(adapter::kFrameBytes);
    const QImage grey = adapter::FrameToImage(frame);

    // Rows 4 bytes longer than the picture, as images of other widths keep them.
    static std::vector<uchar> padded(132 * 120, 0xAA);
    for (int row = 0; row < 120; ++row)
        std::memcpy(&padded[static_cast<size_t>(row) * 132], frame.constData() + row * 128, 128);
    QTest::newRow("padded rows") << QImage(padded.data(), 128, 120, 132, QImage::Format_Grayscale8) << frame;
    QTest::newRow("colour picture of grey") << grey.convertToFormat(QImage::Format_RGB32) << frame;

    QImage small(10, 3, QImage::Format_Grayscale8);
    small.fill(200);
    QByteArray smallFrame(adapter::kFrameBytes, '\0');
    for (int row = 0; row < 3; ++row)
        smallFrame.replace(row * 128, 10, QByteArray(10, '\xC8'));
    QTest::newRow("smaller picture, black around") << small << smallFrame;

    QImage large(300, 200, QImage::Format_Grayscale8);
    large.fill(0);
    for (int row = 0; row < 120; ++row)
        std::memcpy(large.scanLine(row), frame.constData() + row * 128, 128);
    QTest::newRow("larger picture, cut") << large << frame;
    QTest::newRow("no picture") << QImage() << QByteArray(adapter::kFrameBytes, '\0');
}

void TestFrameImage::framesFromOtherPictures()
{
    QFETCH(QImage, picture);
    QFETCH(QByteArray, expected);
    QCOMPARE(adapter::EncodeFrame(picture, FrameFormat::Raw), expected);
    QCOMPARE(Decode(adapter::EncodeFrame(picture, FrameFormat::Png), FrameFormat::Png), expected);
}

void TestFrameImage::saveWritesTheEncodedFrame_data()
{
    QTest::addColumn<FrameFormat>("format");
    QTest::addColumn<bool>("fileExists");
    QTest::newRow("png, new file") << FrameFormat::Png << false;
    QTest::newRow("pgm, new file") << FrameFormat::Pgm << false;
    QTest::newRow("raw, replaces a file") << FrameFormat::Raw << true;
}

void TestFrameImage::saveWritesTheEncodedFrame()
{
    QFETCH(FrameFormat, format);
    QFETCH(bool, fileExists);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("frame"));
    if (fileExists) {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(40000, 'x'));
    }
    const QImage frame = adapter::FrameToImage(EveryLevel(adapter::kFrameBytes));
    QString error = QStringLiteral("untouched");
    QVERIFY(adapter::SaveFrame(frame, path, format, &error));
    QCOMPARE(error, QStringLiteral("untouched"));

    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), adapter::EncodeFrame(frame, format));
    // Readable like any other file the user makes there, not only by its owner.
    QFile plain(dir.filePath(QStringLiteral("plain")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    QCOMPARE(saved.permissions(), plain.permissions());
    plain.remove();
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("frame")});
}

void TestFrameImage::saveFailureGivesTheReason_data()
{
    QTest::addColumn<QString>("relativePath");
    QTest::addColumn<QString>("readOnly");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing folder") << QStringLiteral("missing/frame.png") << QString()
                                    << QStringLiteral("No such file or directory");
    QTest::newRow("a file as folder") << QStringLiteral("keep.txt/frame.png") << QString()
                                      << QStringLiteral("Not a directory");
    QTest::newRow("a folder as file") << QStringLiteral("sub") << QString() << QString();
    QTest::newRow("read-only folder") << QStringLiteral("sub/frame.png") << QStringLiteral("sub")
                                      << QStringLiteral("Permission denied");
    QTest::newRow("read-only file") << QStringLiteral("keep.txt") << QStringLiteral("keep.txt")
                                    << QStringLiteral("Permission denied");
}

// A save that fails says why and leaves every file as it was.
void TestFrameImage::saveFailureGivesTheReason()
{
    QFETCH(QString, relativePath);
    QFETCH(QString, readOnly);
    QFETCH(QString, reason);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    QFile keep(dir.filePath(QStringLiteral("keep.txt")));
    QVERIFY(keep.open(QIODevice::WriteOnly));
    keep.write("kept");
    keep.close();
    const QString locked = readOnly.isEmpty() ? QString() : dir.filePath(readOnly);
    const QFile::Permissions before = QFile::permissions(locked);
    const auto restore = qScopeGuard([&] {
        if (!locked.isEmpty())
            QFile::setPermissions(locked, before);
    });
    if (!locked.isEmpty()) {
        const QFile::Permissions anyWrite =
            QFile::WriteOwner | QFile::WriteUser | QFile::WriteGroup | QFile::WriteOther;
        QVERIFY(QFile::setPermissions(locked, before & ~anyWrite));
        if (QFileInfo(locked).isWritable())
            QSKIP("this user may write where permissions forbid it");
    }

    QString error;
    const QImage frame = adapter::FrameToImage(EveryLevel(adapter::kFrameBytes));
    QVERIFY(!adapter::SaveFrame(frame, dir.filePath(relativePath), FrameFormat::Png, &error));
    QVERIFY2(!error.isEmpty(), "no reason given");
    if (!reason.isEmpty())
        QVERIFY2(error.contains(reason), qPrintable(error));

    QVERIFY(keep.open(QIODevice::ReadOnly));
    QCOMPARE(keep.readAll(), QByteArray("kept"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{QStringLiteral("keep.txt"), QStringLiteral("sub")}));
    QVERIFY(QDir(dir.filePath(QStringLiteral("sub"))).isEmpty());
}

// The window's save dialog proposes it, the client uses it without -o.
void TestFrameImage::defaultFrameName()
{
    QCOMPARE(adapter::DefaultFrameName(QDateTime(QDate(2026, 12, 16), QTime(14, 30, 5))),
             QStringLiteral("skarvelo-2026-12-16-143005.png"));
    QCOMPARE(adapter::DefaultFrameName(QDateTime(QDate(2027, 1, 2), QTime(3, 4, 5))),
             QStringLiteral("skarvelo-2027-01-02-030405.png"));
}

QTEST_GUILESS_MAIN(TestFrameImage)
#include "test_frameimage.moc"
