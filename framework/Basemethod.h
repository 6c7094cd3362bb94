#pragma once
// The base class of optimisation methods. The method plug-in derives from
// it; only the criterion plug-in creates and drives methods, through its own
// method loader.

#include <string>

#include "rtl/Stringlist.h"

class TBaseMethod {
public:
    TBaseMethod() = default;
    virtual ~TBaseMethod() = default;
    TBaseMethod(const TBaseMethod&) = delete;
    TBaseMethod& operator=(const TBaseMethod&) = delete;

    // The method's type name: the method loader keys plug-ins by it.
    virtual std::string GetType() const = 0;
    // Appends the ids of the criterion plug-ins the method serves.
    virtual void GetServedCriterions(rtl::TStringList* list) = 0;
};
