#pragma once
// The storage tree through which every analysis object saves and restores
// itself: each node holds Key=Value lines and an ordered list of sub-nodes.
// Readers take sub-nodes by number, so the order in which a writer adds them
// is part of the stored format.

#include <string>

#include "framework/Subnodes.h"
#include "rtl/Stringlist.h"

class TDBInfoNode {
public:
    TDBInfoNode() = default;
    ~TDBInfoNode();
    TDBInfoNode(const TDBInfoNode&) = delete;
    TDBInfoNode& operator=(const TDBInfoNode&) = delete;

    // The node's Key=Value lines in the order they were added. Savers append
    // lines here directly; a key is looked up without regard to letter case
    // and the first matching line wins.
    rtl::TStringList Fields;
    // The node this one was added to; null for a root.
    TDBInfoNode* Parent = nullptr;
    // 0 for a root, the parent's level + 1 below it.
    int Level = 0;
    // Number of sub-nodes the parent had when this node was added; deleting
    // a sibling does not renumber it.
    int Index = 0;

    // The value of the first line named key; empty when there is none.
    std::string Value(const std::string& key) const { return Fields.Values(key); }
    // Rewrites the first line named key, or appends "key=value"; an empty
    // value removes the line.
    void SetValue(const std::string& key, const std::string& value) { Fields.SetValues(key, value); }

    // Creates an empty sub-node, appends it and returns it (owned by this node).
    TDBInfoNode* Add();
    int SubNodeCount() const { return SubNodes.Count(); }
    // The i-th sub-node; null when i is past the end, so that a reader asking
    // for something never stored gets nothing. A negative i raises
    // rtl::EListError.
    TDBInfoNode* SubNode(int i) const;
    // Position among the sub-nodes; -1 when the node is not one of them.
    int SubNodeIndex(const TDBInfoNode* node) const;
    // Destroys the node with its subtree when it is a sub-node of this one;
    // a node that is not leaves this tree alone.
    void Delete(TDBInfoNode* node);
    // Destroys the i-th sub-node when there is one: past the end nothing
    // happens (as SubNode gives nothing there); a negative i raises
    // rtl::EListError.
    void Delete(int i);
    // Empties the lines, then destroys every sub-node with its subtree.
    void Clear();
    // Empties the lines of this node and of every node below it; the shape
    // of the tree stays.
    void ClearFields();

private:
    TSubNodes<TDBInfoNode> SubNodes;
};
