/*
 * Replaces the global operator new and delete so that a test can fail one chosen allocation and
 * count the allocations, frees and bytes held. Arming stores the arming thread, the counted
 * threads and the start count, and stores Countdown last with release order, so a thread that sees
 * it armed also sees the rest. Each counted allocation takes one step off Countdown, and the one
 * that takes it from 0 to -1 returns null, which the throwing forms turn into bad_alloc. Live and
 * Peak follow every thread whether armed or not.
 */
#include "Failingallocation.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>
#include <thread>

// The whole executable allocates through these; they use malloc/free so that
// the sanitizers still see every pair match.
namespace {

// -1 is disarmed; otherwise the number of counted allocations still to succeed before one fails.
std::atomic<int> Countdown{-1};
std::atomic<int> ArmedWith{-1};
std::atomic<TFailingThreads> Counted{TFailingThreads::Any};
std::atomic<std::thread::id> ArmedBy;
std::atomic<int> Frees{0};

bool CountsThisThread()
{
    const TFailingThreads counted = Counted.load(std::memory_order_relaxed);
    // Under Others, the test is true only when the thread is not the arming one; under Arming,
    // only when it is.
    return counted == TFailingThreads::Any || (std::this_thread::get_id() == ArmedBy.load(std::memory_order_relaxed)) ==
                                                  (counted == TFailingThreads::Arming);
}

bool ShouldFail()
{
    int left = Countdown.load(std::memory_order_acquire);
    if (left < 0) return false;
    if (!CountsThisThread()) return false;
    // One allocation takes each step of the count, and one alone the last.
    while (left >= 0)
        if (Countdown.compare_exchange_weak(left, left - 1, std::memory_order_acq_rel)) return left == 0;
    // Reached when another thread took the last step first, so this allocation succeeds.
    return false;
}

// The bytes held, counted as the allocator gives them (its usable size, the
// same at the free), so that every free takes back what its allocation added.
std::atomic<std::size_t> Live{0};
std::atomic<std::size_t> Peak{0};

void* Allocate(std::size_t size)
{
    if (ShouldFail()) return nullptr;
    // A null from malloc(0) would read as a failure, so a zero size asks for one byte.
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p != nullptr) {
        const std::size_t usable = malloc_usable_size(p);
        const std::size_t held = Live.fetch_add(usable, std::memory_order_relaxed) + usable;
        std::size_t peak = Peak.load(std::memory_order_relaxed);
        // A failed exchange reloads peak, so the loop also ends once another thread has stored a
        // higher value.
        while (held > peak && !Peak.compare_exchange_weak(peak, held, std::memory_order_relaxed)) {}
    }
    return p;
}

void Release(void* p)
{
    if (p != nullptr) {
        Live.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
        // Frees count only while armed and only for the threads whose allocations count.
        if (Countdown.load(std::memory_order_acquire) >= 0 && CountsThisThread())
            Frees.fetch_add(1, std::memory_order_relaxed);
    }
    std::free(p);
}

}  // namespace

void FailAllocationAfter(int skipped, TFailingThreads threads)
{
    ArmedBy.store(std::this_thread::get_id(), std::memory_order_relaxed);
    Counted.store(threads, std::memory_order_relaxed);
    ArmedWith.store(skipped, std::memory_order_relaxed);
    Frees.store(0, std::memory_order_relaxed);
    Countdown.store(skipped, std::memory_order_release);
}

void CountAllocations(TFailingThreads threads)
{
    // Armed with the largest int, the count does not reach zero in any test, so nothing fails
    // while the steps taken are still counted.
    FailAllocationAfter(std::numeric_limits<int>::max(), threads);
}

int CountedAllocations()
{
    const int left = Countdown.load(std::memory_order_acquire);
    // Armed with 5 and two allocations taken, left is 3 and this returns 2.
    return left < 0 ? -1 : ArmedWith.load(std::memory_order_relaxed) - left;
}

int CountedFrees()
{
    return Countdown.load(std::memory_order_acquire) < 0 ? -1 : Frees.load(std::memory_order_relaxed);
}

bool AllocationFailureArmed()
{
    return Countdown.load(std::memory_order_acquire) >= 0;
}

std::size_t LiveBytes()
{
    return Live.load(std::memory_order_relaxed);
}

std::size_t PeakLiveBytes()
{
    return Peak.load(std::memory_order_relaxed);
}

void ResetPeakLiveBytes()
{
    // Peak restarts from what is held now, so a later peak less this value is what the work in
    // between held at most.
    Peak.store(Live.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

void* operator new(std::size_t size)
{
    if (void* p = Allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    if (void* p = Allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return Allocate(size);
}
void operator delete(void* p) noexcept
{
    Release(p);
}
void operator delete[](void* p) noexcept
{
    Release(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    Release(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    Release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    Release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    Release(p);
}
