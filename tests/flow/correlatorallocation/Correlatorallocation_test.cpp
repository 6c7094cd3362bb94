#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "Failingallocation.h"
#include "flow/Correlator.h"
#include "tests/flow/characteristics/Correlationreference.h"

namespace {

std::vector<double> Correlate(const TReference& r, const std::vector<TPhoton>& photons, bool cross)
{
    std::vector<double> y(static_cast<std::size_t>(r.count), -1.0);
    if (cross) {
        TCCNode root;
        root.BinWidth = r.width;
        root.PointsCount = r.n;
        root.Init(r.count, r.start);
        for (const TPhoton& p : photons) root.AddEvent(p.time, p.isB ? 0.0 : p.weight, p.isB ? p.weight : 0.0);
        root.Finish(nullptr, y.data(), true, r.width, r.count);
    } else {
        TACNode root;
        root.BinWidth = r.width;
        root.PointsCount = r.n;
        root.Init(r.count, r.start);
        for (const TPhoton& p : photons) root.AddEvent(p.time, p.weight);
        root.Finish(nullptr, y.data(), true, true, r.width, r.count);
    }
    return y;
}

}  // namespace

// Every allocation of a correlation is made to fail in turn; the
// correlation raises, and the next one on the same thread (which shares the
// thread's scratch with it) still agrees with the brute force.
TEST(CorrelatorAllocation, ACorrelationThatRaisesLeavesTheNextOneRight)
{
    struct TGrid {
        const char* name;
        int n;
        bool multiTau;
        int count;
    };
    // Levels of 16 lags pair their bins as they lay them out, those of 32
    // after.
    const TGrid grids[] = {{"16 lags", 16, true, 16 + 8 * 9}, {"32 lags", 32, true, 32 + 16 * 6}};
    // Dense enough that the lower levels lay their bins out on the line,
    // over several blocks.
    const std::vector<TPhoton> failing = RandomStream(5, 3000, 0.0);
    const std::vector<TPhoton> clean = RandomStream(6, 3000, 0.0);
    for (const TGrid& grid : grids) {
        const TReference r{0.0, 1.0, grid.n, grid.multiTau, grid.count};
        for (bool cross : {false, true}) {
            const std::vector<double> expected = cross ? r.Cross(clean, true) : r.Auto(clean, TNorm::Standard);
            int failures = 0;
            for (int skipped = 0;; ++skipped) {
                SCOPED_TRACE(std::string(grid.name) + (cross ? " cross" : " auto") + ", allocation " +
                             std::to_string(skipped) + " fails");
                bool raised = false;
                FailAllocationAfter(skipped);
                try {
                    Correlate(r, failing, cross);
                } catch (const std::bad_alloc&) {
                    raised = true;
                }
                const bool failed = !AllocationFailureArmed();
                FailAllocationAfter(-1);
                // A failure is never passed over as a result.
                EXPECT_EQ(raised, failed);
                ExpectClose(Correlate(r, clean, cross), expected, "after the failure");
                if (!failed) break;
                ++failures;
                if (::testing::Test::HasFailure()) return;
            }
            // Many more than the set-up's few allocations: the blocks' own.
            EXPECT_GT(failures, 20) << grid.name;
        }
    }
}
