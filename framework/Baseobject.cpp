#include "framework/Baseobject.h"

#include <algorithm>

namespace {

void RemoveFirst(std::vector<TBaseObject*>& list, const TBaseObject* object)
{
    const auto it = std::find(list.begin(), list.end(), object);
    if (it != list.end()) list.erase(it);
}

void RemoveAll(std::vector<TBaseObject*>& list, const TBaseObject* object)
{
    std::erase(list, object);
}

TProperty* FindProperty(const std::vector<std::unique_ptr<TProperty>>& properties, const std::string& name)
{
    for (const auto& property : properties)
        if (property->Name() == name) return property.get();
    return nullptr;
}

}  // namespace

TBaseObject::~TBaseObject()
{
    Properties.clear();
    ParameterProperties.clear();

    for (TBaseObject* object : invalidateLinks_)
        if (object != this) RemoveAll(object->invalidatedBy_, this);
    for (TBaseObject* object : invalidatedBy_)
        if (object != this) RemoveAll(object->invalidateLinks_, this);
    for (TBaseObject* object : updateLinks_)
        if (object != this) RemoveAll(object->updatedBy_, this);
    for (TBaseObject* object : updatedBy_)
        if (object != this) RemoveAll(object->updateLinks_, this);

    // Clearing a node destroys its sub-nodes, which may be attached to this
    // object too and then call back into InfoDescriptorDestroying: take each
    // node off the list before touching it.
    while (!infoNodes_.empty()) {
        TInfoDescriptorNode* node = infoNodes_.front();
        infoNodes_.erase(infoNodes_.begin());
        node->Owner = nullptr;
        node->Clear();
    }
}

void TBaseObject::BuildInfoDescriptor(TInfoDescriptorNode* node)
{
    // A node has one owner: the previous one must forget it, or it would
    // keep a pointer to the node after the node dies.
    if (node->Owner != nullptr && node->Owner != this) {
        auto& previous = node->Owner->infoNodes_;
        previous.erase(std::remove(previous.begin(), previous.end(), node), previous.end());
    }
    node->Owner = this;
    if (std::find(infoNodes_.begin(), infoNodes_.end(), node) == infoNodes_.end())
        infoNodes_.push_back(node);
}

bool TBaseObject::ReadyForAnalysis(std::string&)
{
    return true;
}

void TBaseObject::Invalidate()
{
    if (Modified) return;
    Modified = true;
    // By index: an override may change the links while they are followed.
    for (std::size_t i = 0; i < invalidateLinks_.size(); ++i) invalidateLinks_[i]->Invalidate();
}

void TBaseObject::Update()
{
    if (!Modified) return;
    Modified = false;
    for (std::size_t i = 0; i < updateLinks_.size(); ++i) updateLinks_[i]->Update();
}

void TBaseObject::SaveToDataBase(TDBInfoNode* node)
{
    node->Fields.Add(std::string("Modified=") + (Modified ? "True" : "False"));
}

void TBaseObject::LoadFromDataBase(TDBInfoNode* node)
{
    Modified = node->Fields.Values("Modified") == "True";
}

void TBaseObject::AddInvalidateLink(TBaseObject* object)
{
    if (object == nullptr) return;
    invalidateLinks_.push_back(object);
    object->invalidatedBy_.push_back(this);
}

void TBaseObject::RemoveInvalidateLink(TBaseObject* object)
{
    const auto it = std::find(invalidateLinks_.begin(), invalidateLinks_.end(), object);
    if (it == invalidateLinks_.end()) return;
    invalidateLinks_.erase(it);
    RemoveFirst(object->invalidatedBy_, this);
}

void TBaseObject::AddUpdateLink(TBaseObject* object)
{
    if (object == nullptr) return;
    updateLinks_.push_back(object);
    object->updatedBy_.push_back(this);
}

void TBaseObject::RemoveUpdateLink(TBaseObject* object)
{
    const auto it = std::find(updateLinks_.begin(), updateLinks_.end(), object);
    if (it == updateLinks_.end()) return;
    updateLinks_.erase(it);
    RemoveFirst(object->updatedBy_, this);
}

TInfoDescriptorNode* TBaseObject::InfoDescriptor(int i) const
{
    if (i < 0 || i >= InfoDescriptorCount()) return nullptr;
    return infoNodes_[static_cast<std::size_t>(i)];
}

void TBaseObject::InfoDescriptorDestroying(TInfoDescriptorNode* node)
{
    const auto it = std::find(infoNodes_.begin(), infoNodes_.end(), node);
    if (it == infoNodes_.end()) return;
    infoNodes_.erase(it);
    node->Owner = nullptr;
    node->Clear();
}

TProperty* TBaseObject::PropertyWithName(const std::string& name) const
{
    return FindProperty(Properties, name);
}

TProperty* TBaseObject::ParameterPropertyWithName(const std::string& name) const
{
    return FindProperty(ParameterProperties, name);
}
