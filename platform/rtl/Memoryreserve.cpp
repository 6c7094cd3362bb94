#include "rtl/Memoryreserve.h"

#include <sys/mman.h>

#include <atomic>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace rtl {

namespace {

// Taken on the window's thread; released wherever a failure is caught, so
// the mapping changes hands by exchange.
std::atomic<void*> Reserve{nullptr};
std::atomic<std::size_t> ReservedBytes{0};
std::atomic<std::size_t> NextSize{DefaultMemoryReserveSize};
std::atomic<bool> Edge{false};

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
    if (Reserve.load() != nullptr) return true;
    const std::size_t bytes = NextSize.load();
    if (bytes > 0) {
        // Readable and writable, so that strict overcommit counts it; never
        // touched, so that it takes no page.
        void* mapped = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) return false;
        ReservedBytes.store(bytes);
        void* none = nullptr;
        if (!Reserve.compare_exchange_strong(none, mapped)) ::munmap(mapped, bytes);
    }
    Edge.store(false);
    return true;
}

void ReleaseMemoryReserve() noexcept
{
    void* mapped = Reserve.exchange(nullptr);
    if (mapped == nullptr) return;
    ::munmap(mapped, ReservedBytes.load());
    Edge.store(true);
}

bool MemoryReserveHeld() noexcept
{
    return Reserve.load() != nullptr;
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
    void* probe = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (probe == MAP_FAILED) return false;
    ::munmap(probe, bytes);
    return true;
}

void GiveBackFreedMemory() noexcept
{
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

}  // namespace rtl
