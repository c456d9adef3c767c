// Number text rules: settings-box values, shown values, entry fields and registers.
#include "platform/NumText.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Each text yields the number it starts with, after leading blanks and one optional sign: digits
// with at most one point, stopping at the first other character. So "1.2.3" gives 1.2, while "1,5"
// and "1e3" give 1 because neither a comma nor an exponent counts. With no digit there, as in "-",
// "--5" or "x5", the result is 0.
TEST(ValorNum, NumberTheTextBeginsWith) {
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {"5", 5},         {"2.5", 2.5},     {" 5x", 5},      {"abc", 0},    {"-1", -1},
        {"", 0},          {"   ", 0},       {"0.5", 0.5},    {".5", 0.5},   {"5.", 5},
        {"+7", 7},        {"-", 0},         {".", 0},        {"-.25", -0.25}, {"\t 12ab3", 12},
        {"1,5", 1},       {"1.2.3", 1.2},   {"--5", 0},      {"x5", 0},     {"2000", 2000},
        {"007", 7},       {"1e3", 1},       {"5 0", 5},      {"-0", 0},     {"99999", 99999},
    };
    // Doubles are compared exactly, so each parse must give the same double the literal does. The
    // text is quoted on failure because several cases differ only in blanks.
    for (const auto& c : cases)
        EXPECT_EQ(lq::ValorNum(QString::fromUtf8(c.text)), c.value) << '"' << c.text << '"';
}

TEST(ValorNum, NonAsciiDigitsAndHugeTexts) {
    // Arabic-Indic digits are not digits here.
    EXPECT_EQ(lq::ValorNum(QString::fromUtf8("\u0665")), 0);
    // Four hundred nines overflow to infinity rather than failing, and a 1 after four hundred
    // zeros underflows to 0.
    EXPECT_TRUE(std::isinf(lq::ValorNum(QString(400, u'9'))));
    EXPECT_EQ(lq::ValorNum(QStringLiteral("0.") + QString(400, u'0') + u'1'), 0);
    // EXPECT_EQ treats -0 and 0 as equal, so only signbit shows that "-0" gives positive zero.
    EXPECT_FALSE(std::signbit(lq::ValorNum(QStringLiteral("-0"))));
}

TEST(FormatNumber, ShortestTextWithTheLocalesMark) {
    const QLocale c(QLocale::C);
    const QLocale german(QLocale::German, QLocale::Germany);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const struct {
        double value;
        const char* point;
        const char* comma;
    } cases[] = {
        {6553.5, "6553.5", "6553,5"}, {987 / 10.0, "98.7", "98,7"},   {20 / 10.0, "2", "2"},
        {25 / 1000.0, "0.025", "0,025"}, {0, "0", "0"},              {65535, "65535", "65535"},
        {1 / 1000.0, "0.001", "0,001"}, {-1.5, "-1.5", "-1,5"},      {123456789, "123456789", "123456789"},
        {0.1 + 0.2, "0.30000000000000004", "0,30000000000000004"},   {-0.0, "0", "0"},
        {1e-7, "0.0000001", "0,0000001"},
    };
    // C and US English share the point, so one expected column covers both, and German swaps in
    // the comma.
    for (const auto& k : cases) {
        EXPECT_EQ(lq::FormatNumber(k.value, c), QString::fromUtf8(k.point)) << k.value;
        EXPECT_EQ(lq::FormatNumber(k.value, english), QString::fromUtf8(k.point)) << k.value;
        EXPECT_EQ(lq::FormatNumber(k.value, german), QString::fromUtf8(k.comma)) << k.value;
    }
    EXPECT_EQ(lq::DecimalMark(german), QStringLiteral(","));
    EXPECT_EQ(lq::DecimalMark(c), QStringLiteral("."));
    // The one-argument form follows the system locale.
    EXPECT_EQ(lq::FormatNumber(98.7), QStringLiteral("98") + QLocale::system().decimalPoint() + u'7');
}

// FormatScaled divides the integer by the scale and shows the result with the system locale's
// mark, dropping a zero fraction: 987 over 10 is 98.7, and 20 over 10 is 2.
TEST(FormatNumber, ScaledRegisters) {
    const QString mark = QLocale::system().decimalPoint();
    EXPECT_EQ(lq::FormatScaled(987, 10), "98" + mark + "7");
    EXPECT_EQ(lq::FormatScaled(20, 10), "2");
    EXPECT_EQ(lq::FormatScaled(25, 1000), "0" + mark + "025");
    EXPECT_EQ(lq::FormatScaled(65535, 10), "6553" + mark + "5");
    EXPECT_EQ(lq::FormatScaled(0, 100), "0");
    EXPECT_EQ(lq::FormatScaled(12345, 100), "123" + mark + "45");
}

// An entry may use the locale's own mark, or a point or comma unless that character is the
// locale's group separator. German groups with a point, so "98.7" fails there, and C and English
// group with a comma. Blanks around the number are trimmed, but inner blanks, a group separator,
// two marks, an exponent, hex or a sign set apart from its digits all give no value.
TEST(ParseEntry, TheLocalesMarkAndPointOrCommaUnlessItGroups) {
    using V = std::optional<double>;
    const V no;
    const QLocale c(QLocale::C), en(QLocale::English, QLocale::UnitedStates),
        de(QLocale::German, QLocale::Germany), ar(QLocale::Arabic, QLocale::SaudiArabia);
    // These assertions pin the separators that the table's columns rely on, so a change in locale
    // data fails here rather than somewhere in the table.
    ASSERT_EQ(de.groupSeparator(), ".");
    ASSERT_EQ(ar.decimalPoint(), QString(QChar(0x066B)));
    const struct {
        const char* text;
        V inC, inEn, inDe, inAr;
    } cases[] = {
        {"98.7", 98.7, 98.7, no, 98.7},     {"98,7", no, no, 98.7, 98.7},
        {" 98.7 ", 98.7, 98.7, no, 98.7},   {" 98,7 ", no, no, 98.7, 98.7},
        {"1.234", 1.234, 1.234, no, 1.234}, {"1,234", no, no, 1.234, 1.234},
        {"152\u066B5", no, no, no, 152.5}, {"1\u066C234", no, no, no, no},
        {"5", 5, 5, 5, 5},                   {"5.", 5, 5, no, 5},
        {",5", no, no, 0.5, 0.5},            {"0", 0, 0, 0, 0},
        {"-3", -3, -3, -3, -3},              {"+3", 3, 3, 3, 3},
        {"", no, no, no, no},                {"  ", no, no, no, no},
        {".", no, no, no, no},               {",", no, no, no, no},
        {"1.2.3", no, no, no, no},           {"1,2.3", no, no, no, no},
        {"1.000,5", no, no, no, no},         {"1,000.5", no, no, no, no},
        {"1 2", no, no, no, no},             {"abc", no, no, no, no},
        {"5x", no, no, no, no},              {"1e3", no, no, no, no},
        {"0x10", no, no, no, no},            {"- 3", no, no, no, no},
    };
    for (const auto& k : cases) {
        const QString text = QString::fromUtf8(k.text);
        SCOPED_TRACE(k.text);
        EXPECT_EQ(lq::ParseEntry(text, c), k.inC);
        EXPECT_EQ(lq::ParseEntry(text, en), k.inEn);
        EXPECT_EQ(lq::ParseEntry(text, de), k.inDe);
        EXPECT_EQ(lq::ParseEntry(text, ar), k.inAr);
    }
}

// Whatever a locale shows is read back as the same number.
TEST(ParseEntry, ShownNumbersReadBackInEveryLocale) {
    // Persian and French join three of the locales above, and each value must come back exactly
    // from the text its own locale shows.
    for (const QLocale& l : {QLocale(QLocale::C), QLocale(QLocale::German, QLocale::Germany),
                             QLocale(QLocale::Arabic, QLocale::SaudiArabia),
                             QLocale(QLocale::Persian, QLocale::Iran), QLocale(QLocale::French, QLocale::France)}) {
        for (double v : {0.0, 1.5, 6553.5, 65.535, 0.001, 1234.5, 12345.0}) {
            SCOPED_TRACE((l.name() + " " + QString::number(v)).toStdString());
            EXPECT_EQ(lq::ParseEntry(lq::FormatNumber(v, l), l), v);
        }
    }
}

}  // namespace
