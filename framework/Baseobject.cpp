#include "framework/Baseobject.h"

#include <algorithm>

#include "rtl/Room.h"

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

    for (TBaseObject* object : FInvalidateLinks)
        if (object != this) RemoveAll(object->InvalidatedBy, this);
    for (TBaseObject* object : InvalidatedBy)
        if (object != this) RemoveAll(object->FInvalidateLinks, this);
    for (TBaseObject* object : FUpdateLinks)
        if (object != this) RemoveAll(object->UpdatedBy, this);
    for (TBaseObject* object : UpdatedBy)
        if (object != this) RemoveAll(object->FUpdateLinks, this);

    // Clearing a node destroys its sub-nodes, which may be attached to this
    // object too and then call back into InfoDescriptorDestroying: take each
    // node off the list before touching it.
    while (!InfoNodes.empty()) {
        TInfoDescriptorNode* node = InfoNodes.front();
        InfoNodes.erase(InfoNodes.begin());
        node->Owner = nullptr;
        node->Clear();
    }
}

void TBaseObject::BuildInfoDescriptor(TInfoDescriptorNode* node)
{
    // A node has one owner: the previous one must forget it, or it would
    // keep a pointer to the node after the node dies.
    if (node->Owner != nullptr && node->Owner != this) {
        auto& previous = node->Owner->InfoNodes;
        previous.erase(std::remove(previous.begin(), previous.end(), node), previous.end());
    }
    node->Owner = this;
    if (std::find(InfoNodes.begin(), InfoNodes.end(), node) == InfoNodes.end()) InfoNodes.push_back(node);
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
    for (std::size_t i = 0; i < FInvalidateLinks.size(); ++i) FInvalidateLinks[i]->Invalidate();
}

void TBaseObject::Update()
{
    if (!Modified) return;
    Modified = false;
    for (std::size_t i = 0; i < FUpdateLinks.size(); ++i) FUpdateLinks[i]->Update();
}

void TBaseObject::SaveToDataBase(TDBInfoNode* node)
{
    node->Fields.Add(std::string("Modified=") + (Modified ? "True" : "False"));
}

void TBaseObject::LoadFromDataBase(TDBInfoNode* node)
{
    Modified = node->Fields.Values("Modified") == "True";
}

namespace {

// Both sides of a link or neither: a side left alone when the other could
// not grow would point at its partner after the partner is gone. Both get
// their room first; the appends then cannot fail.
void Link(std::vector<TBaseObject*>& links, TBaseObject* object, std::vector<TBaseObject*>& back, TBaseObject* self)
{
    rtl::ReserveRoom(links);
    rtl::ReserveRoom(back);
    links.push_back(object);
    back.push_back(self);
}

}  // namespace

void TBaseObject::AddInvalidateLink(TBaseObject* object)
{
    if (object == nullptr) return;
    Link(FInvalidateLinks, object, object->InvalidatedBy, this);
}

void TBaseObject::RemoveInvalidateLink(TBaseObject* object)
{
    const auto it = std::find(FInvalidateLinks.begin(), FInvalidateLinks.end(), object);
    if (it == FInvalidateLinks.end()) return;
    FInvalidateLinks.erase(it);
    RemoveFirst(object->InvalidatedBy, this);
}

void TBaseObject::AddUpdateLink(TBaseObject* object)
{
    if (object == nullptr) return;
    Link(FUpdateLinks, object, object->UpdatedBy, this);
}

void TBaseObject::RemoveUpdateLink(TBaseObject* object)
{
    const auto it = std::find(FUpdateLinks.begin(), FUpdateLinks.end(), object);
    if (it == FUpdateLinks.end()) return;
    FUpdateLinks.erase(it);
    RemoveFirst(object->UpdatedBy, this);
}

TInfoDescriptorNode* TBaseObject::InfoDescriptor(int i) const
{
    if (i < 0 || i >= InfoDescriptorCount()) return nullptr;
    return InfoNodes[static_cast<std::size_t>(i)];
}

void TBaseObject::InfoDescriptorDestroying(TInfoDescriptorNode* node)
{
    const auto it = std::find(InfoNodes.begin(), InfoNodes.end(), node);
    if (it == InfoNodes.end()) return;
    InfoNodes.erase(it);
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
