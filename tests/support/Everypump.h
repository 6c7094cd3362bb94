#pragma once
// The program's pump lets the windows' events run at most every 100 ms of
// the tick count. A window of a sliding pass takes about a millisecond in a
// release build: a click queued at one window would land some seventy
// windows later there, and a few later in a sanitizer build. While this
// lives, the clock advances 100 ms at every reading, so every pump runs and
// a click lands where it was queued, on any machine.

#include <cstdint>

#include "rtl/Hooks.h"

struct TEveryPumpRuns {
    uint32_t Now = 0;
    rtl::TTickHook Saved = rtl::SetTickCountHook([this] { return Now += 100; });

    TEveryPumpRuns() = default;
    TEveryPumpRuns(const TEveryPumpRuns&) = delete;
    TEveryPumpRuns& operator=(const TEveryPumpRuns&) = delete;
    ~TEveryPumpRuns() { rtl::SetTickCountHook(Saved); }
};
