#pragma once
// The stretched-exponential autocorrelation model: one Kohlrausch decay on a
// constant, G(t) = bg + a1 exp(-(a2 t)^a3), at the data set's lag times.

#include <string>

#include "experiment/fitcore/Thmodel.h"

class TSorvaneModel : public TTheoreticalModel {
public:
    std::string GetType() const override { return "Sorvane"; }
    bool IsFluorescenceModel() const override { return false; }
    bool IsAnisotropyModel() const override { return false; }
    bool IsAutocorrelationModel() const override { return true; }
    bool IsIATDModel() const override { return false; }
    bool IsFCSModel() const override { return false; }
    int GetModelCode() const override { return 1; }

    void CreateParameters() override;
    void SetInitialValues() override;
    void CalculateModelCurve(TFluorDataSet* dataSet, double shift) override;
    void CreateProperties() override;
    void SetFluorescenceAnalysis(bool on) override;
    void GetLinearParameters(TTypifiedList<TParameter>* list) override;

private:
    // The four parameters in their order; null while the analysis is off.
    TParameter* Bg = nullptr;
    TParameter* A1 = nullptr;
    TParameter* A2 = nullptr;
    TParameter* A3 = nullptr;
};
