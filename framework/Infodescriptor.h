#pragma once
// The tree of captions that analysis objects describe themselves into. Each
// node may point back to the object that filled it; the link is cleared from
// whichever side dies first.

#include <string>
#include <vector>

#include "framework/Subnodes.h"
#include "rtl/Stringlist.h"

class TBaseObject;

class TInfoDescriptorNode {
public:
    TInfoDescriptorNode() = default;
    // Detaches from the owner first, so the owner never keeps a dead node.
    ~TInfoDescriptorNode();
    TInfoDescriptorNode(const TInfoDescriptorNode&) = delete;
    TInfoDescriptorNode& operator=(const TInfoDescriptorNode&) = delete;

    std::string Caption;
    // The object that described itself into this node; set by
    // TBaseObject::BuildInfoDescriptor, null when none.
    TBaseObject* Owner = nullptr;
    TInfoDescriptorNode* Parent = nullptr;
    int Level = 0;
    // Number of sub-nodes the parent had when this node was added.
    int Index = 0;

    TInfoDescriptorNode* Add();
    int SubNodeCount() const { return SubNodes.Count(); }
    // The i-th sub-node; rtl::EListError outside the list.
    TInfoDescriptorNode* SubNode(int i) const;
    int SubNodeIndex(const TInfoDescriptorNode* node) const;
    // Destroys the node when it is a sub-node of this one; nothing otherwise.
    void Delete(TInfoDescriptorNode* node);
    // Destroys the i-th sub-node; rtl::EListError outside the list.
    void Delete(int i);
    // Destroys every sub-node, first to last; the caption stays.
    void Clear();

    // The position of this node: entry 0 is the root's index (0), entry k the
    // index of the node at level k within its parent.
    void GetPositionOfNode(rtl::TStringList& position) const;
    // Follows a position from this node down (entry Level + 1 first) and
    // returns the node where it ends. An entry that is no integer raises
    // rtl::EConvertError, one outside the sub-nodes rtl::EListError.
    TInfoDescriptorNode* GetNodeAtPosition(const rtl::TStringList& position);
    // Appends, depth first in sub-node order, every node of the given level
    // in this subtree.
    void CreateListOfNodesAtLevel(std::vector<TInfoDescriptorNode*>& nodes, int level);

private:
    TSubNodes<TInfoDescriptorNode> SubNodes;
};
