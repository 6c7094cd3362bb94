#include "framework/Dbinfonode.h"

TDBInfoNode::~TDBInfoNode()
{
    Clear();
}

TDBInfoNode* TDBInfoNode::Add()
{
    return subNodes_.Add(this);
}

TDBInfoNode* TDBInfoNode::SubNode(int i) const
{
    // Past the end is nothing stored; a reader treats it as such.
    if (i >= SubNodeCount()) return nullptr;
    return subNodes_.At(i);
}

int TDBInfoNode::SubNodeIndex(const TDBInfoNode* node) const
{
    return subNodes_.IndexOf(node);
}

void TDBInfoNode::Delete(TDBInfoNode* node)
{
    const int i = SubNodeIndex(node);
    if (i >= 0) Delete(i);
}

void TDBInfoNode::Delete(int i)
{
    if (SubNode(i) != nullptr) subNodes_.Delete(i);
}

void TDBInfoNode::Clear()
{
    Fields.Clear();
    subNodes_.Clear();
}

void TDBInfoNode::ClearFields()
{
    Fields.Clear();
    for (const auto& node : subNodes_) node->ClearFields();
}
