/*
 * Forwards each storage-node operation to the owned sub-node list; Delete(int) checks SubNode
 * first, so an index past the end is ignored, while Clear drops the whole subtree and ClearFields
 * only empties lines at every level.
 */
#include "framework/Dbinfonode.h"

TDBInfoNode::~TDBInfoNode()
{
    Clear();
}

TDBInfoNode* TDBInfoNode::Add()
{
    return SubNodes.Add(this);
}

TDBInfoNode* TDBInfoNode::SubNode(int i) const
{
    // Past the end is nothing stored; a reader treats it as such.
    if (i >= SubNodeCount()) return nullptr;
    return SubNodes.At(i);
}

int TDBInfoNode::SubNodeIndex(const TDBInfoNode* node) const
{
    return SubNodes.IndexOf(node);
}

void TDBInfoNode::Delete(TDBInfoNode* node)
{
    const int i = SubNodeIndex(node);
    if (i >= 0) Delete(i);
}

void TDBInfoNode::Delete(int i)
{
    // SubNode gives null past the end but lets the list raise on a negative index.
    if (SubNode(i) != nullptr) SubNodes.Delete(i);
}

void TDBInfoNode::Clear()
{
    Fields.Clear();
    SubNodes.Clear();
}

void TDBInfoNode::ClearFields()
{
    Fields.Clear();
    for (const auto& node : SubNodes) node->ClearFields();
}
