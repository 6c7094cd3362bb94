/*
 * Checks that each error and warning helper shows one box with an OK button. The caption is the
 * one given, or else the application title. The icon matches the helper. A true last argument
 * beeps, and a given focus callback is called.
 */
#include "SysLib/Messages.h"

#include <gtest/gtest.h>

#include "Messagerecorder.h"

TEST(MessageBoxes, CaptionIconBeepAndFocusFollowTheForm)
{
    TMessageRecorder boxes;
    int focused = 0;
    const auto focus = [&focused] { ++focused; };
    EXPECT_EQ(ShowErrorWithCaption("e1", "Import Error", true), rtl::mrOk);
    ShowError("e2", false);
    ShowErrorAndFocus("e3", focus, true);
    ShowWarningWithCaption("w1", "Check", false);
    ShowWarning("w2", true);
    ShowWarningAndFocus("w3", focus, false);
    // A null focus callback is skipped without error.
    ShowWarningAndFocus("w4", nullptr, false);

    struct TExpected {
        const char* text;
        std::string caption;
        rtl::TMsgIcon icon;
    };
    const std::string title = rtl::ApplicationTitle();
    const TExpected expected[] = {
        {"e1", "Import Error", rtl::TMsgIcon::Error}, {"e2", title, rtl::TMsgIcon::Error},
        {"e3", title, rtl::TMsgIcon::Error},          {"w1", "Check", rtl::TMsgIcon::Warning},
        {"w2", title, rtl::TMsgIcon::Warning},        {"w3", title, rtl::TMsgIcon::Warning},
        {"w4", title, rtl::TMsgIcon::Warning},
    };
    ASSERT_EQ(boxes.Boxes.size(), std::size(expected));
    for (std::size_t i = 0; i < boxes.Boxes.size(); ++i) {
        EXPECT_EQ(boxes.Boxes[i].Text, expected[i].text);
        EXPECT_EQ(boxes.Boxes[i].Caption, expected[i].caption);
        EXPECT_EQ(boxes.Boxes[i].Icon, expected[i].icon);
        EXPECT_EQ(boxes.Boxes[i].Buttons, rtl::TMsgButtons::Ok);
    }
    // Three calls pass true: e1, e3 and w2.
    EXPECT_EQ(boxes.Beeps, 3);
    // Only e3 and w3 call the callback, since w4 passes null.
    EXPECT_EQ(focused, 2);
}
