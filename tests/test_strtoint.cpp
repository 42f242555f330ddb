// SPDX-License-Identifier: MIT
#include "ui/runtime/Exception.h"
#include "ui/runtime/StrToInt.h"

#include <QtTest>

#include <cstdint>
#include <limits>
#include <optional>

// Makes the optional known to Qt's type system, so that addColumn() and QFETCH can carry it as a
// table column.
Q_DECLARE_METATYPE(std::optional<std::int32_t>)

class TestStrToInt : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs the slots by name: the one ending in _data fills the table, then its partner
    // runs once per row. Renaming one without the other breaks the pair.
    void strToInt_data();
    void strToInt();
    void intToStr_data();
    void intToStr();
};

namespace {

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
// An empty optional marks a text that StrToInt() must reject with an exception.
const std::optional<std::int32_t> kFails;

} // namespace

void TestStrToInt::strToInt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<std::int32_t>>("expected");

    // Hexadecimal covers all 32 bits, so $FFFFFFFF is -1, while the same number in decimal,
    // 4294967295, is out of range. Leading zeros do not count towards the length: $000000001 has
    // nine digits and still gives 1.
    const struct {
        const char16_t* text;
        std::optional<std::int32_t> expected;
    } cases[] = {
        // decimal
        {u"0", 0},
        {u"00", 0},
        {u"-0", 0},
        {u"+7", 7},
        {u"014", 14},
        {u"2147483647", kMax},
        {u"-2147483648", kMin},
        {u"0000000000002147483647", kMax},
        {u"2147483648", kFails},
        {u"-2147483649", kFails},
        {u"4294967295", kFails},
        {u"99999999999999999999999", kFails},
        // leading blanks only, and nothing after the number
        {u" 12", 12},
        {u"  -0012", -12},
        {u"12 ", kFails},
        {u"- 12", kFails},
        {u"\t5", kFails},
        {u"\u00A05", kFails},
        {u"5\n", kFails},
        // hexadecimal under every prefix, either case, two's complement
        {u"$1F", 31},
        {u"x1F", 31},
        {u"X1f", 31},
        {u"0x1f", 31},
        {u"0XaB", 171},
        {u" $10", 16},
        {u"$000000001", 1},
        {u"$7FFFFFFF", kMax},
        {u"$80000000", kMin},
        {u"$FFFFFFFF", -1},
        {u"$100000000", kFails},
        {u"-$10", kFails},
        {u"+$10", kFails},
        {u"-0x10", kFails},
        {u"$G", kFails},
        {u"0x0x1", kFails},
        // no digits
        {u"", kFails},
        {u" ", kFails},
        {u"+", kFails},
        {u"-", kFails},
        {u"$", kFails},
        {u"0x", kFails},
        {u"x", kFails},
        // other characters, including non-ASCII digits
        {u"1e3", kFails},
        {u"1.0", kFails},
        {u"1_000", kFails},
        {u"--1", kFails},
        {u"\u0661\u0662", kFails},
        {u"\uFF11", kFails},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        // The quotes in the row name make blanks visible, which tells "12 " from "12" in a report.
        QTest::addRow("\"%s\"", qPrintable(text)) << text << c.expected;
    }
}

void TestStrToInt::strToInt()
{
    QFETCH(QString, text);
    QFETCH(std::optional<std::int32_t>, expected);

    if (expected) {
        QCOMPARE(StrToInt(text), *expected);
        return;
    }
    // Returning a value is a failure here, and only EConvertError counts as a rejection. Its
    // message must repeat the text unchanged, blanks included: "12 " gives "'12 ' is not a valid
    // integer value".
    try {
        const std::int32_t value = StrToInt(text);
        QFAIL(qPrintable(QStringLiteral("accepted, gave %1").arg(value)));
    } catch (const EConvertError& error) {
        QCOMPARE(error.Message(), QStringLiteral("'%1' is not a valid integer value").arg(text));
    }
}

void TestStrToInt::intToStr_data()
{
    QTest::addColumn<std::int64_t>("value");
    QTest::addColumn<QString>("expected");

    QTest::newRow("zero") << std::int64_t{0} << QStringLiteral("0");
    QTest::newRow("minus one") << std::int64_t{-1} << QStringLiteral("-1");
    QTest::newRow("int32 min") << std::int64_t{kMin} << QStringLiteral("-2147483648");
    // The column is 64 bits wide because this value does not fit an int32. It does not make a
    // round trip: StrToInt() rejects the text 4294967295.
    QTest::newRow("uint32 max") << std::int64_t{4294967295} << QStringLiteral("4294967295");
}

void TestStrToInt::intToStr()
{
    QFETCH(std::int64_t, value);
    QFETCH(QString, expected);

    QCOMPARE(IntToStr(value), expected);
}

// The slots call plain conversion functions, so no application object is created. The moc include
// has to stay, since the class with Q_OBJECT is declared in this .cpp file.
QTEST_APPLESS_MAIN(TestStrToInt)
#include "test_strtoint.moc"
