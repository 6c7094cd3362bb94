/*
 * Exercises the library error object. The tests check how a code maps to its message text, that
 * the argument is inserted without format expansion, and how the report mode and ShowMessages
 * choose between throwing, showing an error box with a beep, or staying silent. Each test works on
 * its own error object and records the boxes and beeps it causes.
 */
#include "SysLib/Errors.h"

#include <gtest/gtest.h>

#include "Messagerecorder.h"

namespace {

// A fresh error object per test, so that the global one is never disturbed.
class ErrorObject : public ::testing::Test {
protected:
    TOrvoLibError error;
    TMessageRecorder boxes;
};

}  // namespace

TEST_F(ErrorObject, MessagesComeFromOwnTableThenBaseTable)
{
    struct TCase {
        int code;
        const char* expected;
    };
    // Every code but 0 puts the "Error in function" line and a blank line before its text. Some
    // codes fill the argument into a template, while 140 shows the argument text alone.
    const TCase cases[] = {
        {0, "No error."},
        {11, "Error in function \"F\".\r\n\r\nCannot convert 'abc' to Double."},
        {119, "Error in function \"F\".\r\n\r\nCannot convert 'abc' to Int."},
        {12, "Error in function \"F\".\r\n\r\nCannot convert 'abc' to Bool."},
        {103, "Error in function \"F\".\r\n\r\nCannot access to registry key abc."},
        {107, "Error in function \"F\".\r\n\r\nUndefined error."},
        {124, "Error in function \"F\".\r\n\r\nDivizion by zero."},
        {140, "Error in function \"F\".\r\n\r\nabc"},
    };
    error.FunctionName = "F";
    error.ArgumentText = "abc";
    for (const TCase& c : cases) {
        error.Code = c.code;
        EXPECT_EQ(error.GetMessage(), c.expected) << "code " << c.code;
    }
}

TEST_F(ErrorObject, ArgumentIsSubstitutedLiterally)
{
    error.Code = 140;
    error.FunctionName = "F";
    // The percent signs and %s come out exactly as written, so the argument never passes through
    // printf-style expansion.
    error.ArgumentText = "100% %s done";
    EXPECT_EQ(error.GetMessage(), "Error in function \"F\".\r\n\r\n100% %s done");
}

TEST_F(ErrorObject, RaiseModeThrowsTheWholeReport)
{
    error.ReportMode = TBaseError::rmRaise;
    error.Code = 107;
    error.ArgumentText = "/data/run.ptu";
    try {
        error.Report("WFile::Open()", "Files.cpp", 42);
        FAIL() << "no exception";
    } catch (const ELibraryError& e) {
        // In raise mode the thrown message starts with debug lines naming the source file and
        // line, followed by the normal message. No box appears.
        EXPECT_EQ(e.Message(),
                  "Debug info:\r\nFile = (Files.cpp)\r\nLine = (42).\r\n\r\n"
                  "Error in function \"WFile::Open()\".\r\n\r\nUndefined error.");
    }
    EXPECT_TRUE(boxes.Boxes.empty());
}

TEST_F(ErrorObject, ReportModesDecideWhetherTheBoxIsShown)
{
    struct TCase {
        uint8_t mode;
        bool showMessages;
        int code;
        bool shown;
    };
    // The unnamed mode value 7 with ShowMessages on still shows a box. Code 0 shows nothing and
    // does not throw, even in raise mode.
    const TCase cases[] = {
        {TBaseError::rmDefault, true, 107, true}, {TBaseError::rmDefault, false, 107, false},
        {TBaseError::rmShow, false, 107, true},   {7, true, 107, true},
        {TBaseError::rmDefault, true, 0, false},  {TBaseError::rmRaise, true, 0, false},
    };
    for (const TCase& c : cases) {
        boxes.Boxes.clear();
        error.ReportMode = c.mode;
        error.ShowMessages = c.showMessages;
        error.Code = c.code;
        EXPECT_NO_THROW(error.Report("F", "X.cpp", 1));
        ASSERT_EQ(boxes.Boxes.size(), c.shown ? 1u : 0u) << int(c.mode) << c.showMessages << c.code;
        if (c.shown) {
            EXPECT_EQ(boxes.Boxes[0].Icon, rtl::TMsgIcon::Error);
            EXPECT_EQ(boxes.Boxes[0].Caption, rtl::ApplicationTitle());
        }
    }
    // Three cases showed a box, and each box came with one beep.
    EXPECT_EQ(boxes.Beeps, 3);
}
