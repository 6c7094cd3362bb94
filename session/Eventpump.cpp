#include "session/Eventpump.h"

#include <memory>
#include <optional>
#include <utility>

#include "rtl/Hooks.h"

std::function<void()> PumpAtMostEvery(uint32_t interval, std::function<void()> pump)
{
    // Shared, so that the copies a hook set makes keep one time of the last run.
    auto last = std::make_shared<std::optional<uint32_t>>();
    return [interval, pump = std::move(pump), last] {
        const uint32_t now = rtl::GetTickCount();
        // Unsigned difference: a wrap of the tick counter causes no stall.
        if (last->has_value() && static_cast<uint32_t>(now - **last) < interval) return;
        *last = now;
        pump();
    };
}
