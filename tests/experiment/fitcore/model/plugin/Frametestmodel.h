#pragma once
// A small model for the model-base tests: a decay A * exp(-t / tau) + B and
// an anisotropy r0 * exp(-t / theta). It reaches the paths of the base that
// no shipped model reaches (polarised curves, reference convolution,
// multi-excitation, the normalisation choice). The same class is linked into
// the tests directly and built as the test plug-in Frametest.so.

#include <cmath>
#include <string>

#include "experiment/Fluordataset.h"
#include "experiment/fitcore/Modelcurves.h"
#include "experiment/fitcore/Thmodel.h"
#include "rtl/Exceptions.h"

class TFrameTestModel : public TTheoreticalModel {
public:
    // CalculateModelCurve raises while tau is above this.
    double FailAbove = 1e300;

    std::string GetType() const override { return "Frametest"; }
    bool IsFluorescenceModel() const override { return true; }
    bool IsAnisotropyModel() const override { return true; }
    bool IsAutocorrelationModel() const override { return false; }
    bool IsIATDModel() const override { return false; }
    bool IsFCSModel() const override { return false; }
    int GetModelCode() const override { return 101; }

    void CreateParameters() override
    {
        TTheoreticalModel::CreateParameters();
        if (!FluorescenceAnalysis) return;
        if (ParameterWithName("A") == nullptr) AddParameter(Make("A", 1000, 0, 1e9), -1);
        if (ParameterWithName("tau") == nullptr) AddParameter(Make("tau", 2, 0.01, 100), -1);
        if (ParameterWithName("B") == nullptr) AddParameter(Make("B", 0, 0, 1e6), -1);
    }

    void CreateAnisotropyParameters() override
    {
        if (AnisotropyParameters != nullptr && AnisotropyParameters->empty()) {
            AddAnisotropyParameter(Make("r0", 0.3, -0.2, 0.4), -1);
            AddAnisotropyParameter(Make("theta", 1, 0.01, 100), -1);
        }
        TTheoreticalModel::CreateAnisotropyParameters();
    }

    void CalculateModelCurve(TFluorDataSet* ds, double shift) override
    {
        const double a = ParameterWithName("A")->Value;
        const double tau = ParameterWithName("tau")->Value;
        const double b = ParameterWithName("B")->Value;
        if (tau > FailAbove) throw rtl::Exception("The test model refuses this decay time");
        const int n = AnalysedPoints(ds);
        const double w = ds->GetTimeStep();
        double* total = ds->ThTotal;
        for (int i = 0; i < n; ++i) total[i] += a * std::exp(-(i + shift) * w / tau) + b;
    }

    void CalculateAnisotropyCurve(TFluorDataSet* ds, double shift) override
    {
        const double r0 = (*AnisotropyParameters)[0]->Value;
        const double theta = (*AnisotropyParameters)[1]->Value;
        const int n = AnalysedPoints(ds);
        const double w = ds->GetTimeStep();
        for (int i = 0; i < n; ++i) ds->ThAnisotropy[i] += r0 * std::exp(-(i + shift) * w / theta);
    }

    void GetLinearParameters(TTypifiedList<TParameter>* list) override
    {
        list->Add(ParameterWithName("A"));
        list->Add(ParameterWithName("B"));
    }

private:
    static TParameter* Make(const char* name, double value, double left, double right)
    {
        auto* parameter = new TParameter;
        parameter->Name = name;
        parameter->Value = value;
        parameter->LeftMargin = left;
        parameter->RightMargin = right;
        return parameter;
    }
};
