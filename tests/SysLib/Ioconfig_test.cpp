#include "SysLib/Ioconfig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "SysLib/Conversions.h"
#include "Messagerecorder.h"
#include "Tempfolder.h"
#include "rtl/Exceptions.h"
#include "rtl/Numbertext.h"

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
    EXPECT_EQ(config.GetCurrentLine(), 1);
    config.ReadBool(convolution, "IsConvolution", true);
    EXPECT_FALSE(convolution);
    EXPECT_EQ(config.GetString("Name", true), "first run");
    EXPECT_EQ(config.GetInt("Empty", true), 0);
    EXPECT_EQ(config.GetDouble("Shift", true), -2.5);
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
    config.ReadInt(number, "isconvolution");
    config.ReadDouble(value, "Missing");
    config.ReadString(text, "Missing");
    EXPECT_EQ(number, 7);
    EXPECT_EQ(value, 1.5);
    EXPECT_EQ(text, "kept");
    EXPECT_EQ(config.GetCurrentLine(), 5);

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
    for (int i = 0; i < 3; ++i) EXPECT_EQ(config.GetNextLine(), "");
    EXPECT_EQ(config.GetLine(-4), "");
    EXPECT_EQ(config.FindNextParameter("a"), -1);
}

TEST(KeyValueInput, GarbageValuesRaiseConversionErrorsAndEmptyInputFindsNothing)
{
    TMessageRecorder boxes;
    TIOConfigFile config(TConfigText{"Count=True\nRate=1,5e\nBig=99999999999\n\x01\xff\x00"}, "=");
    bool flag = false;
    EXPECT_THROW(config.ReadBool(flag, "Count"), rtl::EConvertError);
    EXPECT_THROW(config.GetDouble("Rate"), rtl::EConvertError);
    EXPECT_THROW(config.GetInt("Big"), rtl::EConvertError);

    TIOConfigFile empty(TConfigText{""}, ":");
    EXPECT_EQ(empty.GetString("Key"), "");
    EXPECT_EQ(empty.GetNextLine(), "");
    EXPECT_EQ(boxes.Boxes.size(), 1u);

    EXPECT_THROW(TIOConfigFile("/nonexistent/folder/Velkor.ini", "="), rtl::EFileError);
}

TEST(KeyValueInput, ReadsAFileWithColonSeparators)
{
    TTempFolder folder;
    const std::string path = folder.File("board.set");
    std::ofstream(path, std::ios::binary) << "SP_TAC_R : 5.0e-08\r\nSP_MODE:2\r\n";
    TIOConfigFile board(path, ":");
    EXPECT_EQ(board.GetDouble("SP_TAC_R"), 5e-8);
    EXPECT_EQ(board.GetInt("SP_MODE", true), 2);
}

TEST(NumberLine, ReadsNumbersSeparatedByBlanksInEveryLocale)
{
    for (char separator : {'.', ','}) {
        rtl::TDecimalSeparatorScope scope(separator);
        TStringDataLoader line("  1.5 2e-3\t-4  ");
        EXPECT_EQ(line.NextNumber(), 1.5);
        EXPECT_EQ(line.NextNumber(), 0.002);
        EXPECT_FALSE(line.AtEnd());
        EXPECT_EQ(line.NextNumber(), -4.0);
        EXPECT_TRUE(line.AtEnd());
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
    for (const char* text : {"", "   \t\r\n", "abc"}) {
        TStringDataLoader line(text);
        EXPECT_EQ(line.NextNumber(), 0.0) << text;
        EXPECT_TRUE(line.AtEnd());
    }
    rtl::TDecimalSeparatorScope point('.');
    for (const char* text : {"1,5", "--", "1e", "x=.", "Time 3"}) {
        TStringDataLoader line(text);
        EXPECT_THROW(line.NextNumber(), rtl::EConvertError) << text;
    }
}
