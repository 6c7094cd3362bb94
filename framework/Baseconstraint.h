#pragma once
// The base class of parameter constraints. Constraint objects are created
// and destroyed only through the constraint loader of a model plug-in.

#include <string>

#include "Baseobject.h"

class TBaseConstraint : public TBaseObject {
public:
    // The constraint's type name: the constraint loader keys plug-ins by it
    // and a model stores it under "Type=".
    virtual std::string GetType() const = 0;
    std::string GetName() const override { return GetType(); }
};
