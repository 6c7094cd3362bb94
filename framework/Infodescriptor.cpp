#include "Infodescriptor.h"

#include "Baseobject.h"
#include "rtl/Exceptions.h"
#include "rtl/Numbertext.h"

TInfoDescriptorNode::~TInfoDescriptorNode()
{
    if (Owner != nullptr) Owner->InfoDescriptorDestroying(this);
    Clear();
}

TInfoDescriptorNode* TInfoDescriptorNode::Add()
{
    auto node = std::make_unique<TInfoDescriptorNode>();
    node->Parent = this;
    node->Level = Level + 1;
    node->Index = SubNodeCount();
    subNodes_.push_back(std::move(node));
    return subNodes_.back().get();
}

TInfoDescriptorNode* TInfoDescriptorNode::SubNode(int i) const
{
    if (i < 0 || i >= SubNodeCount()) throw rtl::EListError(i);
    return subNodes_[static_cast<std::size_t>(i)].get();
}

int TInfoDescriptorNode::SubNodeIndex(const TInfoDescriptorNode* node) const
{
    for (std::size_t i = 0; i < subNodes_.size(); ++i)
        if (subNodes_[i].get() == node) return static_cast<int>(i);
    return -1;
}

void TInfoDescriptorNode::Delete(TInfoDescriptorNode* node)
{
    const int i = SubNodeIndex(node);
    if (i >= 0) Delete(i);
}

void TInfoDescriptorNode::Delete(int i)
{
    if (i < 0 || i >= SubNodeCount()) throw rtl::EListError(i);
    std::unique_ptr<TInfoDescriptorNode> node = std::move(subNodes_[static_cast<std::size_t>(i)]);
    subNodes_.erase(subNodes_.begin() + i);
}

void TInfoDescriptorNode::Clear()
{
    // One at a time from the front: a dying node's owner may look at this
    // node's list while it is being emptied.
    while (!subNodes_.empty()) {
        std::unique_ptr<TInfoDescriptorNode> node = std::move(subNodes_.front());
        subNodes_.erase(subNodes_.begin());
    }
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
    while (position.Count() > node->Level + 1)
        node = node->SubNode(rtl::StrToInt(position.Strings(node->Level + 1)));
    return node;
}

void TInfoDescriptorNode::CreateListOfNodesAtLevel(std::vector<TInfoDescriptorNode*>& nodes, int level)
{
    if (Level == level) {
        nodes.push_back(this);
        return;
    }
    for (const auto& node : subNodes_) node->CreateListOfNodesAtLevel(nodes, level);
}
