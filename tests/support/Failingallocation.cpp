#include "Failingallocation.h"

#include <cstdlib>
#include <new>

// The whole executable allocates through these; they use malloc/free so that
// the sanitizers still see every pair match.
namespace {

int Countdown = -1;

bool ShouldFail()
{
    if (Countdown < 0) return false;
    if (Countdown == 0) {
        Countdown = -1;
        return true;
    }
    --Countdown;
    return false;
}

void* Allocate(std::size_t size)
{
    if (ShouldFail()) return nullptr;
    return std::malloc(size == 0 ? 1 : size);
}

}  // namespace

void FailAllocationAfter(int skipped)
{
    Countdown = skipped;
}

bool AllocationFailureArmed()
{
    return Countdown >= 0;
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
