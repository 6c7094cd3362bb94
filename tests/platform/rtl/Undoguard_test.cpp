#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

#include "rtl/Passguard.h"
#include "rtl/Undoguard.h"

// The step is undone on every way out but a commit: a raise, an early
// return; and once committed, on none.
TEST(UndoGuard, UndoesUnlessCommitted)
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
            rtl::TUndoGuard undo([&undone] { ++undone; });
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
TEST(UndoGuard, AnUndoThatRaisesIsSwallowed)
{
    try {
        rtl::TUndoGuard undo([] { throw std::bad_alloc(); });
        throw std::runtime_error("the first failure");
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "the first failure");
    }
    EXPECT_NO_THROW({ rtl::TUndoGuard undo([] { throw std::runtime_error("undo"); }); });
    // The same for the end work of a pass.
    bool running = false;
    EXPECT_NO_THROW({ rtl::TPassGuard pass(running, [] { throw std::bad_alloc(); }); });
    EXPECT_FALSE(running);
}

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
TEST(UndoGuard, ListsResizedTogetherAllGrowOrNoneChanges)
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
TEST(UndoGuard, ReservedRoomTakesTheAppendsThatFollow)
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
