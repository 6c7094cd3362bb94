#pragma once
// The owned, ordered children of a tree node, shared by the storage tree
// and the info tree. A child learns its parent, its level (the parent's + 1)
// and its index (the number of children when it was added; deleting a
// sibling does not renumber it).

#include <cstddef>
#include <memory>
#include <vector>

#include "rtl/Exceptions.h"

template <typename TNode>
class TSubNodes {
public:
    TNode* Add(TNode* parent)
    {
        auto node = std::make_unique<TNode>();
        node->Parent = parent;
        node->Level = parent->Level + 1;
        node->Index = Count();
        Nodes.push_back(std::move(node));
        return Nodes.back().get();
    }

    int Count() const { return static_cast<int>(Nodes.size()); }
    bool InRange(int i) const { return i >= 0 && i < Count(); }

    // The i-th child; rtl::EListError outside the list.
    TNode* At(int i) const
    {
        if (!InRange(i)) throw rtl::EListError(i);
        return Nodes[static_cast<std::size_t>(i)].get();
    }

    // -1 when the node is not a child.
    int IndexOf(const TNode* node) const
    {
        for (std::size_t i = 0; i < Nodes.size(); ++i)
            if (Nodes[i].get() == node) return static_cast<int>(i);
        return -1;
    }

    // Takes the i-th child out of the list, then destroys it, so that its
    // destructor never runs while it is still listed. rtl::EListError
    // outside the list.
    void Delete(int i)
    {
        if (!InRange(i)) throw rtl::EListError(i);
        std::unique_ptr<TNode> node = std::move(Nodes[static_cast<std::size_t>(i)]);
        Nodes.erase(Nodes.begin() + i);
    }

    // One at a time from the front: a dying child (or its owner) may look
    // at this list while it is being emptied.
    void Clear()
    {
        while (!Nodes.empty()) Delete(0);
    }

    auto begin() const { return Nodes.begin(); }
    auto end() const { return Nodes.end(); }

private:
    std::vector<std::unique_ptr<TNode>> Nodes;
};
