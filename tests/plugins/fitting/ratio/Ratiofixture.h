#pragma once
// A model's parameter list as a ratio constraint sees it: four fitted
// parameters (optimisation indexes 0 to 3) and one that is not fitted.

#include <memory>
#include <string>
#include <vector>

#include "experiment/fitcore/Pluginloaders.h"
#include "framework/Baseconstraint.h"
#include "framework/Dbinfonode.h"
#include "framework/Parameters.h"

class TRatioParameters {
public:
    TRatioParameters()
    {
        const struct {
            const char* name;
            int index;
            double value;
        } rows[] = {{"F1", 0, 1.0}, {"F2", 1, 0.25}, {"F3", 2, 0.5}, {"a_n2", 3, -0.5}, {"X", -1, 0.75}};
        for (const auto& row : rows) {
            owned_.push_back(std::make_unique<TParameter>());
            TParameter* parameter = owned_.back().get();
            parameter->Name = row.name;
            parameter->OptimizationIndex = row.index;
            parameter->Value = row.value;
            List.push_back(parameter);
        }
    }

    TParameter* operator[](const std::string& name) const
    {
        for (TParameter* parameter : List)
            if (parameter->Name == name) return parameter;
        return nullptr;
    }

    // What the constraint's Parameters points to.
    std::vector<TParameter*> List;

private:
    std::vector<std::unique_ptr<TParameter>> owned_;
};

// The "Ratio" constraint from the library in `folder` through the real
// constraint loader, on the parameters above, its settings stored into the
// first entry of Node. Constraint is null when none could be made.
struct TLoadedRatio {
    explicit TLoadedRatio(const std::string& folder)
    {
        Loader.SetFolder(folder);
        Constraint = Loader.CreateObject("Ratio");
        if (Constraint == nullptr) return;
        Constraint->Parameters = &Parameters.List;
        Node.Add();
        Constraint->SaveToDataBase(&Node);
    }

    TConstraintsLoader Loader;
    TRatioParameters Parameters;
    TDBInfoNode Node;
    TBaseConstraint* Constraint = nullptr;
};
