#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "rtl/Passguard.h"
#include "rtl/Scopeguard.h"

// The step runs on every way out but a commit: a raise, an early return;
// and once committed, on none.
TEST(ScopeGuard, RunsUnlessCommitted)
{
    struct TCase {
        const char* way;
        bool raise;
        bool commit;
        int undone;
    };
    for (const TCase& c : {TCase{"return", false, false, 1}, TCase{"raise", true, false, 1},
                           TCase{"commit", false, true, 0}, TCase{"raise after commit", true, true, 0}}) {
        int undone = 0;
        try {
            rtl::TScopeGuard undo([&undone] { ++undone; });
            if (c.commit) undo.Commit();
            if (c.raise) throw std::runtime_error("step failed");
        } catch (const std::runtime_error&) {
        }
        EXPECT_EQ(undone, c.undone) << c.way;
    }
}

// An undo that raises ends neither the program (a raise out of a
// destructor would) nor the unwinding of the failure that started it: the
// caller sees that first failure.
TEST(ScopeGuard, AStepThatRaisesIsSwallowed)
{
    try {
        rtl::TScopeGuard undo([] { throw std::bad_alloc(); });
        throw std::runtime_error("the first failure");
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "the first failure");
    }
    EXPECT_NO_THROW({ rtl::TScopeGuard undo([] { throw std::runtime_error("undo"); }); });
    // The same for the end work of a pass.
    bool running = false;
    EXPECT_NO_THROW({ rtl::TPassGuard pass(running, [] { throw std::bad_alloc(); }); });
    EXPECT_FALSE(running);
}
