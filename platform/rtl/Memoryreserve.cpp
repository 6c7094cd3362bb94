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

// Room held back: a mapping, or a block of the heap when the address space
// has none. Taken on the window's thread; released wherever a failure is
// caught, so it changes hands by exchange. A block of the heap is marked in
// the lowest bit of its address (a mapping and a block of malloc are both
// aligned well beyond it), so that its release knows how it goes back in
// the one exchange.
class TKeptRoom {
public:
    explicit constexpr TKeptRoom(std::size_t size) : NextSize(size) {}

    bool Take() noexcept
    {
        if (Held.load() != 0) return true;
        const std::size_t bytes = NextSize.load();
        if (bytes == 0) return true;
        std::uintptr_t taken = reinterpret_cast<std::uintptr_t>(MapUntouched(bytes));
        if (taken == 0) {
            // No address space left, but maybe room in the heap that the
            // failed work freed: the window's boxes and repaints allocate
            // from there, so the room may as well be kept there.
            taken = reinterpret_cast<std::uintptr_t>(TakeFromHeap(bytes));
            if (taken == 0) return false;
            taken |= FromHeap;
        }
        Bytes.store(bytes);
        std::uintptr_t none = 0;
        if (!Held.compare_exchange_strong(none, taken)) GiveBack(taken, bytes);
        return true;
    }
    // False when nothing was held.
    bool Release() noexcept
    {
        const std::uintptr_t held = Held.exchange(0);
        if (held == 0) return false;
        GiveBack(held, Bytes.load());
        return true;
    }
    bool IsHeld() const noexcept { return Held.load() != 0; }

    std::atomic<std::size_t> NextSize;

private:
    // Freed, a block of the heap is the heap's free room again, where the
    // box finds it.
    static void GiveBack(std::uintptr_t held, std::size_t bytes) noexcept
    {
        if ((held & FromHeap) != 0)
            std::free(reinterpret_cast<void*>(held & ~FromHeap));
        else
            ::munmap(reinterpret_cast<void*>(held), bytes);
    }

    std::atomic<std::uintptr_t> Held{0};
    std::atomic<std::size_t> Bytes{0};
};

TKeptRoom Reserve{DefaultMemoryReserveSize};
TKeptRoom BoxSpare{DefaultBoxSpareSize};
std::atomic<bool> Edge{false};

}  // namespace

void SetMemoryReserveSize(std::size_t bytes) noexcept
{
    Reserve.NextSize.store(bytes);
}

std::size_t MemoryReserveSize() noexcept
{
    return Reserve.NextSize.load();
}

bool TakeMemoryReserve() noexcept
{
    if (!Reserve.Take()) return false;
    Edge.store(false);
    return true;
}

void ReleaseMemoryReserve() noexcept
{
    if (Reserve.Release()) Edge.store(true);
}

bool MemoryReserveHeld() noexcept
{
    return Reserve.IsHeld();
}

bool AtMemoryEdge() noexcept
{
    return Edge.load();
}

bool AddressSpaceHasRoom(std::size_t bytes) noexcept
{
    void* probe = MapUntouched(bytes);
    if (probe == nullptr) return false;
    ::munmap(probe, bytes);
    return true;
}

bool RoomForANewWindow(std::size_t bytes) noexcept
{
    if (Reserve.NextSize.load() == 0) return true;
    const std::size_t need = bytes + (std::size_t(1) << 20);
    if (AddressSpaceHasRoom(need)) return true;
    // Refused a mapping, the display's buffer is a block of the heap: the
    // window's thread's heap must hold a free block that large (asked of
    // the allocator itself, which also knows which heap is the thread's).
    if (!HeapHasFree(need)) return false;
    void* probe = std::malloc(need);
    std::free(probe);
    return probe != nullptr;
}

bool RoomToDraw() noexcept
{
    if (Edge.load()) return false;
    const std::size_t bytes = Reserve.NextSize.load();
    // In the address space, not the heap's free room: drawing maps what it
    // draws into (a widget's glyph cache, a buffer the display shares),
    // and the drawing library fails inside its own frames, where nothing
    // catches it, when that mapping is refused. The heap's free room may
    // also lie in the helpers' heap, which the window's thread never
    // allocates from.
    return bytes == 0 || AddressSpaceHasRoom(bytes);
}

void SetBoxSpareSize(std::size_t bytes) noexcept
{
    BoxSpare.NextSize.store(bytes);
}

bool TakeBoxSpare() noexcept
{
    return BoxSpare.Take();
}

void ReleaseBoxSpare() noexcept
{
    BoxSpare.Release();
}

bool BoxSpareHeld() noexcept
{
    return BoxSpare.IsHeld();
}

void LimitHeapArenas(int arenas) noexcept
{
#if defined(__GLIBC__)
    const char* chosen = std::getenv("MALLOC_ARENA_MAX");
    if (chosen == nullptr || *chosen == '\0') ::mallopt(M_ARENA_MAX, arenas);
#else
    (void)arenas;
#endif
}

void GiveBackFreedMemory() noexcept
{
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

}  // namespace rtl
