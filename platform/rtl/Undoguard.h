#pragma once
// A change that fails part way leaves things as they were, written one way:
// reserve the room first and commit in steps that cannot fail, or, where a
// step is done before the next one can fail, a guard that undoes it unless
// the change was committed.

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace rtl {

// Undoes a step when the scope ends before Commit: ended by a raise as much
// as by an early return. The undo runs from a destructor, which must not
// raise: a failure in it is swallowed, so an undo is written to need
// nothing that can fail (no new memory).
template <class TUndo>
class TUndoGuard {
public:
    explicit TUndoGuard(TUndo undo) : Undo(std::move(undo)) {}
    ~TUndoGuard()
    {
        if (Committed) return;
        try {
            Undo();
        } catch (...) {
        }
    }
    TUndoGuard(const TUndoGuard&) = delete;
    TUndoGuard& operator=(const TUndoGuard&) = delete;

    // The change is whole: the step stays.
    void Commit() noexcept { Committed = true; }

private:
    TUndo Undo;
    bool Committed = false;
};

template <class TUndo>
TUndoGuard(TUndo) -> TUndoGuard<TUndo>;

// Room for `extra` more entries, so that the next `extra` appends cannot
// fail; grows by doubling, as appending would, so a loop of reserves stays
// linear.
template <class T, class TAllocator>
void ReserveRoom(std::vector<T, TAllocator>& list, std::size_t extra = 1)
{
    const std::size_t needed = list.size() + extra;
    if (needed <= list.capacity()) return;
    list.reserve(std::max(needed, 2 * list.capacity()));
}

// Every list takes `size` entries, or none changes: all get their room
// before any of them grows, and growing into reserved room of plain values
// cannot fail.
template <class... TLists>
void ResizeTogether(std::size_t size, TLists&... lists)
{
    (lists.reserve(size), ...);
    (lists.resize(size), ...);
}

}  // namespace rtl
