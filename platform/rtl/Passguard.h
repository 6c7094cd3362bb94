#pragma once
// The guard of a long pass. A pass marks itself running (so that the event
// pump it calls cannot start it a second time, and the window can lock what
// would change under it) and undoes its marks when it ends. Ended by a
// raise as much as by a return: set and reset by hand, a flag stays set
// after an exception and the window stays locked for good.

#include <functional>
#include <utility>

namespace rtl {

class TPassGuard {
public:
    // Sets `running` for the life of the guard; at its end puts back the
    // value it had, then runs `onEnd` (buttons up, handlers back, the window
    // told), which must not raise.
    explicit TPassGuard(bool& running, std::function<void()> onEnd = {})
        : Running(&running), Was(running), OnEnd(std::move(onEnd))
    {
        running = true;
    }
    // Only the end work, for a pass whose running state lives elsewhere.
    explicit TPassGuard(std::function<void()> onEnd) : OnEnd(std::move(onEnd)) {}
    ~TPassGuard()
    {
        if (Running != nullptr) *Running = Was;
        if (OnEnd) OnEnd();
    }
    TPassGuard(const TPassGuard&) = delete;
    TPassGuard& operator=(const TPassGuard&) = delete;

private:
    bool* Running = nullptr;
    bool Was = false;
    std::function<void()> OnEnd;
};

}  // namespace rtl
