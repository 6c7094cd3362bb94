/*
 * Checks the number-text helpers. These cover display formatting that picks fixed or exponent
 * form, floor and ceiling texts that must bound the value, point texts for storage that ignore the
 * locale, locale reformatting of texts, and cutting a file name's extension. Each test sets the
 * decimal separator through a scope object, so the expected texts hold on any machine.
 */
#include "SysLib/Conversions.h"

#include <gtest/gtest.h>

#include "rtl/Exceptions.h"
#include "rtl/Numbertext.h"

TEST(NumberText, DisplayFormChoosesFixedOrExponentByMagnitude)
{
    struct TCase {
        int digits;
        double x;
        const char* expected;
    };
    // The digit count decides the form as well as the magnitude. At 3 digits, 0.05 switches to
    // exponent form "5.000E-2", but at 4 digits it stays fixed as "0.0500". A negative count gives
    // a trimmed form: -2 with 3.1 yields "3.1", with the pattern "##0.##".
    const TCase cases[] = {
        {3, 0.0, "0.000"},   {3, 1000.0, "1.000E+3"}, {3, -0.5, "-0.500"},   {3, 0.05, "5.000E-2"},
        {4, 0.05, "0.0500"}, {-2, 3.1, "3.1"},        {3, 999.9, "999.900"}, {3, -2.5e-7, "-2.500E-7"},
    };
    rtl::TDecimalSeparatorScope point('.');
    for (const TCase& c : cases) EXPECT_EQ(FormatNumber(c.digits, c.x), c.expected) << c.digits << " " << c.x;
    EXPECT_EQ(FormatNumber3(0.05), "5.000E-2");
    EXPECT_EQ(NumberFormatPattern(3, 0.05), "0.000E+");
    EXPECT_EQ(NumberFormatPattern(-2, 3.1), "##0.##");

    // This comma scope is opened while the point scope is still alive, and the expected "-0,500"
    // shows that it decides the separator for the last check.
    rtl::TDecimalSeparatorScope comma(',');
    EXPECT_EQ(FormatNumber3(-0.5), "-0,500");
}

TEST(NumberText, FloorAndCeilingNeverCrossTheValue)
{
    struct TCase {
        int digits;
        double x;
        const char* floor;
        const char* ceil;
    };
    // The floor text must never exceed x and the ceiling text never fall below it at the given
    // digit count. Exact values such as 0.29, 1.5 and 0 give one text both ways. For negatives the
    // floor moves away from zero: -1.234 floors to -1.24 and ceils to -1.23.
    const TCase cases[] = {
        // Rounding to the display first would give 0.1235 for the floor.
        {4, 0.12349996, "0.1234", "0.1235"},
        {2, 0.29, "0.29", "0.29"},
        {2, -1.234, "-1.24", "-1.23"},
        {2, 1234567.0, "1.23E+6", "1.24E+6"},
        // Shown as 1.000E-1 with three digits; the floor stays below x.
        {2, 0.0999999, "0.99E-1", "1E-1"},
        {3, 1.5, "1.5", "1.5"},
        {2, 0.0, "0", "0"},
    };
    rtl::TDecimalSeparatorScope point('.');
    for (const TCase& c : cases) {
        EXPECT_EQ(FloorNumberText(c.digits, c.x), c.floor) << c.digits << " " << c.x;
        EXPECT_EQ(CeilNumberText(c.digits, c.x), c.ceil) << c.digits << " " << c.x;
    }
    rtl::TDecimalSeparatorScope comma(',');
    EXPECT_EQ(FloorNumberText(2, 1.234), "1,23");
    EXPECT_EQ(CeilNumberText(2, 1234567.0), "1,24E+6");
}

TEST(NumberText, StoredNumbersUseAPointInEveryLocale)
{
    // Both separators are tried, so a stored text reads back to the same double whatever locale
    // was active when it was written or read.
    for (char separator : {'.', ','}) {
        rtl::TDecimalSeparatorScope scope(separator);
        EXPECT_EQ(FloatToPointText(2.5), "2.5");
        EXPECT_EQ(PointTextToFloat(FloatToPointText(2.5)), 2.5);
        EXPECT_EQ(PointTextToFloat(FloatToPointText(-1.25e-12)), -1.25e-12);
        EXPECT_THROW(PointTextToFloat("2.5x"), rtl::EConvertError);
    }
}

TEST(NumberText, ReformatShowsPointTextsInTheLocaleAndKeepsNonNumbers)
{
    rtl::TDecimalSeparatorScope comma(',');
    EXPECT_EQ(ReformatNumberText("1.5", 3), "1,500");
    EXPECT_EQ(ReformatNumberText("", 3), "");
    // A text that is not a number is not padded to the digit count; only its last point becomes
    // the comma.
    EXPECT_EQ(ReformatNumberText("a.b.c", 3), "a.b,c");
    EXPECT_EQ(PointToLocalDecimal("1.5 2.5"), "1,5 2,5");
    EXPECT_EQ(LocalDecimalToPoint("1,5 2,5"), "1.5 2.5");
    EXPECT_EQ(ReplaceChar("a-b-c", '-', '+'), "a+b+c");
    EXPECT_EQ(ReplaceChar("a-b", '-', '-'), "a-b");
}

TEST(NumberText, FileNameWithoutExtension)
{
    struct TCase {
        const char* path;
        const char* expected;
    };
    const TCase cases[] = {
        {"/data/run.ptu", "run"}, {"/data/.ptu", ""},      {"run", "run"},
        {"/a.b/run", "run"},      {"/d/run.1.1", "run.1"}, {"a.tar.gz", "a.tar"},
    };
    for (const TCase& c : cases) EXPECT_EQ(FileNameWithoutExt(c.path), c.expected) << c.path;
}
