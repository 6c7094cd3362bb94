#pragma once
// Small typed lists used all over the core, and zero-filled double buffers.
//
// TTypifiedList<T> holds pointers. It deletes its elements only in Clear():
// its destructor leaves them alone, so a list can also hold objects owned
// elsewhere (empty it with Extract or just destroy it). TValuesList<T> and
// TPairList<K, V> own copies of their values.
//
// Every Add takes an insertion index: an index inside 0..Count()-1 inserts
// before that entry, any other index (by convention -1) appends. Reading or
// extracting outside 0..Count()-1 raises rtl::EListError and changes nothing.

#include <cstddef>
#include <utility>
#include <vector>

#include "rtl/Exceptions.h"

namespace syslib_detail {

template <typename Container, typename Value>
void InsertByIndexRule(Container& items, Value&& value, int index)
{
    if (index >= 0 && static_cast<std::size_t>(index) < items.size())
        items.insert(items.begin() + index, std::forward<Value>(value));
    else
        items.push_back(std::forward<Value>(value));
}

template <typename Container>
void CheckListIndex(const Container& items, int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= items.size()) throw rtl::EListError(index);
}

}  // namespace syslib_detail

template <typename T>
class TTypifiedList {
public:
    TTypifiedList() = default;
    // Elements are not deleted here; owners call Clear() first.
    ~TTypifiedList() = default;
    TTypifiedList(const TTypifiedList&) = delete;
    TTypifiedList& operator=(const TTypifiedList&) = delete;

    void Add(T* item, int index = -1) { syslib_detail::InsertByIndexRule(Items, item, index); }
    int Count() const { return static_cast<int>(Items.size()); }
    T* Item(int index) const
    {
        syslib_detail::CheckListIndex(Items, index);
        return Items[static_cast<std::size_t>(index)];
    }
    int IndexOf(const T* item) const
    {
        for (std::size_t i = 0; i < Items.size(); ++i)
            if (Items[i] == item) return static_cast<int>(i);
        return -1;
    }
    // Removes the entry and hands it back without deleting it.
    T* Extract(int index)
    {
        syslib_detail::CheckListIndex(Items, index);
        T* item = Items[static_cast<std::size_t>(index)];
        Items.erase(Items.begin() + index);
        return item;
    }
    // Removes the first entry holding `item` without deleting it; the index
    // it had, or -1 when it was not in the list.
    int Remove(const T* item)
    {
        const int index = IndexOf(item);
        if (index >= 0) Items.erase(Items.begin() + index);
        return index;
    }
    // Deletes every non-null element in index order, then empties the list.
    void Clear()
    {
        // Detach first so that an element's destructor never sees a
        // half-deleted list.
        std::vector<T*> items;
        items.swap(Items);
        for (T* item : items) delete item;
    }

    // Range access for loops that only read the pointers.
    auto begin() const { return Items.begin(); }
    auto end() const { return Items.end(); }

private:
    std::vector<T*> Items;
};

template <typename T>
class TValuesList {
public:
    TValuesList() = default;
    TValuesList(const TValuesList&) = default;
    TValuesList& operator=(const TValuesList&) = default;

    void Add(const T& value, int index = -1) { syslib_detail::InsertByIndexRule(Values, value, index); }
    T Value(int index) const
    {
        syslib_detail::CheckListIndex(Values, index);
        return Values[static_cast<std::size_t>(index)];
    }
    int Count() const { return static_cast<int>(Values.size()); }
    void Clear() { Values.clear(); }
    // Appends copies of other's values in its order; nothing for null.
    void Append(const TValuesList* other)
    {
        if (other == nullptr) return;
        // Copy first: other may be this list.
        std::vector<T> copy = other->Values;
        Values.insert(Values.end(), copy.begin(), copy.end());
    }

    auto begin() const { return Values.begin(); }
    auto end() const { return Values.end(); }

private:
    std::vector<T> Values;
};

// Pairs (key, value) without duplicates: a pair equal in both fields to a
// stored one is not added again. Pairs keep the order they were added in.
template <typename K, typename V>
class TPairList {
public:
    struct TPair {
        K first;
        V second;
    };

    TPairList() = default;
    virtual ~TPairList() = default;
    TPairList(const TPairList&) = default;
    TPairList& operator=(const TPairList&) = default;

    void Add(const K& key, const V& value, int index = -1)
    {
        if (Find(key, value) >= 0) return;
        syslib_detail::InsertByIndexRule(Pairs, TPair{key, value}, index);
    }
    // Index of the first pair equal in both fields (exact comparison), -1 if none.
    int Find(const K& key, const V& value) const
    {
        for (std::size_t i = 0; i < Pairs.size(); ++i)
            if (Pairs[i].first == key && Pairs[i].second == value) return static_cast<int>(i);
        return -1;
    }
    K Key(int index) const
    {
        syslib_detail::CheckListIndex(Pairs, index);
        return Pairs[static_cast<std::size_t>(index)].first;
    }
    V Value(int index) const
    {
        syslib_detail::CheckListIndex(Pairs, index);
        return Pairs[static_cast<std::size_t>(index)].second;
    }
    int Count() const { return static_cast<int>(Pairs.size()); }
    void Clear() { Pairs.clear(); }

    auto begin() const { return Pairs.begin(); }
    auto end() const { return Pairs.end(); }

private:
    std::vector<TPair> Pairs;
};

// Allocates `count` doubles set to 0.0 and stores them in `array` (null
// first). Never throws: a failed allocation (or a negative count) leaves the
// pointer null and returns false. Free with FreeDoubleArray.
bool AllocateDoubleArray(double*& array, int count);
// Frees a non-null array (std::free) and sets it to null; nothing for null.
void FreeDoubleArray(double*& array);
