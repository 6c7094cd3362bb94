#include "rtl/Memoryreserve.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace rtl {

namespace {

// Taken on the window's thread; released wherever a failure is caught, so
// the reserve changes hands by exchange. A reserve taken from the heap is
// marked in the lowest bit of its address (a mapping and a block of malloc
// are both aligned well beyond it), so that its release knows how it goes
// back in the one exchange.
std::atomic<std::uintptr_t> Reserve{0};
std::atomic<std::size_t> ReservedBytes{0};
std::atomic<std::size_t> NextSize{DefaultMemoryReserveSize};
std::atomic<bool> Edge{false};
constexpr std::uintptr_t FromHeap = 1;

// Readable and writable, so that strict overcommit counts it; never
// touched, so that it takes no page.
void* MapUntouched(std::size_t bytes) noexcept
{
    void* mapped = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return mapped == MAP_FAILED ? nullptr : mapped;
}

// Whether the allocator's heaps hold `bytes` free in all. Memory freed
// after a failure mostly stays there: a chunk below the top of a heap is
// never unmapped, so the address space stays at the limit while the heap
// has room. Reads every arena's bins: for a command's start and a repaint
// at the edge, not for every record.
bool HeapHasFree(std::size_t bytes) noexcept
{
#if defined(__GLIBC__)
    return ::mallinfo2().fordblks >= bytes;
#else
    (void)bytes;
    return false;
#endif
}

// A block of the heap's free room, or null. The allocator serves a large
// request from a free chunk of its bins before it asks the system for more,
// and needs no new address space for it. Asked only when the heap holds
// that much free: a request it cannot serve is left to the system's mapping,
// which was refused already.
void* TakeFromHeap(std::size_t bytes) noexcept
{
    if (!HeapHasFree(bytes)) return nullptr;
    return std::malloc(bytes);
}

}  // namespace

void SetMemoryReserveSize(std::size_t bytes) noexcept
{
    NextSize.store(bytes);
}

std::size_t MemoryReserveSize() noexcept
{
    return NextSize.load();
}

bool TakeMemoryReserve() noexcept
{
    if (Reserve.load() != 0) return true;
    const std::size_t bytes = NextSize.load();
    if (bytes > 0) {
        std::uintptr_t taken = reinterpret_cast<std::uintptr_t>(MapUntouched(bytes));
        if (taken == 0) {
            // No address space left, but maybe room in the heap that the
            // failed work freed: the window's box and repaint allocate from
            // there, so the reserve may as well be kept there.
            taken = reinterpret_cast<std::uintptr_t>(TakeFromHeap(bytes));
            if (taken == 0) return false;
            taken |= FromHeap;
        }
        ReservedBytes.store(bytes);
        std::uintptr_t none = 0;
        if (!Reserve.compare_exchange_strong(none, taken)) {
            if ((taken & FromHeap) != 0)
                std::free(reinterpret_cast<void*>(taken & ~FromHeap));
            else
                ::munmap(reinterpret_cast<void*>(taken), bytes);
        }
    }
    Edge.store(false);
    return true;
}

void ReleaseMemoryReserve() noexcept
{
    const std::uintptr_t held = Reserve.exchange(0);
    if (held == 0) return;
    // Freed, a block of the heap is the heap's free room again, where the
    // box finds it.
    if ((held & FromHeap) != 0)
        std::free(reinterpret_cast<void*>(held & ~FromHeap));
    else
        ::munmap(reinterpret_cast<void*>(held), ReservedBytes.load());
    Edge.store(true);
}

bool MemoryReserveHeld() noexcept
{
    return Reserve.load() != 0;
}

bool AtMemoryEdge() noexcept
{
    return Edge.load();
}

bool RoomToDraw() noexcept
{
    if (Edge.load()) return false;
    const std::size_t bytes = NextSize.load();
    if (bytes == 0) return true;
    if (void* probe = MapUntouched(bytes)) {
        ::munmap(probe, bytes);
        return true;
    }
    // The address space is full; drawing allocates from the heap, which
    // may still have room for as much again beside a reserve it holds.
    return HeapHasFree(bytes);
}

void GiveBackFreedMemory() noexcept
{
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

}  // namespace rtl
