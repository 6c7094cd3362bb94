/*
 * Tests that message boxes, beeps, the message pump and the tick count go through replaceable
 * hooks, and that each setter returns the hook it replaced so the test can put it back. The
 * message box sink records each request and supplies the answer, and the application title is
 * changed and then set back.
 */
#include "rtl/Hooks.h"
#include "rtl/Messagebox.h"

#include <gtest/gtest.h>
#include <vector>

using namespace rtl;

TEST(MessageBoxSink, RecordsAndRestores)
{
    std::vector<TMessageBoxRequest> shown;
    TMessageBoxSink previous = SetMessageBoxSink([&](const TMessageBoxRequest& request) {
        shown.push_back(request);
        return static_cast<int>(mrNo);
    });
    EXPECT_EQ(MessageBox("Disk full", "Velkor", TMsgIcon::Error, TMsgButtons::YesNo), mrNo);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].Text, "Disk full");
    EXPECT_EQ(shown[0].Caption, "Velkor");
    EXPECT_EQ(shown[0].Icon, TMsgIcon::Error);
    EXPECT_EQ(shown[0].Buttons, TMsgButtons::YesNo);

    // Restoring the previous sink matters because the checks below expect the default answers, not
    // the recorder's mrNo.
    SetMessageBoxSink(previous);
    // The default answers with the first button.
    EXPECT_EQ(MessageBox("t", "c", TMsgIcon::None, TMsgButtons::Ok), mrOk);
    EXPECT_EQ(MessageBox("t", "c", TMsgIcon::None, TMsgButtons::OkCancel), mrOk);
    EXPECT_EQ(MessageBox("t", "c", TMsgIcon::None, TMsgButtons::YesNoCancel), mrYes);

    int beeps = 0;
    TBeepSink previousBeep = SetBeepSink([&] { ++beeps; });
    MessageBeep();
    SetBeepSink(previousBeep);
    MessageBeep();
    EXPECT_EQ(beeps, 1);
}

TEST(MessageBoxSink, ApplicationTitle)
{
    EXPECT_EQ(ApplicationTitle(), "Velkor");
    SetApplicationTitle("Other");
    EXPECT_EQ(ApplicationTitle(), "Other");
    // Set back so tests that run later still see the first title.
    SetApplicationTitle("Velkor");
}

TEST(Hooks, PumpAndTick)
{
    ProcessMessages();  // no pump installed: nothing happens
    int pumped = 0;
    TPumpHook previousPump = SetProcessMessagesHook([&] { ++pumped; });
    ProcessMessages();
    ProcessMessages();
    // The setter returns the counting hook it replaces, so the result is non-null.
    EXPECT_EQ(SetProcessMessagesHook(previousPump) != nullptr, true);
    ProcessMessages();
    EXPECT_EQ(pumped, 2);

    // 0xFFFFFFF0 plus 0x20 is 0x100000010, which a uint32_t holds as 0x10.
    uint32_t now = 0xFFFFFFF0u;
    TTickHook previousTick = SetTickCountHook([&] { return now; });
    EXPECT_EQ(GetTickCount(), 0xFFFFFFF0u);
    now += 0x20;  // wraps like the platform's count
    EXPECT_EQ(GetTickCount(), 0x10u);
    SetTickCountHook(previousTick);

    const uint32_t first = GetTickCount();
    const uint32_t second = GetTickCount();
    // Unsigned subtraction keeps the difference right even if the real count wraps between the two
    // reads.
    EXPECT_LT(second - first, 1000u);
}
