#pragma once
// The guard of a long pass. A pass marks itself running (so that the event
// pump it calls cannot start it a second time, and the window can lock what
// would change under it) and undoes its marks when it ends. Ended by a
// raise as much as by a return: set and reset by hand, a flag stays set
// after an exception and the window stays locked for good.

#include <utility>

#include "rtl/Scopeguard.h"

namespace rtl {

// The end work of a guard that has none.
struct TNoPassEnd {
    void operator()() const noexcept {}
};

// The end work is a type of its own, not a std::function: a guard of the
// flag alone costs a pass a few stores (the flow calculator's small passes
// are run by the thousand). The end work is a scope guard never
// committed: it runs on every way out, and a raise in it is swallowed
// rather than ending the program from a destructor.
template <class TEnd = TNoPassEnd>
class TPassGuard {
public:
    // Sets `running` for the life of the guard; at its end puts back the
    // value it had, then runs `onEnd` (buttons up, handlers back, the window
    // told), which should not raise.
    explicit TPassGuard(bool& running, TEnd onEnd = {}) : Running(&running), Was(running), OnEnd(std::move(onEnd))
    {
        running = true;
    }
    // The flag goes back first; the end work runs after, as OnEnd's own
    // destructor.
    ~TPassGuard() { *Running = Was; }
    TPassGuard(const TPassGuard&) = delete;
    TPassGuard& operator=(const TPassGuard&) = delete;

private:
    bool* Running;
    bool Was = false;
    TScopeGuard<TEnd> OnEnd;
};

TPassGuard(bool&)->TPassGuard<TNoPassEnd>;
template <class TEnd>
TPassGuard(bool&, TEnd) -> TPassGuard<TEnd>;

}  // namespace rtl
