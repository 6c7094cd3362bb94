#pragma once
// The message pump and the millisecond tick count. Long passes call
// ProcessMessages at most every 100 ms and measure time with GetTickCount;
// the program points the pump at Qt, tests drive both by hand.

#include <cstdint>
#include <functional>

namespace rtl {

// Runs the installed pump; does nothing when none is installed, nor while
// the window is at the edge of memory (Memoryreserve.h).
void ProcessMessages();
// Milliseconds of a monotonic clock (wraps like a 32-bit tick count).
uint32_t GetTickCount();

using TPumpHook = std::function<void()>;
using TTickHook = std::function<uint32_t()>;
// Install a hook; an empty function restores the default. Each returns the
// hook it replaces.
TPumpHook SetProcessMessagesHook(TPumpHook hook);
TTickHook SetTickCountHook(TTickHook hook);

}  // namespace rtl
