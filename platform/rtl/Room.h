#pragma once
// Room made before a change, so that the steps that commit it cannot fail:
// appends into reserved room, lists that grow together or not at all.

#include <algorithm>
#include <cstddef>
#include <vector>

namespace rtl {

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
