#include "rtl/Hooks.h"

#include "rtl/Memoryreserve.h"

#include <chrono>
#include <utility>

namespace rtl {

namespace {

uint32_t DefaultTickCount()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    // Truncation is intended: the count wraps like the platform's 32-bit tick.
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

// The hooks are set from the GUI thread at start-up or by a test; long passes
// call them often, so they are read without a lock.
TPumpHook& PumpHook()
{
    static TPumpHook hook;
    return hook;
}

TTickHook& TickHook()
{
    static TTickHook hook;
    return hook;
}

}  // namespace

void ProcessMessages()
{
    // Events at the edge of memory would draw the window in the room kept
    // for the box that tells the failure.
    if (AtMemoryEdge()) return;
    // A copy, so that a pump which swaps the hook while it runs stays alive.
    if (const TPumpHook hook = PumpHook()) hook();
}

uint32_t GetTickCount()
{
    const TTickHook& hook = TickHook();
    return hook ? hook() : DefaultTickCount();
}

TPumpHook SetProcessMessagesHook(TPumpHook hook)
{
    return std::exchange(PumpHook(), std::move(hook));
}

TTickHook SetTickCountHook(TTickHook hook)
{
    return std::exchange(TickHook(), std::move(hook));
}

}  // namespace rtl
