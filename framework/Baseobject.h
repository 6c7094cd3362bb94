#pragma once
// The base of every object that is analysed, stored or shown: a name, two
// owned property lists, a "modified" state that spreads along explicit links
// between objects, a place in the info tree, and storage in a storage node.

#include <memory>
#include <string>
#include <vector>

#include "framework/Dbinfonode.h"
#include "framework/Infodescriptor.h"
#include "framework/Property.h"

class TBaseObject {
public:
    TBaseObject() = default;
    // Deletes the properties, unlinks this object from every object it links
    // to or that links to it, and leaves attached info nodes alive but empty
    // and without owner.
    virtual ~TBaseObject();
    TBaseObject(const TBaseObject&) = delete;
    TBaseObject& operator=(const TBaseObject&) = delete;

    std::string Name;
    // Editable properties in display order, owned.
    std::vector<std::unique_ptr<TProperty>> Properties;
    // Properties bound to fit parameters, owned.
    std::vector<std::unique_ptr<TProperty>> ParameterProperties;
    // True from construction until the first Update; Invalidate sets it again.
    bool Modified = true;

    // Attaches the node: it becomes this object's node, listed once.
    // Overrides call this first, then set the caption and add sub-nodes.
    virtual void BuildInfoDescriptor(TInfoDescriptorNode* node);
    // The display name.
    virtual std::string GetName() const = 0;
    // True when the object can be analysed; otherwise false with the reason.
    virtual bool ReadyForAnalysis(std::string& reason);
    // When not modified yet: becomes modified, then invalidates every linked
    // object in link order. Setting the flag first ends cycles of links.
    virtual void Invalidate();
    // When modified: stops being modified, then updates every linked object.
    virtual void Update();
    // Adds the line "Modified=True" or "Modified=False".
    virtual void SaveToDataBase(TDBInfoNode* node);
    // Modified becomes true exactly when the stored value is "True" (same case).
    virtual void LoadFromDataBase(TDBInfoNode* node);

    // Links are not owned. The same object may be linked more than once;
    // each Remove drops one entry. Both sides know of every link (an add
    // that fails adds neither side), so an object that dies leaves no
    // pointer to it behind.
    void AddInvalidateLink(TBaseObject* object);
    void RemoveInvalidateLink(TBaseObject* object);
    void AddUpdateLink(TBaseObject* object);
    void RemoveUpdateLink(TBaseObject* object);
    // Objects invalidated whenever this one becomes modified.
    const std::vector<TBaseObject*>& InvalidateLinks() const { return FInvalidateLinks; }
    // Objects updated whenever this one stops being modified.
    const std::vector<TBaseObject*>& UpdateLinks() const { return FUpdateLinks; }

    int InfoDescriptorCount() const { return static_cast<int>(InfoNodes.size()); }
    // The i-th attached info node; null when i is not below the count.
    TInfoDescriptorNode* InfoDescriptor(int i) const;
    // Called by a dying node: when attached, detaches it, deletes its
    // sub-nodes and clears its owner.
    void InfoDescriptorDestroying(TInfoDescriptorNode* node);

    // The first property of exactly that name (letter case counts); null when none.
    TProperty* PropertyWithName(const std::string& name) const;
    TProperty* ParameterPropertyWithName(const std::string& name) const;

private:
    std::vector<TBaseObject*> FInvalidateLinks;
    std::vector<TBaseObject*> FUpdateLinks;
    // The objects whose link lists hold this one, one entry per link.
    std::vector<TBaseObject*> InvalidatedBy;
    std::vector<TBaseObject*> UpdatedBy;
    std::vector<TInfoDescriptorNode*> InfoNodes;
};
