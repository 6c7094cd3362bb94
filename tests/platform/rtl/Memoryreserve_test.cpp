#include "rtl/Memoryreserve.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#include "Addressspace.h"
#include "rtl/Hooks.h"
#include "rtl/Memoryfailure.h"

namespace {

constexpr std::size_t MiB = std::size_t(1) << 20;

// Maps `bytes` of anonymous memory, kept or, with `keep` false, given back
// at once: false when the address space has no room for it.
bool Maps(std::size_t bytes, bool keep = true)
{
    void* mapped = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return false;
    if (!keep) ::munmap(mapped, bytes);
    return true;
}

// Leaves the process as a test found it: no reserve, not at the edge.
class MemoryReserve : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset()
    {
        rtl::ReleaseMemoryReserve();
        // A reserve of nothing ends the edge and holds nothing.
        rtl::SetMemoryReserveSize(0);
        ASSERT_TRUE(rtl::TakeMemoryReserve());
        rtl::SetMemoryReserveSize(rtl::DefaultMemoryReserveSize);
        ASSERT_FALSE(rtl::AtMemoryEdge());
        ASSERT_FALSE(rtl::MemoryReserveHeld());
    }
};

TEST_F(MemoryReserve, HoldsAddressSpaceUntilMemoryRunsOutAndIsTakenAgainByTheNextCommand)
{
    rtl::SetMemoryReserveSize(64 * MiB);
    const std::size_t before = AddressSpace();
    ASSERT_TRUE(rtl::TakeMemoryReserve());
    EXPECT_TRUE(rtl::MemoryReserveHeld());
    EXPECT_FALSE(rtl::AtMemoryEdge());
    const std::size_t held = AddressSpace();
    EXPECT_GE(held, before + 64 * MiB);
    EXPECT_LT(held, before + 64 * MiB + 8 * MiB);
    // Taken again while held: nothing more is mapped.
    ASSERT_TRUE(rtl::TakeMemoryReserve());
    EXPECT_LT(AddressSpace(), held + 8 * MiB);

    rtl::ReleaseMemoryReserve();
    EXPECT_FALSE(rtl::MemoryReserveHeld());
    EXPECT_TRUE(rtl::AtMemoryEdge());
    EXPECT_LE(AddressSpace(), held - 64 * MiB + 8 * MiB);
    // A second failure while it is out changes nothing.
    rtl::ReleaseMemoryReserve();
    EXPECT_TRUE(rtl::AtMemoryEdge());

    ASSERT_TRUE(rtl::TakeMemoryReserve());
    EXPECT_TRUE(rtl::MemoryReserveHeld());
    EXPECT_FALSE(rtl::AtMemoryEdge());
}

TEST_F(MemoryReserve, AReserveTheSystemHasNoRoomForIsNotTakenAndTheEdgeStays)
{
    ASSERT_TRUE(rtl::TakeMemoryReserve());
    rtl::ReleaseMemoryReserve();
    ASSERT_TRUE(rtl::AtMemoryEdge());
    // More than any address space holds.
    rtl::SetMemoryReserveSize(std::size_t(1) << 62);
    EXPECT_FALSE(rtl::TakeMemoryReserve());
    EXPECT_FALSE(rtl::MemoryReserveHeld());
    EXPECT_TRUE(rtl::AtMemoryEdge());
}

// Without a reserve ever taken (the layers' own tests) nothing is at the
// edge: a failure's text leaves the pump running.
TEST_F(MemoryReserve, AProcessThatNeverHeldOneIsNeverAtTheEdge)
{
    EXPECT_EQ(rtl::EndFailure(std::bad_alloc(), "no room"), "no room");
    EXPECT_FALSE(rtl::AtMemoryEdge());
}

// The failure's text is made right after the catch: a failed allocation
// gives the reserve back there, any other failure leaves it; while it is
// out the pump runs no events, and it runs them again once it is taken.
TEST_F(MemoryReserve, AMemoryFailuresTextReleasesItAndThePumpWaitsForTheNextTake)
{
    int pumped = 0;
    const rtl::TPumpHook saved = rtl::SetProcessMessagesHook([&pumped] { ++pumped; });
    struct TCase {
        const char* what;
        std::string (*text)(const std::exception&, const std::string&);
        const std::exception& error;
        std::string shown;
        bool releases;
    };
    const std::bad_alloc plain;
    const rtl::ENoMemory named("Not enough memory for a curve of 9 channels");
    const std::runtime_error other("Incorrect channels count");
    const TCase cases[] = {
        {"EndFailure, bad_alloc", &rtl::EndFailure, plain, "words", true},
        {"EndFailure, ENoMemory", &rtl::EndFailure, named, "words", true},
        {"EndFailure, other", &rtl::EndFailure, other, "Incorrect channels count", false},
        {"EndFailureInOwnWords, bad_alloc", &rtl::EndFailureInOwnWords, plain, "words", true},
        {"EndFailureInOwnWords, ENoMemory", &rtl::EndFailureInOwnWords, named,
         "Not enough memory for a curve of 9 channels", true},
        {"EndFailureInOwnWords, other", &rtl::EndFailureInOwnWords, other, "Incorrect channels count", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(rtl::TakeMemoryReserve());
        pumped = 0;
        EXPECT_EQ(c.text(c.error, "words"), c.shown);
        EXPECT_EQ(rtl::MemoryReserveHeld(), !c.releases);
        EXPECT_EQ(rtl::AtMemoryEdge(), c.releases);
        rtl::ProcessMessages();
        EXPECT_EQ(pumped, c.releases ? 0 : 1);
        ASSERT_TRUE(rtl::TakeMemoryReserve());
        rtl::ProcessMessages();
        EXPECT_EQ(pumped, c.releases ? 1 : 2);
    }
    rtl::SetProcessMessagesHook(saved);
}

// Under an address-space limit the reserve takes room the work cannot
// have, and its release gives that room back at once: an allocation that
// failed beside it fits once it is out. Drawing waits while the room left
// beside the reserve is less than the reserve, and at the edge.
TEST_F(MemoryReserve, CountsAgainstTheAddressSpaceLimitAndItsReleaseMakesRoomAtOnce)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only the calls below map from here on.
        const auto map = [](std::size_t bytes) { return Maps(bytes); };
        rtl::SetMemoryReserveSize(32 * MiB);
        const rlim_t limit = AddressSpace() + 80 * MiB;
        const rlimit lowered{limit, limit};
        if (::setrlimit(RLIMIT_AS, &lowered) != 0) ::_exit(10);
        if (!rtl::TakeMemoryReserve()) ::_exit(11);
        // 48 MiB left: room to draw.
        if (!rtl::RoomToDraw()) ::_exit(12);
        // 24 left: the work may go on, nothing is drawn.
        if (!map(24 * MiB)) ::_exit(13);
        if (rtl::RoomToDraw() || rtl::AtMemoryEdge()) ::_exit(14);
        if (map(32 * MiB)) ::_exit(15);
        // The failure releases the reserve: 56 left, at the edge.
        rtl::ReleaseMemoryReserve();
        if (rtl::RoomToDraw()) ::_exit(16);
        if (!map(32 * MiB)) ::_exit(17);
        // And the next command finds no room for its reserve.
        if (rtl::TakeMemoryReserve()) ::_exit(18);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The box of a command that cannot start is shown where the reserve could
// not be taken back: the spare kept for it makes its room, apart from the
// reserve, and is kept again once the box has gone.
TEST_F(MemoryReserve, TheBoxSpareMakesRoomWhereTheReserveCannotBeHad)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const auto map = [](std::size_t bytes) { return Maps(bytes); };
        rtl::SetMemoryReserveSize(32 * MiB);
        rtl::SetBoxSpareSize(4 * MiB);
        const rlim_t limit = AddressSpace() + 38 * MiB;
        const rlimit lowered{limit, limit};
        if (::setrlimit(RLIMIT_AS, &lowered) != 0) ::_exit(10);
        if (!rtl::TakeMemoryReserve() || !rtl::TakeBoxSpare()) ::_exit(11);
        // Memory runs out: the reserve goes, the spare stays; the work
        // takes the room again.
        rtl::ReleaseMemoryReserve();
        if (!rtl::BoxSpareHeld() || !rtl::AtMemoryEdge()) ::_exit(12);
        if (!map(32 * MiB)) ::_exit(13);
        // The next command finds no room, nor its box.
        if (rtl::TakeMemoryReserve() || map(4 * MiB)) ::_exit(14);
        rtl::ReleaseBoxSpare();
        if (rtl::BoxSpareHeld() || !rtl::AtMemoryEdge()) ::_exit(15);
        if (!Maps(4 * MiB, false)) ::_exit(16);
        if (!rtl::TakeBoxSpare() || !rtl::BoxSpareHeld() || map(4 * MiB)) ::_exit(17);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// How the next command takes the reserve back, in a child under an
// address-space limit. The heap's free room is made as a failed command
// leaves it: blocks of the heap freed below one still held, so that the
// heap keeps them and the address space stays where it was.
struct TTakeCase {
    const char* What;
    std::size_t HeapFreeMiB;     // freed in the heap before the limit
    std::size_t AddressRoomMiB;  // left under the limit
    bool Taken;
    bool Mapped;            // else from the heap
    bool RoomToDrawBeside;  // as much again beside the reserve, mapped
};

constexpr std::size_t ReserveMiB = 32;

const TTakeCase TakeCases[] = {
    {"room in the address space", 0, 80, true, true, true},
    {"no room but in the heap, which drawing cannot use", 64, 2, true, false, false},
    {"no room but in the heap, none to draw beside it", 40, 2, true, false, false},
    {"room nowhere", 0, 2, false, false, false},
    {"too little room in the heap", 16, 2, false, false, false},
};

// Exit codes of the child: 0 as expected, else the step that was not.
int TakeInChild(const TTakeCase& c)
{
    const auto map = [](std::size_t bytes) { return Maps(bytes, false); };
    rtl::SetMemoryReserveSize(ReserveMiB * MiB);
    // What the test program's heap holds free already must not decide.
    if (::mallinfo2().fordblks >= 8 * MiB) return 10;
    // Blocks below the allocator's mapping threshold come from the heap;
    // each is written to, so that the compiler keeps every allocation.
    const auto heapBlock = [] {
        auto* block = static_cast<volatile char*>(std::malloc(64 * 1024));
        if (block != nullptr) block[0] = 1;
        return const_cast<char*>(block);
    };
    std::vector<char*> blocks(c.HeapFreeMiB * 16);
    for (char*& block : blocks)
        if ((block = heapBlock()) == nullptr) return 11;
    char* pin = heapBlock();
    for (char* block : blocks) std::free(block);
    const std::size_t before = AddressSpace();
    const rlim_t limit = before + c.AddressRoomMiB * MiB;
    const rlimit lowered{limit, limit};
    if (::setrlimit(RLIMIT_AS, &lowered) != 0) return 12;
    if (rtl::TakeMemoryReserve() != c.Taken) return 13;
    if (!c.Taken) {
        // Nor is there room for a new window as large.
        if (rtl::RoomForANewWindow(ReserveMiB * MiB)) return 23;
        return rtl::AtMemoryEdge() || rtl::MemoryReserveHeld() ? 14 : 0;
    }
    const std::size_t held = AddressSpace();
    if (c.Mapped ? held < before + ReserveMiB * MiB : held > before + MiB) return 15;
    if (rtl::RoomToDraw() != c.RoomToDrawBeside) return 16;
    // Memory runs out: the release gives the reserve's room to the box, in
    // the address space or in the heap, and nothing is drawn meanwhile.
    rtl::ReleaseMemoryReserve();
    if (rtl::RoomToDraw()) return 17;
    if (c.Mapped) {
        if (!map(ReserveMiB * MiB)) return 18;
    } else {
        if (map(ReserveMiB * MiB)) return 19;
        // A new window's buffer finds its room in the heap too.
        if (!rtl::RoomForANewWindow(ReserveMiB * MiB / 2)) return 22;
        void* box = std::malloc(ReserveMiB * MiB);
        if (box == nullptr) return 20;
        std::free(box);
    }
    // And the next command takes it again the same way.
    if (!rtl::TakeMemoryReserve() || rtl::AtMemoryEdge()) return 21;
    std::free(pin);
    return 0;
}

void RunTakeCases(bool fromHeap)
{
    for (const TTakeCase& c : TakeCases) {
        if ((c.HeapFreeMiB > 0) != fromHeap) continue;
        SCOPED_TRACE(c.What);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) ::_exit(TakeInChild(c));
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

TEST_F(MemoryReserve, IsTakenBackInTheAddressSpaceWhileItHasRoom)
{
    RunTakeCases(false);
}

// Memory a failed command freed mostly stays in the allocator's heaps, the
// address space at the limit: the next command takes its reserve there.
TEST_F(MemoryReserve, IsTakenBackFromTheHeapsFreeRoomWhenTheAddressSpaceIsFull)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator keeps no heap of the C library's (a Release build runs it)";
#endif
    RunTakeCases(true);
}

}  // namespace
