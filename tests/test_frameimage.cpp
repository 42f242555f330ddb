// SPDX-License-Identifier: MIT
#include "adapter/FrameImage.h"
#include "adapter/FramePattern.h"
#include "adapter/Protocol.h"
#include "support/ImageBytes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>

#include <sys/stat.h>

// Checks how a camera frame turns into a PNG, PGM or raw file, and how such files get their names
// and formats. Test rows feed byte strings to the encoder, and the helpers in the unnamed
// namespace read the result back without the encoder's help, so an encoding error cannot cancel
// itself out. The save tests work in temporary folders of their own and look at the whole folder
// afterwards, not just at the file written. The time zone is the one setting that outlasts a test:
// it is set for the process before the first test, and the test of default names relies on it. The
// metatype declarations let the enums and the optional travel through Qt Test's data columns.
Q_DECLARE_METATYPE(std::optional<adapter::FrameFormat>)
Q_DECLARE_METATYPE(adapter::FrameFormat)
Q_DECLARE_METATYPE(adapter::FramePatternFault)

using adapter::FrameFormat;
namespace fs = std::filesystem;

// Qt Test finds the tests by their private slots. It runs initTestCase once before the others, and
// for a slot with a partner named with _data it calls the partner first and then the slot once per
// row. A renamed test must take its _data slot along, or its QFETCH calls find no columns.
class TestFrameImage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void formatForName_data();
    void formatForName();
    void roundTrip_data();
    void roundTrip();
    void pgmHeader();
    void pngHeader();
    void saveWritesTheEncodedFrame_data();
    void saveWritesTheEncodedFrame();
    void saveKeepsPermissionsAndLinks();
    void saveFailureGivesTheReason_data();
    void saveFailureGivesTheReason();
    void defaultFrameName();
    void framePatterns_data();
    void framePatterns();
    void badFramePatterns_data();
    void badFramePatterns();
};

namespace {

// Decode cuts exactly these 15 bytes off and pgmHeader checks for them, so another valid PGM
// header, say one with a comment line, would fail the tests too.
const QByteArray kPgmHeader = QByteArrayLiteral("P5\n128 120\n255\n");

// Every grey level, each at many places, so a swapped row or column or a lost level shows.
QByteArray EveryLevel(int count)
{
    // Byte k is 7k plus its row number, modulo 256: byte 127 is 121, and byte 128, the first of
    // row 1, is 896 + 1 = 897, which leaves 129. Without the row number the values would repeat
    // every 256 bytes, and rows two apart would look the same; with it, row 2 starts at 2 instead
    // of 0.
    QByteArray bytes(count, '\0');
    for (int k = 0; k < count; ++k)
        bytes[k] = static_cast<char>((k * 7 + k / adapter::kFrameWidth) & 0xFF);
    return bytes;
}

// What a frame of `bytes` holds: the first 15,360 of them, black after the last one.
QByteArray AsFrame(const QByteArray& bytes)
{
    // Both steps always run, but at most one changes anything: 15,660 bytes are cut to 15,360 and
    // get no padding, while 5,000 stay whole and get 10,360 zeros.
    QByteArray frame = bytes.left(adapter::kFrameBytes);
    frame.append(adapter::kFrameBytes - frame.size(), '\0');
    return frame;
}

// The span only points into the byte array, which must outlive it and stay unchanged while it is
// in use.
std::span<const std::uint8_t> Span(const QByteArray& bytes)
{
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())};
}

QByteArray Encode(const QByteArray& frame, FrameFormat format)
{
    return BytesOf(adapter::EncodeFrame(Span(frame), format));
}

// A path as the system takes it: its bytes.
fs::path LocalPath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

// A file that cannot be opened reads as empty, so a missing file shows up as a failed comparison
// of contents and not as an error of its own.
QByteArray ReadBytes(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    const std::string contents{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    return QByteArray::fromStdString(contents);
}

void WriteBytes(const fs::path& path, const QByteArray& contents)
{
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file, so a caller can read it or change its permissions right away. What the file held
    // before is gone.
    std::ofstream(path, std::ios::binary).write(contents.constData(), contents.size());
}

mode_t PermissionsOf(const fs::path& path)
{
    struct stat status {};
    // The mask drops the file type and keeps the permission bits with set-user-ID, set-group-ID
    // and sticky. stat follows symbolic links, so a link's path gives the permissions of its
    // target; 0 means that stat failed.
    return ::stat(path.c_str(), &status) == 0 ? (status.st_mode & 07777) : mode_t(0);
}

// The names in a folder as the system has them, in byte order.
QByteArrayList NamesIn(const fs::path& folder)
{
    QByteArrayList names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names << QByteArray::fromStdString(entry.path().filename().native());
    // The directory iterator promises no order, so the names are sorted before they are compared
    // with a fixed list. Hidden names are among them, which lets a leftover temporary file show.
    std::sort(names.begin(), names.end());
    return names;
}

// The types of a PNG's chunks, in order.
QByteArrayList ChunkTypes(const QByteArray& png)
{
    QByteArrayList types;
    qsizetype at = 8; // past the signature
    // A chunk's length and type take 8 bytes, so the walk stops when fewer are left. It trusts
    // each length to lead to the next chunk: the header chunk at 8 holds 13 bytes of data, so the
    // next one starts at 8 + 12 + 13 = 33.
    while (at + 8 <= png.size()) {
        const quint32 length = qFromBigEndian<quint32>(png.constData() + at);
        types << png.mid(at + 4, 4);
        at += 12 + qsizetype(length); // length, type, data, CRC
    }
    return types;
}

// Reads a file's contents back as the frame's bytes, each format by its own rules.
QByteArray Decode(const QByteArray& encoded, FrameFormat format)
{
    switch (format) {
    case FrameFormat::Png: {
        // The loader is told the format, so the contents have to be a PNG. On a mismatch the text
        // returned can never equal a frame of 15,360 bytes, so the comparison in roundTrip fails
        // and shows the reason.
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
    // Reached only for a value that is none of the three formats.
    return {};
}

} // namespace

void TestFrameImage::initTestCase()
{
    // Five hours east of UTC: a name that took UTC for local time would show.
    qputenv("TZ", "SKV-5");
    // In this notation the offset is what is added to local time to get UTC, hence the minus for a
    // zone east of it. The C library is made to read the variable here, because not every
    // conversion function has to look at it again.
    tzset();
}

void TestFrameImage::formatForName_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<std::optional<FrameFormat>>("expected");

    // The rows pin down that only the last extension counts, in upper or lower case, and that it
    // needs its dot: a folder called dir.pgm does not decide, frame.png.txt has no format, and
    // neither has framepng.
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
        {"\xE4.PNG", FrameFormat::Png}, // a name that is no UTF-8
        {"frame.\xE4png", std::nullopt},
    };
    // The empty name gets a label of its own so that its row can be told apart in the test output.
    for (const auto& c : cases)
        QTest::newRow(c.name[0] ? c.name : "(empty)") << QByteArray(c.name) << c.expected;
}

void TestFrameImage::formatForName()
{
    QFETCH(QByteArray, name);
    QFETCH(std::optional<FrameFormat>, expected);
    QCOMPARE(adapter::FrameFormatForName(name.toStdString()), expected);
}

void TestFrameImage::roundTrip_data()
{
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<FrameFormat>("format");

    // The lengths cover both sides of a full frame. 5,000 bytes are 39 full rows and 8 pixels of
    // the next, so the filling has to start inside a row; 300 bytes too many must not reach the
    // file.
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

    // The encoder gets the bytes as received, not yet cut or filled, so it has to do that itself,
    // for the raw format as well.
    QCOMPARE(Decode(Encode(received, format), format), AsFrame(received));
}

// Other programs read the PGM too, and a picture loader takes the same pixels from it.
void TestFrameImage::pgmHeader()
{
    const QByteArray frame = EveryLevel(adapter::kFrameBytes);
    const QByteArray encoded = Encode(frame, FrameFormat::Pgm);
    QCOMPARE(encoded.size(), kPgmHeader.size() + adapter::kFrameBytes);
    QVERIFY(encoded.startsWith(kPgmHeader));
    // The loader may choose another pixel format for a PGM, so the picture is converted to 8-bit
    // grey before its bytes are compared.
    const QImage loaded = QImage::fromData(encoded, "PGM").convertToFormat(QImage::Format_Grayscale8);
    QCOMPARE(BytesOf(loaded), frame);
}

// What a reader learns from the header: 128 x 120, 8 bits of grey a pixel; and no chunk
// (gamma, colour space, palette, transparency) that would have it change the levels.
void TestFrameImage::pngHeader()
{
    const QByteArray png = Encode(EveryLevel(adapter::kFrameBytes), FrameFormat::Png);
    QVERIFY(png.startsWith("\x89PNG\r\n\x1a\n"));
    // Length 13, "IHDR", width, height, bit depth 8, colour type 0 (grey), compression,
    // filter, no interlace.
    QCOMPARE(png.mid(8, 21).toHex(), QByteArray("0000000d4948445200000080000000780800000000"));
    // The chunk types are collected by following the lengths, so ending on IEND also shows that
    // the lengths lead through the file correctly.
    const QByteArrayList types = ChunkTypes(png);
    for (const char* levelChanging : {"gAMA", "cHRM", "sRGB", "iCCP", "sBIT", "PLTE", "tRNS"})
        QVERIFY2(!types.contains(levelChanging), levelChanging);
    QCOMPARE(types.last(), QByteArray("IEND"));
}

void TestFrameImage::saveWritesTheEncodedFrame_data()
{
    QTest::addColumn<FrameFormat>("format");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("fileExists");
    // The format comes from its own column and not from the name, so a file called just "frame"
    // can be written in each of them.
    QTest::newRow("png, new file") << FrameFormat::Png << QByteArray("frame") << false;
    QTest::newRow("pgm, new file") << FrameFormat::Pgm << QByteArray("frame") << false;
    QTest::newRow("raw, replaces a file") << FrameFormat::Raw << QByteArray("frame") << true;
    QTest::newRow("png, a name that is no UTF-8") << FrameFormat::Png << QByteArray("\xE4-frame.png") << false;
    QTest::newRow("raw, replaces a file whose name is no UTF-8") << FrameFormat::Raw << QByteArray("\xF6") << true;
}

void TestFrameImage::saveWritesTheEncodedFrame()
{
    QFETCH(FrameFormat, format);
    QFETCH(QByteArray, name);
    QFETCH(bool, fileExists);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const fs::path folder = LocalPath(dir.path());
    // QTemporaryDir cannot remove names that are no UTF-8.
    const auto removeFolder = qScopeGuard([&folder] { fs::remove_all(folder); });
    const fs::path path = folder / name.toStdString();
    // The old file is longer than the 15,360 bytes of a raw frame, so a save that wrote over it
    // without dropping the rest would leave a tail of x bytes.
    if (fileExists)
        WriteBytes(path, QByteArray(40000, 'x'));
    const QByteArray frame = EveryLevel(adapter::kFrameBytes);
    // A successful save must not write to the error string; the starting text would show it.
    std::string error = "untouched";
    QVERIFY(adapter::SaveFrame(Span(frame), path, format, &error));
    QCOMPARE(QString::fromStdString(error), QStringLiteral("untouched"));

    QCOMPARE(ReadBytes(path), Encode(frame, format));
    // Readable like any other file the user makes there, not only by its owner.
    const fs::path plain = folder / "plain";
    // This file is made the ordinary way in the same folder, so its permissions follow the user's
    // umask, and the saved file is measured against them instead of a fixed mode. It has to go
    // before the folder is listed below.
    WriteBytes(plain, {});
    QCOMPARE(PermissionsOf(path), PermissionsOf(plain));
    fs::remove(plain);
    QCOMPARE(NamesIn(folder), QByteArrayList{name});
}

// Replacing a file keeps what the user set up there: its permissions, and a symbolic link
// that leads to it.
void TestFrameImage::saveKeepsPermissionsAndLinks()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const fs::path folder = LocalPath(dir.path());
    WriteBytes(folder / "target.png", "old");
    // With the common umask of 022 a new file gets 0644, so 0640 can tell kept permissions from
    // fresh ones.
    QVERIFY(::chmod((folder / "target.png").c_str(), 0640) == 0);
    fs::create_symlink("target.png", folder / "link.png");

    const QByteArray frame = EveryLevel(adapter::kFrameBytes);
    std::string error;
    QVERIFY2(adapter::SaveFrame(Span(frame), folder / "link.png", FrameFormat::Png, &error), error.c_str());
    // A save that renamed a new file over the path it was given would replace the link itself and
    // leave the old contents in the target.
    QVERIFY(fs::is_symlink(folder / "link.png"));
    QCOMPARE(QString::fromStdString(fs::read_symlink(folder / "link.png").native()), QStringLiteral("target.png"));
    QCOMPARE(ReadBytes(folder / "target.png"), Encode(frame, FrameFormat::Png));
    QCOMPARE(PermissionsOf(folder / "target.png"), mode_t(0640));
    QCOMPARE(NamesIn(folder), (QByteArrayList{"link.png", "target.png"}));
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
    // No particular reason is asked for here: an empty one means that the test accepts whatever
    // text the save gives, as long as there is one.
    QTest::newRow("a folder as file") << QStringLiteral("sub") << QString() << QString();
    QTest::newRow("read-only folder") << QStringLiteral("sub/frame.png") << QStringLiteral("sub")
                                      << QStringLiteral("Permission denied");
    // The folder stays writable in this row, so putting a new file in place of the old one would
    // be possible; the save has to respect the file's own permissions and refuse.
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
    // Set up before the permissions change, so they come back even when a check below returns
    // early or the test is skipped. Being declared after the folder, the guard also runs before
    // the folder is removed.
    const auto restore = qScopeGuard([&] {
        if (!locked.isEmpty())
            QFile::setPermissions(locked, before);
    });
    if (!locked.isEmpty()) {
        const QFile::Permissions anyWrite =
            QFile::WriteOwner | QFile::WriteUser | QFile::WriteGroup | QFile::WriteOther;
        // Only the write bits go. A folder can still be entered and listed, and keep.txt can still
        // be read for the checks at the end.
        QVERIFY(QFile::setPermissions(locked, before & ~anyWrite));
        // Root, for one, can write regardless of these bits, and then the save would not fail.
        if (QFileInfo(locked).isWritable())
            QSKIP("this user may write where permissions forbid it");
    }

    std::string reasonGiven;
    const QByteArray frame = EveryLevel(adapter::kFrameBytes);
    QVERIFY(!adapter::SaveFrame(Span(frame), LocalPath(dir.filePath(relativePath)), FrameFormat::Png, &reasonGiven));
    const QString error = QString::fromLocal8Bit(reasonGiven);
    QVERIFY2(!error.isEmpty(), "no reason given");
    if (!reason.isEmpty())
        QVERIFY2(error.contains(reason), qPrintable(error));

    QVERIFY(keep.open(QIODevice::ReadOnly));
    QCOMPARE(keep.readAll(), QByteArray("kept"));
    // Hidden entries are listed too, so a temporary file left by the failed save would show. The
    // list does not go into subfolders, which is why sub is looked into separately.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{QStringLiteral("keep.txt"), QStringLiteral("sub")}));
    QVERIFY(QDir(dir.filePath(QStringLiteral("sub"))).isEmpty());
}

// The window's save dialog proposes it, the client uses it without -o: the local time, to
// the second it is in.
void TestFrameImage::defaultFrameName()
{
    // The second time is 22:04:05 on the day before in UTC, so a wrong zone would change the date
    // as well. The last one must be cut to its second: rounding 59.999 up would name the file
    // after the next year.
    const struct {
        QDateTime when; // local time
        const char* name;
    } cases[] = {
        {QDateTime(QDate(2026, 12, 16), QTime(14, 30, 5)), "skarvelo-2026-12-16-143005.png"},
        {QDateTime(QDate(2027, 1, 2), QTime(3, 4, 5)), "skarvelo-2027-01-02-030405.png"},
        {QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59, 999)), "skarvelo-2026-12-31-235959.png"},
    };
    for (const auto& c : cases) {
        const std::chrono::system_clock::time_point when{std::chrono::milliseconds(c.when.toMSecsSinceEpoch())};
        QCOMPARE(QString::fromStdString(adapter::DefaultFrameName(when)), QString::fromLatin1(c.name));
    }
}

void TestFrameImage::framePatterns_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("name");
    // The rows follow printf: a width is a minimum, so 1234 under %02d keeps all its digits, and
    // %% stands for one percent sign. A width of 20 is the largest accepted; badFramePatterns_data
    // has 21 refused.
    QTest::newRow("zero-padded") << "frame-%05d.png" << 42 << "frame-00042.png";
    QTest::newRow("plain") << "f%d.raw" << 7 << "f7.raw";
    QTest::newRow("blank-padded") << "f%3d.raw" << 7 << "f  7.raw";
    QTest::newRow("wider than the width") << "f%02d.pgm" << 1234 << "f1234.pgm";
    QTest::newRow("percent signs") << "100%%-%d%%.png" << 3 << "100%-3%.png";
    QTest::newRow("folder") << "out/%04d/x.png" << 12 << "out/0012/x.png";
    QTest::newRow("widest") << "%020d" << 5 << "00000000000000000005";
}

void TestFrameImage::framePatterns()
{
    QFETCH(QString, pattern);
    QFETCH(int, number);
    QFETCH(QString, name);
    // A usable pattern has to pass both checks, no fault and no words about one, before a name is
    // made from it.
    QCOMPARE(adapter::FramePatternFaultOf(pattern.toStdString()), adapter::FramePatternFault::None);
    QCOMPARE(QString::fromStdString(adapter::FramePatternProblem(pattern.toStdString())), QString());
    QCOMPARE(QString::fromStdString(adapter::FrameFileName(pattern.toStdString(), number)), name);
}

// The client's words for each fault are checked through the client itself (test_cli).
void TestFrameImage::badFramePatterns_data()
{
    using Fault = adapter::FramePatternFault;
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<Fault>("fault");
    // A doubled percent sign does not count as a number, and exactly one number is required. A
    // lone percent sign at the end is a fault of its own kind, even after a valid %d, and so is a
    // flag such as the plus sign.
    QTest::newRow("no number") << "frame.png" << Fault::NotOneNumber;
    QTest::newRow("only a percent sign") << "100%%.png" << Fault::NotOneNumber;
    QTest::newRow("two numbers") << "f%d-%d.png" << Fault::NotOneNumber;
    QTest::newRow("too wide") << "c%021d.png" << Fault::WidthTooLarge;
    QTest::newRow("a string") << "f%s.png" << Fault::OtherConversion;
    QTest::newRow("percent sign at the end") << "f%d%" << Fault::OtherConversion;
    QTest::newRow("a sign") << "f%+d.png" << Fault::OtherConversion;
}

void TestFrameImage::badFramePatterns()
{
    QFETCH(QString, pattern);
    QFETCH(adapter::FramePatternFault, fault);
    QCOMPARE(adapter::FramePatternFaultOf(pattern.toStdString()), fault);
    // Only the presence of a message is checked here, and no file name is asked for from a pattern
    // with a fault.
    QVERIFY(!adapter::FramePatternProblem(pattern.toStdString()).empty());
}

// This main sets up an application without a GUI, so the tests run without a display; QImage does
// not need one. The moc output is included below because the class with Q_OBJECT is defined in a
// source file and not in a header.
QTEST_GUILESS_MAIN(TestFrameImage)
#include "test_frameimage.moc"
