#include "rtl/Crew.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <system_error>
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

// A gate that holds threads until it opens, and tells how many came to it.
class TGate {
public:
    void Open()
    {
        {
            const std::lock_guard<std::mutex> hold(Lock);
            IsOpen = true;
        }
        Changed.notify_all();
    }
    void Pass()
    {
        std::unique_lock<std::mutex> hold(Lock);
        ++Arrived;
        Changed.notify_all();
        Changed.wait(hold, [this] { return IsOpen; });
    }
    void WaitForArrivals(unsigned count)
    {
        std::unique_lock<std::mutex> hold(Lock);
        Changed.wait(hold, [&] { return Arrived >= count; });
    }

private:
    std::mutex Lock;
    std::condition_variable Changed;
    bool IsOpen = false;
    unsigned Arrived = 0;
};

// After the caller's step says stop, the job ends: Run returns false once
// the items already running have ended. The helpers are held at their first
// item until the caller stops, so the caller reaches the stop however the
// threads are scheduled (one core, a loaded machine).
TEST(Crew, AStopEndsTheJob)
{
    constexpr std::size_t kCount = 3000;
    constexpr std::size_t kStopAt = 50;
    rtl::TCrew crew(3);
    const std::thread::id caller = std::this_thread::get_id();
    TGate gate;
    std::atomic<bool> stopped{false};
    std::atomic<int> running{0}, ran{0}, afterStop{0};
    std::vector<std::atomic<int>> runs(kCount);
    const bool ended = crew.Run(
        kCount,
        [&](std::size_t k) {
            running.fetch_add(1);
            if (stopped.load()) {
                // A helper may take more items until the caller, back from
                // its step, makes the stop known. The pause keeps them few:
                // reaching half the job would take the caller a stall of
                // seconds between two of its own instructions.
                afterStop.fetch_add(1);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            } else if (std::this_thread::get_id() != caller) {
                gate.Pass();
            }
            runs[k].fetch_add(1);
            ran.fetch_add(1);
            running.fetch_sub(1);
        },
        [&](std::size_t done) {
            if (done < kStopAt) return true;
            stopped.store(true);
            gate.Open();
            return false;
        });
    EXPECT_FALSE(ended);
    EXPECT_EQ(running.load(), 0);
    // The caller's items and the helpers' held ones ran, and far from all
    // the others.
    EXPECT_GE(ran.load(), static_cast<int>(kStopAt));
    EXPECT_LT(ran.load(), static_cast<int>(kCount) / 2) << afterStop.load() << " items started after the stop";
    for (std::size_t k = 0; k < kCount; ++k) EXPECT_LE(runs[k].load(), 1) << k;
}

// A raise in an item on either thread, or in the caller's step, ends the
// job; Run raises it only once no helper is still inside the job (whose
// work is a temporary here, as the calculator's are), and the crew serves
// the next job whole.
TEST(Crew, ARaiseEndsTheJobOnceTheHelpersLeftIt)
{
    enum class TWhere { CallerItem, HelperItem, Between };
    constexpr unsigned kHelpers = 3;
    for (TWhere where : {TWhere::CallerItem, TWhere::HelperItem, TWhere::Between}) {
        SCOPED_TRACE(static_cast<int>(where));
        rtl::TCrew crew(kHelpers);
        ASSERT_EQ(crew.Helpers(), kHelpers);
        const std::thread::id caller = std::this_thread::get_id();
        // Every helper holds an item until the raise: they are all inside
        // the job when it comes, and linger there a moment after it.
        TGate gate;
        std::atomic<bool> raised{false};
        std::atomic<int> running{0};
        auto raise = [&] {
            raised.store(true);
            gate.Open();
            throw std::runtime_error("raised");
        };
        bool returned = false;
        try {
            crew.Run(100000, std::function<void(std::size_t)>([&](std::size_t) {
                         const bool onCaller = std::this_thread::get_id() == caller;
                         if (onCaller) {
                             if (where == TWhere::CallerItem) {
                                 gate.WaitForArrivals(kHelpers);
                                 raise();
                             }
                             return;
                         }
                         if (raised.load()) return;
                         running.fetch_add(1);
                         gate.Pass();
                         std::this_thread::sleep_for(std::chrono::milliseconds(2));
                         running.fetch_sub(1);
                         if (where == TWhere::HelperItem) throw std::runtime_error("raised");
                     }),
                     [&](std::size_t) {
                         if (where == TWhere::Between) {
                             gate.WaitForArrivals(kHelpers);
                             raise();
                         }
                         if (where == TWhere::HelperItem && !raised.load()) {
                             gate.WaitForArrivals(kHelpers);
                             raised.store(true);
                             gate.Open();
                         }
                         return true;
                     });
            returned = true;
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "raised");
            EXPECT_EQ(running.load(), 0);
        }
        EXPECT_FALSE(returned);

        std::atomic<int> all{0};
        EXPECT_TRUE(crew.Run(
            200, [&](std::size_t) { all.fetch_add(1); }, [](std::size_t) { return true; }));
        EXPECT_EQ(all.load(), 200);
    }
}

// A helper that cannot start (no room for its stack) leaves a smaller crew
// or none; a job on it still runs every item once and gives what one
// thread gives.
TEST(Crew, AHelperThatCannotStartLeavesASmallerCrew)
{
    constexpr std::size_t kCount = 5000;
    std::vector<uint64_t> alone(kCount);
    for (std::size_t k = 0; k < kCount; ++k) alone[k] = k * 2654435761u % 1000003u;
    for (unsigned failing : {0u, 1u, 2u}) {
        unsigned starts = 0;
        rtl::TCrew crew(3, [&](std::function<void()> body) {
            if (starts++ == failing)
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            return std::thread(std::move(body));
        });
        EXPECT_EQ(crew.Helpers(), failing);
        // Once one failed, the crew asked for no more.
        EXPECT_EQ(starts, failing + 1);
        std::vector<uint64_t> shared(kCount);
        std::vector<std::atomic<int>> runs(kCount);
        EXPECT_TRUE(crew.Run(
            kCount,
            [&](std::size_t k) {
                runs[k].fetch_add(1);
                shared[k] = k * 2654435761u % 1000003u;
            },
            [](std::size_t) { return true; }));
        EXPECT_EQ(shared, alone) << failing;
        for (std::size_t k = 0; k < kCount; ++k) EXPECT_EQ(runs[k].load(), 1) << k;
    }
}

}  // namespace
