#pragma once
// A model's parameter list as a ratio constraint sees it: four fitted
// parameters (optimisation indexes 0 to 3) and one that is not fitted.

#include <memory>
#include <string>
#include <vector>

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
