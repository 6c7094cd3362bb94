// The failing allocation of Failingallocation.h for a test of the whole
// window: only the program's own allocations count and fail, never those
// Qt and the chart library make inside their libraries. Qt's libraries are
// built largely without exception support, and neither leaves its objects
// whole when an allocation inside them fails (a graph half registered with
// its plot), so such a failure ends any program in their frames, whatever
// the program does; the program can answer only for what it asks for
// itself. An allocation counts when the code that called the allocator
// lies outside those libraries and Qt's plug-ins.

#include <link.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

#include "Failingallocation.h"

namespace {

struct TRange {
    std::uintptr_t Begin;
    std::uintptr_t End;
};
constexpr int MaxRanges = 256;
TRange QtRanges[MaxRanges];
std::atomic<int> QtRangesCount{0};

bool IsQtObject(const char* name)
{
    return name != nullptr &&
           (std::strstr(name, "libQt6") != nullptr || std::strstr(name, "libQCustomPlot") != nullptr ||
            std::strstr(name, "/qt6/plugins/") != nullptr);
}

// The code segments of every such library loaded so far.
void FindQtCode()
{
    int count = 0;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            int& n = *static_cast<int*>(data);
            if (!IsQtObject(info->dlpi_name)) return 0;
            for (int i = 0; i < info->dlpi_phnum && n < MaxRanges; ++i) {
                const ElfW(Phdr)& segment = info->dlpi_phdr[i];
                if (segment.p_type != PT_LOAD || (segment.p_flags & PF_X) == 0) continue;
                const std::uintptr_t begin = info->dlpi_addr + segment.p_vaddr;
                QtRanges[n++] = {begin, begin + segment.p_memsz};
            }
            return 0;
        },
        &count);
    QtRangesCount.store(count, std::memory_order_release);
}

bool CalledFromQt(const void* caller)
{
    const auto at = reinterpret_cast<std::uintptr_t>(caller);
    const int count = QtRangesCount.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i)
        if (at >= QtRanges[i].Begin && at < QtRanges[i].End) return true;
    return false;
}

std::atomic<int> Countdown{-1};
std::atomic<TFailingThreads> Counted{TFailingThreads::Any};
std::atomic<std::thread::id> ArmedBy;

bool ShouldFail(const void* caller)
{
    int left = Countdown.load(std::memory_order_acquire);
    if (left < 0) return false;
    const TFailingThreads counted = Counted.load(std::memory_order_relaxed);
    if (counted != TFailingThreads::Any &&
        (std::this_thread::get_id() == ArmedBy.load(std::memory_order_relaxed)) != (counted == TFailingThreads::Arming))
        return false;
    if (CalledFromQt(caller)) return false;
    while (left >= 0)
        if (Countdown.compare_exchange_weak(left, left - 1, std::memory_order_acq_rel)) return left == 0;
    return false;
}

void* Allocate(std::size_t size, const void* caller)
{
    if (ShouldFail(caller)) return nullptr;
    return std::malloc(size == 0 ? 1 : size);
}

}  // namespace

void FailAllocationAfter(int skipped, TFailingThreads threads)
{
    // Qt loads plug-ins as it goes (the platform, image formats): their
    // code is found anew each time a failure is armed.
    if (skipped >= 0) FindQtCode();
    ArmedBy.store(std::this_thread::get_id(), std::memory_order_relaxed);
    Counted.store(threads, std::memory_order_relaxed);
    Countdown.store(skipped, std::memory_order_release);
}

bool AllocationFailureArmed()
{
    return Countdown.load(std::memory_order_acquire) >= 0;
}

// The caller is the return address of the replaced operator itself: kept
// out of line, so that it is the code that asked for the memory.
__attribute__((noinline)) void* operator new(std::size_t size)
{
    if (void* p = Allocate(size, __builtin_return_address(0))) return p;
    throw std::bad_alloc();
}
__attribute__((noinline)) void* operator new[](std::size_t size)
{
    if (void* p = Allocate(size, __builtin_return_address(0))) return p;
    throw std::bad_alloc();
}
__attribute__((noinline)) void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return Allocate(size, __builtin_return_address(0));
}
__attribute__((noinline)) void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return Allocate(size, __builtin_return_address(0));
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
