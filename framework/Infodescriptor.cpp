/*
 * Sub-node handling forwards to the owned list. A position is a list of decimal Index values:
 * GetPositionOfNode writes it from the root down, and GetNodeAtPosition reads it back one level
 * per step.
 */
#include "framework/Infodescriptor.h"

#include "framework/Baseobject.h"
#include "rtl/Numbertext.h"

TInfoDescriptorNode::~TInfoDescriptorNode()
{
    // The owner is told first; when this node is attached, the owner's handler already deletes the
    // sub-nodes, and Clear covers a node the owner never listed.
    if (Owner != nullptr) Owner->InfoDescriptorDestroying(this);
    Clear();
}

TInfoDescriptorNode* TInfoDescriptorNode::Add()
{
    return SubNodes.Add(this);
}

TInfoDescriptorNode* TInfoDescriptorNode::SubNode(int i) const
{
    return SubNodes.At(i);
}

int TInfoDescriptorNode::SubNodeIndex(const TInfoDescriptorNode* node) const
{
    return SubNodes.IndexOf(node);
}

void TInfoDescriptorNode::Delete(TInfoDescriptorNode* node)
{
    const int i = SubNodeIndex(node);
    if (i >= 0) Delete(i);
}

void TInfoDescriptorNode::Delete(int i)
{
    SubNodes.Delete(i);
}

void TInfoDescriptorNode::Clear()
{
    SubNodes.Clear();
}

void TInfoDescriptorNode::GetPositionOfNode(rtl::TStringList& position) const
{
    position.Clear();
    for (const TInfoDescriptorNode* node = this; node != nullptr; node = node->Parent)
        position.Insert(0, rtl::IntToStr(node->Index));
}

TInfoDescriptorNode* TInfoDescriptorNode::GetNodeAtPosition(const rtl::TStringList& position)
{
    TInfoDescriptorNode* node = this;
    while (position.Count() > node->Level + 1) node = node->SubNode(rtl::StrToInt(position.Strings(node->Level + 1)));
    return node;
}

void TInfoDescriptorNode::CreateListOfNodesAtLevel(std::vector<TInfoDescriptorNode*>& nodes, int level)
{
    // A matching node is listed without visiting its subtree.
    if (Level == level) {
        nodes.push_back(this);
        return;
    }
    for (const auto& node : SubNodes) node->CreateListOfNodesAtLevel(nodes, level);
}
