#pragma once
// Run this on every way out. A step that ends a scope (a flag put back,
// scratch freed, a change undone) runs when the scope ends, by a raise as
// much as by a return, unless the change was committed: Commit keeps it.
// A change that fails part way is then written one way: do a step, guard
// its undo, commit once the whole change stands.

#include <utility>

namespace rtl {

// The step runs from a destructor, which must not raise: a failure in it is
// swallowed, so a step is written to need nothing that can fail (no new
// memory).
template <class TStep>
class TScopeGuard {
public:
    explicit TScopeGuard(TStep step) : Step(std::move(step)) {}
    ~TScopeGuard()
    {
        if (Kept) return;
        try {
            Step();
        } catch (...) {
        }
    }
    TScopeGuard(const TScopeGuard&) = delete;
    TScopeGuard& operator=(const TScopeGuard&) = delete;

    // The change is whole: the step does not run.
    void Commit() noexcept { Kept = true; }

private:
    TStep Step;
    bool Kept = false;
};

template <class TStep>
TScopeGuard(TStep) -> TScopeGuard<TStep>;

}  // namespace rtl
