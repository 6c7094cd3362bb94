#include "rtl/Crew.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Every item runs once, job after job, whatever the number of helpers; the
// caller's step sees only its own thread and counts that only grow.
TEST(Crew, RunsEveryItemOnceJobAfterJob)
{
    for (unsigned helpers : {0u, 1u, 3u}) {
        rtl::TCrew crew(helpers);
        EXPECT_EQ(crew.Helpers(), helpers);
        const std::thread::id caller = std::this_thread::get_id();
        for (std::size_t count : {1u, 5u, 1000u, 0u, 37u}) {
            std::vector<std::atomic<int>> runs(count);
            std::vector<std::size_t> order;
            std::size_t lastDone = 0;
            bool otherThread = false;
            const bool ended = crew.Run(
                count,
                [&](std::size_t k) {
                    runs[k].fetch_add(1);
                    if (helpers == 0) order.push_back(k);
                },
                [&](std::size_t done) {
                    otherThread = otherThread || std::this_thread::get_id() != caller;
                    EXPECT_GT(done, lastDone);
                    lastDone = done;
                    return true;
                });
            EXPECT_TRUE(ended);
            EXPECT_FALSE(otherThread);
            for (std::size_t k = 0; k < count; ++k) EXPECT_EQ(runs[k].load(), 1) << helpers << " " << k;
            if (helpers == 0) {
                // Alone, the caller runs them in order.
                for (std::size_t k = 0; k < order.size(); ++k) EXPECT_EQ(order[k], k);
            }
        }
    }
}

// After the caller's step says stop, no item starts; those already running
// end before Run returns. An item that raises ends the job too, and the
// crew serves the next one.
TEST(Crew, AStopOrARaiseEndsTheJob)
{
    rtl::TCrew crew(3);
    std::atomic<bool> stopped{false};
    std::atomic<int> startedAfterStop{0}, running{0}, ran{0};
    const bool ended = crew.Run(
        100000,
        [&](std::size_t) {
            if (stopped.load()) startedAfterStop.fetch_add(1);
            running.fetch_add(1);
            ran.fetch_add(1);
            running.fetch_sub(1);
        },
        [&](std::size_t done) {
            if (done < 50) return true;
            stopped.store(true);
            return false;
        });
    EXPECT_FALSE(ended);
    EXPECT_EQ(running.load(), 0);
    // A helper may have taken its item just before the stop was set.
    EXPECT_LE(startedAfterStop.load(), 3);
    EXPECT_LT(ran.load(), 100000);

    std::atomic<int> after{0};
    EXPECT_THROW(crew.Run(
                     1000,
                     [&](std::size_t k) {
                         if (k == 10) throw std::runtime_error("item 10");
                         after.fetch_add(1);
                     },
                     [](std::size_t) { return true; }),
                 std::runtime_error);
    EXPECT_LT(after.load(), 1000);

    std::atomic<int> all{0};
    EXPECT_TRUE(crew.Run(
        200, [&](std::size_t) { all.fetch_add(1); }, [](std::size_t) { return true; }));
    EXPECT_EQ(all.load(), 200);
}

}  // namespace
