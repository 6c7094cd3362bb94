// Reading the stored selection ranges back from the configuration text:
// whole keys at the start of a line, either decimal separator, and what a
// missing or unreadable value gives. The reading itself shows no box.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Messagerecorder.h"
#include "rtl/Numbertext.h"
#include "session/Storedranges.h"

namespace {

const std::vector<std::string> SampleKeys = {"InitialRangeBegin", "InitialRangeEnd", "SlidingRangeBegin",
                                             "SlidingRangeEnd"};
const std::vector<std::string> ScatterKeys = {"CompoundRangeBegin", "CompoundRangeEnd"};
const std::vector<std::string> BackgroundKeys = {"BackgroundRangeBegin", "BackgroundRangeEnd"};

}  // namespace

TEST(StoredRanges, MatchWholeKeysAtTheStartOfALine)
{
    TMessageRecorder messages;
    // A path holding a key's text and a longer key ending in it come first;
    // neither may be taken for the key.
    const std::string text =
        "[Configuration]\r\n"
        "SampleFilesList begin\r\n"
        "/data/InitialRangeBegin=99/x.spc\r\n"
        "SampleFilesList end\r\n"
        "[Options]\r\n"
        "LogInitialRangeBegin=77\r\n"
        "InitialRangeBegin=1.5\r\n"
        "InitialRangeEnd=2,25\r\n"
        "SlidingRangeBegin=0.5\r\n"
        "SlidingRangeEnd=3E-2\r\n"
        "CIProbability=0.95";
    const auto read = ReadStoredRangeValues(text, SampleKeys);
    const auto& values = read.Values;
    ASSERT_EQ(values.size(), 4u);
    EXPECT_EQ(values[0], 1.5);
    EXPECT_EQ(values[1], 2.25);  // written under a ',' separator
    EXPECT_EQ(values[2], 0.5);
    EXPECT_EQ(values[3], 0.03);
    EXPECT_TRUE(read.Unread.empty());
    EXPECT_TRUE(messages.Boxes.empty());

    // The same under a ',' locale.
    {
        rtl::TDecimalSeparatorScope comma(',');
        const auto local = ReadStoredRangeValues(text, SampleKeys).Values;
        EXPECT_EQ(local[0], 1.5);
        EXPECT_EQ(local[1], 2.25);
    }
}

TEST(StoredRanges, AMissingOrUnreadableKeyLosesOnlyItsValue)
{
    TMessageRecorder messages;
    const std::string text = "CompoundRangeBegin=x1\r\nBackgroundRangeEnd=4";
    auto read = ReadStoredRangeValues(text, ScatterKeys);
    ASSERT_EQ(read.Values.size(), 2u);
    EXPECT_EQ(read.Values[0], std::nullopt);
    EXPECT_EQ(read.Values[1], std::nullopt);
    EXPECT_EQ(read.Unread, (std::vector<std::string>{
                               "Could not read the parameter 'CompoundRangeBegin': 'x1' is not a valid floating point "
                               "value",
                               "Could not find the parameter 'CompoundRangeEnd'"}));

    read = ReadStoredRangeValues(text, BackgroundKeys);
    EXPECT_EQ(read.Values[0], std::nullopt);
    EXPECT_EQ(read.Values[1], 4.0);
    EXPECT_EQ(read.Unread, std::vector<std::string>{"Could not find the parameter 'BackgroundRangeBegin'"});

    // Keys in another order are read: an end written before its begin, and
    // a key that stands twice takes the line after the previous key.
    read = ReadStoredRangeValues("CompoundRangeEnd=2\r\nCompoundRangeBegin=1", ScatterKeys);
    EXPECT_EQ(read.Values[0], 1.0);
    EXPECT_EQ(read.Values[1], 2.0);
    EXPECT_TRUE(read.Unread.empty());
    read = ReadStoredRangeValues("CompoundRangeEnd=5\r\nCompoundRangeBegin=1\r\nCompoundRangeEnd=2", ScatterKeys);
    EXPECT_EQ(read.Values[1], 2.0);
    // The boxes are the window's that asked.
    EXPECT_TRUE(messages.Boxes.empty());
}

// Only the "[Options]" section gives a range: a section of another name
// before or after it, or the configuration section, gives nothing, and a
// key not after the previous one is looked for in the section, not past it.
TEST(StoredRanges, OnlyTheOptionsSectionGivesAValue)
{
    const std::string options = "[Options]\r\nCompoundRangeBegin=1\r\nCompoundRangeEnd=2";
    const std::string other = "[Old]\r\nCompoundRangeBegin=8\r\nCompoundRangeEnd=9";
    const std::string noBegin = "Could not find the parameter 'CompoundRangeBegin'";
    const std::string noEnd = "Could not find the parameter 'CompoundRangeEnd'";
    struct TCase {
        const char* name;
        std::string text;
        std::vector<std::optional<double>> values;
        std::vector<std::string> unread;
    };
    const TCase cases[] = {
        {"another section before", other + "\r\n" + options, {1.0, 2.0}, {}},
        {"another section after", options + "\r\n" + other, {1.0, 2.0}, {}},
        {"the end only in another section",
         "[Options]\r\nCompoundRangeBegin=1\r\n" + other,
         {1.0, std::nullopt},
         {noEnd}},
        {"the begin only under [Configuration]",
         "[Configuration]\r\nCompoundRangeBegin=8\r\n[Options]\r\nCompoundRangeEnd=2\r\n" + other,
         {std::nullopt, 2.0},
         {noBegin}},
        {"the end before the begin, another section after",
         "[Options]\r\nCompoundRangeEnd=2\r\nCompoundRangeBegin=1\r\n" + other,
         {1.0, 2.0},
         {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TStoredRangeValues read = ReadStoredRangeValues(c.text, ScatterKeys);
        EXPECT_EQ(read.Values, c.values);
        EXPECT_EQ(read.Unread, c.unread);
    }
}
