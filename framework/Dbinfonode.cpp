#include "Dbinfonode.h"

#include "rtl/Exceptions.h"

TDBInfoNode::~TDBInfoNode()
{
    Clear();
}

TDBInfoNode* TDBInfoNode::Add()
{
    auto node = std::make_unique<TDBInfoNode>();
    node->Parent = this;
    node->Level = Level + 1;
    node->Index = SubNodeCount();
    subNodes_.push_back(std::move(node));
    return subNodes_.back().get();
}

TDBInfoNode* TDBInfoNode::SubNode(int i) const
{
    if (i < 0) throw rtl::EListError(i);
    if (i >= SubNodeCount()) return nullptr;
    return subNodes_[static_cast<std::size_t>(i)].get();
}

int TDBInfoNode::SubNodeIndex(const TDBInfoNode* node) const
{
    for (std::size_t i = 0; i < subNodes_.size(); ++i)
        if (subNodes_[i].get() == node) return static_cast<int>(i);
    return -1;
}

void TDBInfoNode::Delete(TDBInfoNode* node)
{
    const int i = SubNodeIndex(node);
    if (i >= 0) Delete(i);
}

void TDBInfoNode::Delete(int i)
{
    if (i < 0 || i >= SubNodeCount()) throw rtl::EListError(i);
    // Take the node out before destroying it, so its destructor never runs
    // while it is still listed here.
    std::unique_ptr<TDBInfoNode> node = std::move(subNodes_[static_cast<std::size_t>(i)]);
    subNodes_.erase(subNodes_.begin() + i);
}

void TDBInfoNode::Clear()
{
    Fields.Clear();
    std::vector<std::unique_ptr<TDBInfoNode>> nodes;
    nodes.swap(subNodes_);
}

void TDBInfoNode::ClearFields()
{
    Fields.Clear();
    for (const auto& node : subNodes_) node->ClearFields();
}
