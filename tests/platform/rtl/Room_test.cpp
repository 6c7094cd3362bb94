#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <new>
#include <vector>

#include "rtl/Room.h"

// An allocator that refuses any request above `Limit` entries, so a test
// can make one list of several unable to grow.
template <class T>
struct TLimitedAllocator {
    using value_type = T;
    std::size_t Limit = 1000;
    TLimitedAllocator() = default;
    explicit TLimitedAllocator(std::size_t limit) : Limit(limit) {}
    template <class U>
    TLimitedAllocator(const TLimitedAllocator<U>& other) : Limit(other.Limit)
    {
    }
    T* allocate(std::size_t n)
    {
        if (n > Limit) throw std::bad_alloc();
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T* p, std::size_t n) { std::allocator<T>().deallocate(p, n); }
    bool operator==(const TLimitedAllocator&) const = default;
};

// Lists resized together either all take the size or none changes, which
// ever of them cannot grow.
TEST(Room, ListsResizedTogetherAllGrowOrNoneChanges)
{
    for (int refusing = -1; refusing < 3; ++refusing) {
        SCOPED_TRACE(refusing);
        const auto limit = [refusing](int list) { return std::size_t(list == refusing ? 10 : 1000); };
        std::vector<int, TLimitedAllocator<int>> a({1, 2, 3}, TLimitedAllocator<int>(limit(0)));
        std::vector<double, TLimitedAllocator<double>> b({0.5}, TLimitedAllocator<double>(limit(1)));
        std::vector<char, TLimitedAllocator<char>> c(TLimitedAllocator<char>(limit(2)));
        const bool grows = refusing < 0;
        if (grows) {
            rtl::ResizeTogether(40, a, b, c);
            EXPECT_EQ(a.size(), 40u);
            EXPECT_EQ(b.size(), 40u);
            EXPECT_EQ(c.size(), 40u);
            EXPECT_EQ(a[2], 3);
            EXPECT_EQ(b[0], 0.5);
        } else {
            EXPECT_THROW(rtl::ResizeTogether(40, a, b, c), std::bad_alloc);
            EXPECT_EQ(a.size(), 3u);
            EXPECT_EQ(a[2], 3);
            EXPECT_EQ(b.size(), 1u);
            EXPECT_TRUE(c.empty());
        }
    }
}

// Reserved room makes the appends that follow unable to fail (they do not
// move the list), and reserving grows by doubling, as appending would.
TEST(Room, ReservedRoomTakesTheAppendsThatFollow)
{
    std::vector<int> list;
    for (int i = 0; i < 100; ++i) {
        rtl::ReserveRoom(list, 2);
        const int* room = list.data();
        list.push_back(i);
        list.push_back(i);
        ASSERT_EQ(list.data(), room) << i;
    }
    EXPECT_LE(list.capacity(), 2 * list.size());
}
