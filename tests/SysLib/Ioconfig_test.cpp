/*
 * Tests the line-based key/value reader, the line splitter and key index under it, and the reader
 * of blank-separated numbers. The fixture gives each test a fresh reader over an in-memory text
 * with mixed line ends. Lookups go on from the current line, so the order of calls within a test
 * matters. A key that is not found shows a warning box and leaves the output and position as they
 * were, while a value that cannot be converted raises EConvertError. Numbers are read the same way
 * under both decimal separators.
 */
#include "SysLib/Ioconfig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "SysLib/Conversions.h"
#include "Messagerecorder.h"
#include "Tempfolder.h"
#include "rtl/Exceptions.h"
#include "rtl/Numbertext.h"
#include "rtl/Stringlist.h"

namespace {

const char* const Settings =
    "[Analysis]\r\n"
    "IsPolarization=1\r\n"
    "IsConvolution = 0\n"
    "Name =  first run  \r"
    "Empty=\r\n"
    "Shift=-2.5\r\n"
    "NoSeparatorHere\r\n"
    "IsPolarization=0\r\n";

class KeyValueReader : public ::testing::Test {
protected:
    // Declared before config, so it is built first and destroyed last, and it records every box
    // the reader shows.
    TMessageRecorder boxes;
    TIOConfigFile config{TConfigText{Settings}, "="};
};

}  // namespace

TEST_F(KeyValueReader, ReadsKeysInLineOrder)
{
    bool polarization = false;
    bool convolution = true;
    config.ReadBool(polarization, "IsPolarization");
    EXPECT_TRUE(polarization);
    // After a hit, the current line is the line of that hit.
    EXPECT_EQ(config.GetCurrentLine(), 1);
    config.ReadBool(convolution, "IsConvolution", true);
    EXPECT_FALSE(convolution);
    // The value "  first run  " is trimmed on both sides.
    EXPECT_EQ(config.GetString("Name", true), "first run");
    // An empty value reads as 0 with no box and no exception.
    EXPECT_EQ(config.GetInt("Empty", true), 0);
    EXPECT_EQ(config.GetDouble("Shift", true), -2.5);
    // A line without the separator is found by its whole text, which is also its value.
    EXPECT_EQ(config.GetString("NoSeparatorHere", true), "NoSeparatorHere");
    // The second occurrence, because the search goes on from the last hit.
    config.ReadBool(polarization, "IsPolarization", true);
    EXPECT_FALSE(polarization);
    EXPECT_EQ(config.FindParameter("[Analysis]"), 0);
    EXPECT_TRUE(boxes.Boxes.empty());
}

TEST_F(KeyValueReader, MissingKeyWarnsAndKeepsOutputsAndPosition)
{
    config.FindParameter("Shift");
    ASSERT_EQ(config.GetCurrentLine(), 5);
    // Present, but only above the current line.
    EXPECT_EQ(config.GetString("IsConvolution", true), "");
    EXPECT_EQ(config.GetCurrentLine(), 5);
    int number = 7;
    double value = 1.5;
    std::string text = "kept";
    // Key matching is case-sensitive: the lowercase key is not found.
    config.ReadInt(number, "isconvolution");
    config.ReadDouble(value, "Missing");
    config.ReadString(text, "Missing");
    EXPECT_EQ(number, 7);
    EXPECT_EQ(value, 1.5);
    EXPECT_EQ(text, "kept");
    EXPECT_EQ(config.GetCurrentLine(), 5);

    // Four failed lookups give four warnings, one for each call.
    ASSERT_EQ(boxes.Boxes.size(), 4u);
    EXPECT_EQ(boxes.Boxes[0].Text, "Could not find the parameter 'IsConvolution'");
    EXPECT_EQ(boxes.Boxes[0].Caption, "Import Error");
    EXPECT_EQ(boxes.Boxes[0].Icon, rtl::TMsgIcon::Warning);
    EXPECT_EQ(boxes.Boxes[1].Text, "Could not find the parameter 'isconvolution'");
}

TEST_F(KeyValueReader, NextLineStopsAtTheEnd)
{
    config.SetText("a\r\nb");
    config.SetCurrentLine(-1);
    EXPECT_EQ(config.GetNextLine(), "a");
    EXPECT_EQ(config.GetNextLine(), "b");
    // Past the last line, each call returns an empty string.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(config.GetNextLine(), "");
    EXPECT_EQ(config.GetLine(-4), "");
    // Once the position is past the end, the search finds nothing and returns -1.
    EXPECT_EQ(config.FindNextParameter("a"), -1);
}

TEST(KeyValueInput, GarbageValuesRaiseConversionErrorsAndEmptyInputFindsNothing)
{
    TMessageRecorder boxes;
    // "True" is not read as a bool, "1,5e" has no exponent digits, and 99999999999 exceeds the int
    // maximum of 2147483647.
    TIOConfigFile config(TConfigText{"Count=True\nRate=1,5e\nBig=99999999999\n\x01\xff\x00"}, "=");
    bool flag = false;
    EXPECT_THROW(config.ReadBool(flag, "Count"), rtl::EConvertError);
    EXPECT_THROW(config.GetDouble("Rate"), rtl::EConvertError);
    EXPECT_THROW(config.GetInt("Big"), rtl::EConvertError);

    TIOConfigFile empty(TConfigText{""}, ":");
    EXPECT_EQ(empty.GetString("Key"), "");
    EXPECT_EQ(empty.GetNextLine(), "");
    // Conversion errors show no box, and GetNextLine on empty text shows none either. The one box
    // comes from the failed lookup of "Key".
    EXPECT_EQ(boxes.Boxes.size(), 1u);

    // A file that cannot be opened makes the constructor throw.
    EXPECT_THROW(TIOConfigFile("/nonexistent/folder/Velkor.ini", "="), rtl::EFileError);
}

TEST(KeyValueInput, ReadsAFileWithColonSeparators)
{
    TTempFolder folder;
    const std::string path = folder.File("board.set");
    // Written in binary mode so the CRLF ends stay as written, with blanks around the colon
    // separator.
    std::ofstream(path, std::ios::binary) << "SP_TAC_R : 5.0e-08\r\nSP_MODE:2\r\n";
    TIOConfigFile board(path, ":");
    EXPECT_EQ(board.GetDouble("SP_TAC_R"), 5e-8);
    EXPECT_EQ(board.GetInt("SP_MODE", true), 2);
}

// The one split of the key index gives the lines the string list gives,
// for every kind of line end and at the text's edges.
TEST(KeyLines, SplitAsTheStringListSplits)
{
    for (const std::string& text :
         {std::string(), std::string("a"), std::string("\r\n"), std::string("a\r\nb"), std::string("a\r\r\nb\n\rc\r"),
          std::string("\n\n\r\r"), std::string("k=v\n=\r\n==x\r"), std::string("x\0y\r\nz", 6)}) {
        rtl::TStringList list;
        list.SetText(text);
        std::vector<std::string> expected;
        for (int i = 0; i < list.Count(); ++i) expected.push_back(list.Strings(i));
        std::vector<std::string> split;
        ForEachTextLine(text, [&split](int index, std::string_view line) {
            // The callback receives consecutive indices starting at 0.
            EXPECT_EQ(index, static_cast<int>(split.size()));
            split.emplace_back(line);
            return true;
        });
        EXPECT_EQ(split, expected) << text;
        // The key index counts the same lines as the string list.
        EXPECT_EQ(TKeyLines(text, '=').LineCount(), list.Count()) << text;
    }
}

// A key is found by its whole name before the separator, from any line on
// and up to any line, whatever order the keys stand in.
TEST(KeyLines, FindsAKeyFromAnyLineInAnyOrder)
{
    const std::string text = "B=2\r\nA= one \r\nLogA=9\r\n[S]\r\nA=two\r\nno separator\r\n=empty key";
    const TKeyLines keys(text, '=');
    ASSERT_EQ(keys.LineCount(), 7);
    struct TCase {
        const char* key;
        int from;
        int to;
        int line;  // -1: none
        const char* value;
    };
    const TCase cases[] = {
        {"A", 0, 7, 1, "one"},
        {"A", 2, 7, 4, "two"},
        {"A", 5, 7, -1, ""},
        {"A", 2, 4, -1, ""},
        {"B", 0, 7, 0, "2"},
        {"B", 1, 7, -1, ""},
        {"LogA", 0, 7, 2, "9"},
        {"", 0, 7, 6, "empty key"},
        {"a", 0, 7, -1, ""},
        {"Log", 0, 7, -1, ""},
        {"no separator", 0, 7, -1, ""},
        {"A ", 0, 7, -1, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " from " + std::to_string(c.from));
        const TKeyLines::TKeyLine* line = keys.Find(c.key, c.from, c.to);
        if (c.line < 0) {
            EXPECT_EQ(line, nullptr);
            continue;
        }
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->Line, c.line);
        EXPECT_EQ(keys.Value(*line), c.value);
    }
    // A text of line ends alone has its lines and no key.
    const std::string ends(1 << 20, '\n');
    const TKeyLines empty(ends, '=');
    // Each of the 1048576 LF characters ends one empty line, and no extra line follows the last
    // one.
    EXPECT_EQ(empty.LineCount(), 1 << 20);
    // Empty lines have no separator, so not even the empty key is found.
    EXPECT_EQ(empty.Find(""), nullptr);
}

TEST(NumberLine, ReadsNumbersSeparatedByBlanksInEveryLocale)
{
    for (char separator : {'.', ','}) {
        // While the scope lives the separator is set. The point-written numbers below read the
        // same with ','.
        rtl::TDecimalSeparatorScope scope(separator);
        TStringDataLoader line("  1.5 2e-3\t-4  ");
        EXPECT_EQ(line.NextNumber(), 1.5);
        EXPECT_EQ(line.NextNumber(), 0.002);
        EXPECT_FALSE(line.AtEnd());
        EXPECT_EQ(line.NextNumber(), -4.0);
        EXPECT_TRUE(line.AtEnd());
        // Past the end, NextNumber returns 0 and raises nothing.
        EXPECT_EQ(line.NextNumber(), 0.0);
        line.Reset();
        EXPECT_EQ(line.NextNumber(), 1.5);
    }
}

// A stored curve (found by fuzzing the data-set reader): values at the top
// of the double range are written rounded up past the largest double and
// must read back, in every locale.
TEST(NumberLine, ACurveAtTheTopOfTheRangeReadsBack)
{
    const double largest = std::numeric_limits<double>::max();
    for (char separator : {'.', ','}) {
        rtl::TDecimalSeparatorScope scope(separator);
        // The third value lies just below the maximum. It reads back as the maximum, as does the
        // appended 1.798E+308, which lies above it.
        const std::vector<double> curve = {largest, -largest, 1.7976931348623155e308, 1.5};
        std::string text;
        for (double value : curve) text += FloatToPointText(value) + " ";
        text += "1.798E+308";
        TStringDataLoader line(text);
        for (double value : {largest, -largest, largest, 1.5, largest}) EXPECT_EQ(line.NextNumber(), value) << text;
        EXPECT_TRUE(line.AtEnd());
    }
}

TEST(NumberLine, EmptyAndGarbageLinesNeverReadPastTheText)
{
    // Empty text, blanks only, and letters all give 0 and leave the reader at its end.
    for (const char* text : {"", "   \t\r\n", "abc"}) {
        TStringDataLoader line(text);
        EXPECT_EQ(line.NextNumber(), 0.0) << text;
        EXPECT_TRUE(line.AtEnd());
    }
    // With the point as separator, the comma in "1,5" cannot be a decimal mark.
    rtl::TDecimalSeparatorScope point('.');
    for (const char* text : {"1,5", "--", "1e", "x=.", "Time 3"}) {
        TStringDataLoader line(text);
        EXPECT_THROW(line.NextNumber(), rtl::EConvertError) << text;
    }
}
