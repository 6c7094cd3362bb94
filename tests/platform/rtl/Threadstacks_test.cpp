#include "rtl/Threadstacks.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <cstddef>
#include <thread>

namespace {

constexpr std::size_t MiB = std::size_t(1) << 20;

std::size_t StackOfANewThread()
{
    std::size_t bytes = 0;
    std::thread([&bytes] {
        pthread_attr_t attributes;
        if (::pthread_getattr_np(::pthread_self(), &attributes) != 0) return;
        ::pthread_attr_getstacksize(&attributes, &bytes);
        ::pthread_attr_destroy(&attributes);
    }).join();
    return bytes;
}

// A thread that asks for no size of its own, as the crew's helpers and Qt's
// threads do, gets the stack set last, whatever the default was. (The C
// library may hand it the larger stack of an ended thread instead, which
// is mapped already; a new one is mapped at the size set.)
TEST(ThreadStacks, AThreadStartedAfterTheSettingTakesThatStack)
{
    const std::size_t before = rtl::ThreadStackSize();
    ASSERT_GT(before, 0u);
    for (const std::size_t size : {rtl::ProgramThreadStackSize, 3 * MiB}) {
        ASSERT_TRUE(rtl::SetThreadStackSize(size));
        EXPECT_EQ(rtl::ThreadStackSize(), size);
        EXPECT_GE(StackOfANewThread(), size);
    }
    // A size the system cannot give is refused, and nothing changes.
    EXPECT_FALSE(rtl::SetThreadStackSize(1024));
    EXPECT_EQ(rtl::ThreadStackSize(), 3 * MiB);
    ASSERT_TRUE(rtl::SetThreadStackSize(before));
}

}  // namespace
