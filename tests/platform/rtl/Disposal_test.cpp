#include "rtl/Disposal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// What the objects' destructors saw: which object went, on which thread.
struct TFreed {
    std::mutex Lock;
    std::vector<int> Order;
    std::vector<std::thread::id> Threads;

    std::vector<int> OrderNow()
    {
        const std::lock_guard<std::mutex> hold(Lock);
        return Order;
    }
};

struct TTracked {
    TTracked(TFreed& freed, int id) : Freed(freed), Id(id) {}
    ~TTracked()
    {
        const std::lock_guard<std::mutex> hold(Freed.Lock);
        Freed.Order.push_back(Id);
        Freed.Threads.push_back(std::this_thread::get_id());
    }
    TFreed& Freed;
    int Id;
};

std::vector<std::unique_ptr<TTracked>> Batch(TFreed& freed, int first, int count)
{
    std::vector<std::unique_ptr<TTracked>> objects;
    for (int i = 0; i < count; ++i) objects.push_back(std::make_unique<TTracked>(freed, first + i));
    return objects;
}

// Freed on the helper, batch after batch, the caller never waiting for it
// unless it asks to.
TEST(Disposal, FreesOnTheHelperBatchAfterBatch)
{
    TFreed freed;
    rtl::TDisposal disposal;
    disposal.Dispose(Batch(freed, 0, 40));
    disposal.Dispose(Batch(freed, 100, 3));
    disposal.Wait();
    EXPECT_EQ(disposal.Pending(), 0u);
    const std::vector<int> order = freed.OrderNow();
    ASSERT_EQ(order.size(), 43u);
    for (std::size_t i = 0; i < 40; ++i) EXPECT_LT(order[i], 40) << i;
    for (std::size_t i = 40; i < 43; ++i) EXPECT_GE(order[i], 100) << i;
    for (std::thread::id thread : freed.Threads) EXPECT_NE(thread, std::this_thread::get_id());
    // An empty batch is nothing to do.
    disposal.Dispose(std::vector<std::unique_ptr<TTracked>>{});
    EXPECT_EQ(disposal.Pending(), 0u);
}

TEST(Disposal, APauseHoldsTheFreeingUntilItEndsOrSomeoneWaits)
{
    TFreed freed;
    rtl::TDisposal disposal;
    disposal.Pause(true);
    disposal.Dispose(Batch(freed, 0, 5));
    // Nothing that waits is freed while paused (a late free would show here).
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(freed.OrderNow().empty());
    EXPECT_EQ(disposal.Pending(), 1u);
    disposal.Pause(false);
    disposal.Wait();
    EXPECT_EQ(freed.OrderNow().size(), 5u);

    // Waiting frees what waits, paused or not.
    disposal.Pause(true);
    disposal.Dispose(Batch(freed, 10, 2));
    disposal.Wait();
    EXPECT_EQ(freed.OrderNow().size(), 7u);
}

TEST(Disposal, ItsEndFreesWhatStillWaits)
{
    TFreed freed;
    {
        rtl::TDisposal disposal;
        disposal.Pause(true);
        disposal.Dispose(Batch(freed, 0, 3));
        disposal.Dispose(Batch(freed, 3, 3));
    }
    EXPECT_EQ(freed.OrderNow().size(), 6u);
}

// No thread to be had: the caller frees the batch itself, at once.
TEST(Disposal, WithoutAHelperTheCallerFrees)
{
    TFreed freed;
    rtl::TDisposal disposal([](std::function<void()>) -> std::thread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    });
    disposal.Dispose(Batch(freed, 0, 4));
    EXPECT_EQ(freed.OrderNow().size(), 4u);
    for (std::thread::id thread : freed.Threads) EXPECT_EQ(thread, std::this_thread::get_id());
    EXPECT_EQ(disposal.Pending(), 0u);
    disposal.Wait();
}

}  // namespace
