#pragma once
// A model for tests that need one without a plug-in library.

#include <string>

#include "experiment/fitcore/Thmodel.h"

class TTestModel : public TTheoreticalModel {
public:
    std::string GetType() const override { return "Test"; }
    bool IsFluorescenceModel() const override { return true; }
    bool IsAnisotropyModel() const override { return false; }
    bool IsAutocorrelationModel() const override { return false; }
    bool IsIATDModel() const override { return false; }
    bool IsFCSModel() const override { return false; }
    int GetModelCode() const override { return 0; }
};
