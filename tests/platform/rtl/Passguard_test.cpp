#include <gtest/gtest.h>

#include <stdexcept>

#include "rtl/Passguard.h"

// However the pass ends, the flag is back before the end work runs (the
// window the end work tells reads the flag), and a raise does not leave the
// pass marked running.
TEST(PassGuard, TheFlagIsBackBeforeTheEndWorkOnEveryWayOut)
{
    for (const bool raise : {false, true}) {
        bool running = false;
        bool seenRunningAtEnd = true;
        int ends = 0;
        try {
            rtl::TPassGuard guard(running, [&] {
                seenRunningAtEnd = running;
                ++ends;
            });
            EXPECT_TRUE(running);
            if (raise) throw std::runtime_error("pass failed");
        } catch (const std::runtime_error&) {
        }
        EXPECT_FALSE(running) << "raise " << raise;
        EXPECT_FALSE(seenRunningAtEnd) << "raise " << raise;
        EXPECT_EQ(ends, 1) << "raise " << raise;
    }
}

// A pass inside a pass (an import that redraws) leaves the outer mark.
TEST(PassGuard, AnInnerPassLeavesTheOuterMark)
{
    bool running = false;
    {
        rtl::TPassGuard outer(running);
        {
            rtl::TPassGuard inner(running);
        }
        EXPECT_TRUE(running);
    }
    EXPECT_FALSE(running);
}
