/*
 * Tests turning numbers into text and back: the FloatToStr family of general, shortest and fixed
 * forms, FormatFloat patterns, and the StrToFloat, StrToInt and StrToInt64 readers with their Try
 * forms, plus hex digit values and ASCII text comparison. The decimal and thousand separators are
 * process-wide state that both writers and readers use. TDecimalSeparatorScope sets the decimal
 * one for a block and restores it, while tests that change the thousand separator save it and put
 * it back themselves. Most tests are tables of input and expected text, and their failures stream
 * the input that broke.
 */
#include "rtl/Exceptions.h"
#include "rtl/Numbertext.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

using namespace rtl;

namespace {

// One row of the general-form table: a double and the exact text FloatToStr must give for it.
struct TFloatCase {
    double value;
    const char* text;
};

// One FormatFloat row: pattern, value and the exact text expected.
struct TPatternCase {
    const char* pattern;
    double value;
    const char* text;
};

}  // namespace

TEST(FloatToStr, GeneralFormTable)
{
    // General form keeps 15 significant digits. 0.1 + 0.2 (0.30000000000000004) rounds to 0.3, and
    // 999999999999999.9 rounds up to 1E15. A 16-digit integer goes to exponent form, as does
    // anything from 1E15 up or from 1E-5 down. Negative zero loses its sign, and the smallest
    // denormal prints its own 15 digits.
    const std::vector<TFloatCase> cases = {
        {0.0, "0"},
        {-0.0, "0"},
        {2.5, "2.5"},
        {-2.5, "-2.5"},
        {0.1 + 0.2, "0.3"},
        {1.0 / 3.0, "0.333333333333333"},
        {2.0 / 3.0, "0.666666666666667"},
        {100.0, "100"},
        {1.7e308, "1.7E308"},
        {-1.7e308, "-1.7E308"},
        {5e-8, "5E-8"},
        {1e-5, "1E-5"},
        {1.5e-5, "1.5E-5"},
        {0.0001, "0.0001"},
        {0.00012345, "0.00012345"},
        {1e15, "1E15"},
        {123456789012345.0, "123456789012345"},
        {1234567890123456.0, "1.23456789012346E15"},
        {999999999999999.9, "1E15"},
        {4.9e-324, "4.94065645841247E-324"},
        {std::numeric_limits<double>::quiet_NaN(), "NAN"},
        {std::numeric_limits<double>::infinity(), "INF"},
        {-std::numeric_limits<double>::infinity(), "-INF"},
    };
    for (const TFloatCase& c : cases) EXPECT_EQ(FloatToStr(c.value), c.text) << "value " << c.value;
}

TEST(FloatToStr, PrecisionAndSeparator)
{
    // The second argument counts significant digits. 1234 cannot be written plainly in 3 digits,
    // so it becomes 1.23E3. At 17 digits the binary error of 0.1 shows.
    EXPECT_EQ(FloatToStrGeneral(3.14159, 3), "3.14");
    EXPECT_EQ(FloatToStrGeneral(1234.0, 3), "1.23E3");
    EXPECT_EQ(FloatToStrGeneral(0.125, 2), "0.13");  // half away from zero, not to even
    EXPECT_EQ(FloatToStrGeneral(0.1, 17), "0.10000000000000001");
    // The comma applies to every writer until the scope ends at the test's close, including the
    // exponent form.
    TDecimalSeparatorScope comma(',');
    EXPECT_EQ(FloatToStr(2.5), "2,5");
    EXPECT_EQ(FloatToStr(1.25e-7), "1,25E-7");
}

TEST(FloatToStr, SeparatorScopeRestores)
{
    {
        // The scope must give back '.' on leaving, or every later test in the process would write
        // commas.
        TDecimalSeparatorScope comma(',');
        EXPECT_EQ(DecimalSeparator(), ',');
    }
    EXPECT_EQ(DecimalSeparator(), '.');
}

TEST(FloatToStr, LocaleSettingsLeaveTheCLibraryOnPoint)
{
    // LoadLocaleFormatSettings may change both process separators, so they are saved here and
    // restored at the end.
    const char savedDecimal = DecimalSeparator();
    const char savedThousands = ThousandSeparator();
    LoadLocaleFormatSettings();
    // The C library's numeric locale must stay "C" whatever separators were loaded, and StrToFloat
    // must still read a text built with the loaded decimal separator.
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    EXPECT_EQ(StrToFloat(std::string("1") + DecimalSeparator() + "5"), 1.5);
    SetDecimalSeparator(savedDecimal);
    SetThousandSeparator(savedThousands);
}

// A header's 32-bit float by the fewest digits that read back to it: the
// texts of the table, and for a spread of floats a text that strtof (the C
// library's reader, under the "C" locale of the tests) reads back to the
// same float.
TEST(FloatToStrShortest, FewestDigitsThatReadBackTable)
{
    struct TCase {
        float value;
        const char* text;
    };
    // Floats print with the fewest digits that read back to the same float. The float nearest
    // 0.064 widens to 0.0639999997442686 as a double yet prints as 0.064. 16777216 prints all 8
    // digits without an exponent.
    const TCase cases[] = {
        {0.064f, "0.064"},
        {static_cast<float>(0.0639999997442686), "0.064"},
        {static_cast<float>(2.000016000128e-7), "2.000016E-7"},
        {1e-9f, "1E-9"},
        {4e-12f, "4E-12"},
        {0.016f, "0.016"},
        {0.0001f, "0.0001"},
        {0.00001f, "1E-5"},
        {4096.0f, "4096"},
        {1.5e20f, "1.5E20"},
        {-0.5f, "-0.5"},
        {0.1f, "0.1"},
        {16777216.0f, "16777216"},
        {0.0f, "0"},
        {-0.0f, "0"},
        {std::numeric_limits<float>::quiet_NaN(), "NAN"},
        {-std::numeric_limits<float>::infinity(), "-INF"},
    };
    for (const TCase& c : cases) EXPECT_EQ(FloatToStrShortest(c.value), c.text) << c.text;
    {
        TDecimalSeparatorScope comma(',');
        EXPECT_EQ(FloatToStrShortest(0.064f), "0,064");
        EXPECT_EQ(FloatToStrShortest(2.5e-7f), "2,5E-7");
    }

    // A fixed-seed linear congruential generator gives the same 20000 bit patterns on every run,
    // so a failure can be reproduced.
    uint32_t state = 12345;
    for (int i = 0; i < 20000; ++i) {
        state = state * 1664525u + 1013904223u;
        float value = 0;
        const uint32_t bits = state;
        static_assert(sizeof value == sizeof bits);
        // memcpy reinterprets the 32 bits as a float without breaking aliasing rules.
        std::memcpy(&value, &bits, sizeof value);
        // NaN and the infinities are skipped: NaN never compares equal, and the table above covers
        // both.
        if (!std::isfinite(value)) continue;
        const std::string text = FloatToStrShortest(value);
        // Exact equality is required, so the text must read back to the very same float, not just
        // a close one.
        EXPECT_EQ(std::strtof(text.c_str(), nullptr), value) << text;
    }
}

TEST(FloatToStrFixed, Table)
{
    // The second argument counts digits after the separator. 2.5 at 0 digits gives 3, since halves
    // go away from zero. -0.004 rounds to zero and drops its sign. -1.005 gives -1.01 even though
    // its double lies just below 1.005 in magnitude.
    EXPECT_EQ(FloatToStrFixed(3.14159, 2), "3.14");
    EXPECT_EQ(FloatToStrFixed(2.5, 0), "3");
    EXPECT_EQ(FloatToStrFixed(-0.004, 2), "0.00");
    EXPECT_EQ(FloatToStrFixed(-1.005, 2), "-1.01");
    EXPECT_EQ(FloatToStrFixed(1234567.0, 1), "1234567.0");
    EXPECT_EQ(FloatToStrFixed(0.5, 3), "0.500");
}

TEST(FormatFloat, PatternTable)
{
    // In these patterns '0' forces a digit, '#' is optional ("#.##" of 0.5 is ".5") and ',' groups
    // thousands. "E+" always signs the exponent, "E-" signs only negatives, and exponent zeros set
    // its minimum width. Quoted text is copied as written. ';' splits positive, negative and zero
    // sections, and a value that rounds to zero, like -0.01, takes the zero or positive section.
    // An empty negative section falls back to the first with a minus. 9.9996 rounds to 10.000 and
    // renormalises to 1.000E+1.
    const std::vector<TPatternCase> cases = {
        {"##0.000", 0.05, "0.050"},
        {"##0.000", 1234.5, "1234.500"},
        {"##0.000", -1.5, "-1.500"},
        {"##0.000", -0.0001, "0.000"},  // rounds to zero: no sign
        {"#.##", 0.5, ".5"},
        {"0.##", 3.1, "3.1"},
        {"0.##", 3.0, "3"},
        {"0.00", 0.125, "0.13"},
        {"0.00", 1.005, "1.01"},
        {"0.00", 2.675, "2.68"},
        {"0", 2.5, "3"},
        {"0", -2.5, "-3"},
        {"000", 7.0, "007"},
        {"0.0", 99.96, "100.0"},
        {"#,##0.00", 1234567.891, "1,234,567.89"},
        {"#,##0", 999.0, "999"},
        {"#,##0", -1000.0, "-1,000"},
        {"0.000E+", 1000.0, "1.000E+3"},
        {"0.000E+", 1.234e-5, "1.234E-5"},
        {"0.000E-", 1000.0, "1.000E3"},
        {"0.00E+00", 12345.0, "1.23E+04"},
        {"0.00e-00", 0.00012345, "1.23e-04"},
        {"0.000E+", 9.9996, "1.000E+1"},
        {"00.0E+0", 1234.0, "12.3E+2"},
        {"0.0E+0", 0.0, "0.0E+0"},
        {"0.0 'ms'", 1.25, "1.3 ms"},
        {"\"x=\"0.0", 2.0, "x=2.0"},
        {"0.0;(0.0)", 2.0, "2.0"},
        {"0.0;(0.0)", -2.0, "(2.0)"},
        {"0.0;(0.0)", -0.01, "0.0"},
        {"0.0;(0.0);'zero'", 0.0, "zero"},
        {"0.0;(0.0);'zero'", -0.01, "zero"},
        {"0.0;;'zero'", -2.0, "-2.0"},
        {"", 2.5, "2.5"},
        {"0.0E+0 'x' 0", 25.0, "2.5E+1 x 0"},
    };
    for (const TPatternCase& c : cases)
        EXPECT_EQ(FormatFloat(c.pattern, c.value), c.text) << "pattern " << c.pattern << " value " << c.value;
}

TEST(FormatFloat, UsesProcessSeparators)
{
    // Swapping to ',' decimal and '.' thousands shows that FormatFloat reads both separators at
    // call time rather than taking them from the pattern.
    TDecimalSeparatorScope comma(',');
    const char savedThousands = ThousandSeparator();
    SetThousandSeparator('.');
    EXPECT_EQ(FormatFloat("#,##0.00", 1234.5), "1.234,50");
    EXPECT_EQ(FormatFloat("0.000E+", 1000.0), "1,000E+3");
    SetThousandSeparator(savedThousands);
}

TEST(StrToFloat, AcceptAndRejectUnderPoint)
{
    // The reader trims surrounding blanks and takes a leading '+' and a bare leading or trailing
    // separator. An underflow like 1e-400 reads as 0, while an overflow like 1e400 is rejected
    // below, as are hex, "nan", "inf" and a comma under the point separator.
    const std::vector<std::pair<const char*, double>> accepted = {
        {"1.5", 1.5},    {"  -2.25 ", -2.25}, {"+3", 3.0},      {"1.", 1.0}, {".5", 0.5},
        {"1e3", 1000.0}, {"1.5E-2", 0.015},   {"-7e+1", -70.0}, {"0", 0.0},  {"1e-400", 0.0},
    };
    for (const auto& [text, value] : accepted) EXPECT_DOUBLE_EQ(StrToFloat(text), value) << text;
    for (const char* text :
         {"", " ", "abc", "1,5", "1.5.2", "1e", "1e+", ".", "-", "1 2", "0x10", "1e400", "nan", "inf", "1.5x"}) {
        double value = 0;
        EXPECT_FALSE(TryStrToFloat(text, value)) << text;
    }
}

TEST(StrToFloat, AcceptAndRejectUnderComma)
{
    // Under ',' the point becomes an ordinary rejected character.
    TDecimalSeparatorScope comma(',');
    EXPECT_DOUBLE_EQ(StrToFloat("1,5"), 1.5);
    EXPECT_DOUBLE_EQ(StrToFloat("-0,25e1"), -2.5);
    double value = 0;
    EXPECT_FALSE(TryStrToFloat("1.5", value));
    EXPECT_FALSE(TryStrToFloat("1,5,0", value));
}

// Texts past the largest double are what the writers make of numbers at the
// top of the range (found by fuzzing the stored-file readers): they load as
// the largest double. Anything further out is still no number.
TEST(StrToFloat, TheLargestDoubleRoundedUpReadsBackClamped)
{
    const double largest = std::numeric_limits<double>::max();
    // Clamping goes by the value the digits spell, not by their spelling: 17.98E307, 0.1798e309
    // and 1.7980E+308 are all 1.798E308. The first text is the 15-digit form the writers give the
    // largest double.
    const std::vector<std::pair<const char*, double>> clamped = {
        {"1.79769313486232E308", largest},
        {"1.798E+308", largest},
        {"-1.798E+308", -largest},
        {" 1.8E308 ", largest},
        {"2e308", largest},
        {"17.98E307", largest},
        {"0.1798e309", largest},
        {"1.7980E+308", largest},
        {"1.7976931348623158e308", largest},
    };
    for (const auto& [text, value] : clamped) {
        double read = 0;
        ASSERT_TRUE(TryStrToFloat(text, read)) << text;
        EXPECT_EQ(read, value) << text;
    }
    // Values beyond the clamped ones, like 1.799E+308 or 3e308, still fail. So do exponents too
    // large for a 64-bit integer, which must not wrap into range, and trailing text after a
    // clampable number.
    for (const char* text : {"1.799E+308", "1.79769313486233E308", "1e309", "1.8e309", "3e308", "-1.8E+309",
                             "1.798E+99999999999999999999", "1234e9223372036854775807", "1.79769313486232E308e"}) {
        double value = 0;
        EXPECT_FALSE(TryStrToFloat(text, value)) << text;
    }

    TDecimalSeparatorScope comma(',');
    EXPECT_EQ(StrToFloat("1,798E+308"), largest);
}

TEST(StrToFloat, EveryWriterFormOfTheTopOfTheRangeLoadsBack)
{
    const double largest = std::numeric_limits<double>::max();
    // Values whose 15- or 4-digit forms round up past the largest double.
    for (const double x : {largest, std::nextafter(largest, 0.0), 1.7976931348623155e308, 1.7975e308, -largest}) {
        for (const std::string& text :
             {FloatToStr(x), FormatFloat("0.000E+", x), FloatToStrGeneral(x, 4), FloatToStrGeneral(x, 1)}) {
            double read = 0;
            ASSERT_TRUE(TryStrToFloat(text, read)) << text;
            // Independently: the text's own value in long double (whose range
            // reaches far beyond), clamped to the largest double.
            const long double exact = std::strtold(text.c_str(), nullptr);
            const long double top = largest;
            const double expected = static_cast<double>(std::clamp(exact, -top, top));
            EXPECT_EQ(read, expected) << text;
            // The sign must survive clamping, so -largest reads back negative.
            EXPECT_EQ(std::signbit(read), std::signbit(x)) << text;
        }
    }
}

TEST(HexDigitValue, Table)
{
    // The characters just outside each hex range ('/', ':', '@', '`', 'g', 'G') check the bounds.
    // '\xff' checks a byte above 127, which is negative where char is signed.
    const std::vector<std::pair<char, int>> cases = {
        {'0', 0},  {'9', 9},  {'a', 10}, {'f', 15}, {'A', 10}, {'F', 15},  {'g', -1},    {'G', -1},
        {'/', -1}, {':', -1}, {'@', -1}, {'`', -1}, {' ', -1}, {'\0', -1}, {'\xff', -1},
    };
    // The character is cast to int so the failing one shows as a number.
    for (const auto& [c, value] : cases) EXPECT_EQ(HexDigitValue(c), value) << static_cast<int>(c);
}

TEST(StrToFloat, ErrorMessage)
{
    try {
        StrToFloat("12a");
        FAIL() << "no exception";
    } catch (const EConvertError& e) {
        // The message quotes the rejected text.
        EXPECT_EQ(e.Message(), "'12a' is not a valid floating point value");
    }
}

TEST(StrToInt, AcceptAndReject)
{
    // Hex is taken after '$' or "0x" in either case and read as a 32-bit pattern, so $FFFFFFFF is
    // -1, and a sign may come before '$'. Rejected below: overflow either way, nine hex digits,
    // prefixes with no digits, and a doubled sign.
    const std::vector<std::pair<const char*, int>> accepted = {
        {"0", 0},
        {" 42 ", 42},
        {"-17", -17},
        {"+5", 5},
        {"$1F", 31},
        {"0x10", 16},
        {"0XfF", 255},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"$FFFFFFFF", -1},
        {"-$10", -16},
    };
    for (const auto& [text, value] : accepted) EXPECT_EQ(StrToInt(text), value) << text;
    for (const char* text : {"", " ", "1.0", "2147483648", "-2147483649", "99999999999", "$", "0x", "$1G", "12a", "1 2",
                             "--1", "$100000000"}) {
        int value = 0;
        EXPECT_FALSE(TryStrToInt(text, value)) << text;
    }
    try {
        StrToInt("x1");
        FAIL() << "no exception";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'x1' is not a valid integer value");
    }
}

TEST(StrToInt64, FullRange)
{
    EXPECT_EQ(StrToInt64("9223372036854775807"), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(StrToInt64("-9223372036854775808"), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(StrToInt64("4294967296"), 4294967296LL);
    // One past the int64 maximum throws rather than wrapping.
    EXPECT_THROW(StrToInt64("9223372036854775808"), EConvertError);
}

TEST(TextCompare, CaseInsensitiveAscii)
{
    // Comparison ignores ASCII case only. A longer text that matches a shorter one as far as the
    // shorter goes sorts after it, and Trim strips tabs, spaces, CR and LF from both ends.
    EXPECT_EQ(CompareText("Chart", "CHART"), 0);
    EXPECT_LT(CompareText("abc", "ABD"), 0);
    EXPECT_GT(CompareText("abcd", "ABC"), 0);
    EXPECT_TRUE(SameText("Software\\Orvo", "software\\ORVO"));
    EXPECT_FALSE(SameText("a", "ab"));
    EXPECT_EQ(Trim("\t a b \r\n"), "a b");
    EXPECT_EQ(UpperCase("ab1z"), "AB1Z");
}
