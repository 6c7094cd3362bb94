#pragma once
// The base class of fit criteria. The criterion plug-in derives from it; the
// program reaches a criterion through these virtual operations and fields.

#include <string>

#include "Baseobject.h"

class TBaseCriterion : public TBaseObject {
public:
    // The criterion's type name: the criterion loader keys plug-ins by it.
    virtual std::string GetType() const = 0;
    std::string GetName() const override { return "Target criterion: " + GetType(); }
    void BuildInfoDescriptor(TInfoDescriptorNode* node) override
    {
        TBaseObject::BuildInfoDescriptor(node);
        node->Caption = "Criterion";
    }
};
