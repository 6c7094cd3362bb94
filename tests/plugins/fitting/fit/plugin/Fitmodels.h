#pragma once
// Two small models for the fitting tests, built into the test program and as
// the test model plug-ins Stretched.so and Fractions.so:
// - "Stretched": y = bg + a1 exp(-(a2 t)^a3), a stretched exponential on a
//   flat background; a1 and bg enter linearly.
// - "Fractions": y = bg + 1000 (F2 exp(-t) + F3 exp(-t/4)); only bg enters
//   linearly, so bg holds the multinomial normalisation and F2, F3 are fitted.
//   With HoldBelowOne it keeps F2 + F3 < 1 during a fit through a "Ratio"
//   constraint it creates when the fit starts and frees when it ends, as the
//   shipped multi-term models do.
// t is the channel's time from the analysis start.

#include <cmath>
#include <string>

#include "framework/Baseconstraint.h"
#include "framework/Dbinfonode.h"
#include "experiment/Fluordataset.h"
#include "experiment/fitcore/Modelcurves.h"
#include "experiment/fitcore/Thmodel.h"
#include "rtl/Exceptions.h"

class TFitTestModel : public TTheoreticalModel {
public:
    bool IsFluorescenceModel() const override { return true; }
    bool IsAnisotropyModel() const override { return false; }
    bool IsAutocorrelationModel() const override { return false; }
    bool IsIATDModel() const override { return false; }
    bool IsFCSModel() const override { return false; }
    int GetModelCode() const override { return 201; }

protected:
    void Ensure(const char* name, double value, double left, double right)
    {
        if (ParameterWithName(name) != nullptr) return;
        auto* parameter = new TParameter;
        parameter->Name = name;
        parameter->Value = value;
        parameter->LeftMargin = left;
        parameter->RightMargin = right;
        AddParameter(parameter, -1);
    }
    double V(const char* name) const { return ParameterWithName(name)->Value; }
};

class TStretchedModel : public TFitTestModel {
public:
    // CalculateModelCurve raises while a2 is above this.
    double FailAbove = 1e300;

    std::string GetType() const override { return "Stretched"; }
    void CreateParameters() override
    {
        TTheoreticalModel::CreateParameters();
        if (!FluorescenceAnalysis) return;
        Ensure("bg", 1, 0, 1e6);
        Ensure("a1", 1000, 0, 1e9);
        Ensure("a2", 0.5, 0.001, 100);
        Ensure("a3", 1, 0.2, 5);
    }
    void CalculateModelCurve(TFluorDataSet* ds, double shift) override
    {
        const double bg = V("bg");
        const double a1 = V("a1");
        const double a2 = V("a2");
        const double a3 = V("a3");
        if (a2 > FailAbove) throw rtl::Exception("The test model refuses this rate");
        const int n = AnalysedPoints(ds);
        const double w = ds->GetTimeStep();
        double* total = ds->ThTotal;
        for (int i = 0; i < n; ++i) total[i] += bg + a1 * std::exp(-std::pow(a2 * (i + shift) * w, a3));
    }
    void GetLinearParameters(TTypifiedList<TParameter>* list) override
    {
        list->Add(ParameterWithName("a1"));
        list->Add(ParameterWithName("bg"));
    }

    // Exact first derivatives (the model base's 5 % forward differences are
    // too coarse for the optimum to be reached to 1e-4). While a parameter
    // holds the multinomial normalisation, it follows every other one so that
    // the model's sum over the criterion channels stays put:
    // d held / d p = -Σ df/dp / Σ df/dheld.
    void CalculateDerivative(TFluorDataSet* ds, double* out, int index) override
    {
        const TPoint at{V("a1"), V("a2"), V("a3")};
        const int which = Which(Parameter(index));
        const int n = AnalysedPoints(ds);
        const double w = ds->GetTimeStep();
        for (int i = 0; i < n; ++i) out[i] = Direct(which, at, i * w);
        TParameter* held = NormalizationParameter;
        if (held == nullptr || held == Parameter(index)) return;
        const int heldWhich = Which(held);
        double moved = 0, scale = 0;
        for (int i = CriterionOffset(ds, n); i < n; ++i) {
            moved += out[i];
            scale += Direct(heldWhich, at, i * w);
        }
        if (scale == 0) return;
        const double k = -moved / scale;
        for (int i = 0; i < n; ++i) out[i] += k * Direct(heldWhich, at, i * w);
    }

private:
    struct TPoint {
        double a1, a2, a3;
    };
    // 0 bg, 1 a1, 2 a2, 3 a3, -1 anything else (the instrument constant).
    static int Which(const TParameter* p)
    {
        const std::string& name = p->Name;
        return name == "bg" ? 0 : name == "a1" ? 1 : name == "a2" ? 2 : name == "a3" ? 3 : -1;
    }
    // df/dp at time t with the other parameters fixed.
    static double Direct(int which, const TPoint& at, double t)
    {
        if (which == 0) return 1;
        const double x = at.a2 * t;
        if (which == 1) return std::exp(-std::pow(x, at.a3));
        if (x <= 0 || which < 0) return 0;
        const double power = std::pow(x, at.a3);
        const double g = std::exp(-power);
        if (which == 2) return -at.a1 * g * at.a3 * power / at.a2;
        return -at.a1 * g * power * std::log(x);
    }
};

class TFractionsModel : public TFitTestModel {
public:
    bool HoldBelowOne = false;
    TBaseConstraint* Held = nullptr;

    std::string GetType() const override { return "Fractions"; }
    void PrepareOptimization(TFitParameterList* list) override
    {
        TTheoreticalModel::PrepareOptimization(list);
        if (!HoldBelowOne) return;
        Held = AddConstraint("Ratio");
        TDBInfoNode node;
        node.Add();
        Held->SaveToDataBase(&node);
        node.SubNode(0)->SetValue("RightSideValue", "1");
        node.SubNode(0)->SetValue("List1", "F2\r\nF3\r\n");
        Held->LoadFromDataBase(&node);
    }
    void FinishOptimization(TFitParameterList* list) override
    {
        if (Held != nullptr) DeleteConstraint(Held);
        TTheoreticalModel::FinishOptimization(list);
    }
    void CreateParameters() override
    {
        TTheoreticalModel::CreateParameters();
        if (!FluorescenceAnalysis) return;
        Ensure("bg", 1, 0, 1e6);
        Ensure("F2", 0.3, 0, 2);
        Ensure("F3", 0.3, 0, 2);
    }
    void CalculateModelCurve(TFluorDataSet* ds, double shift) override
    {
        const double bg = V("bg");
        const double f2 = V("F2");
        const double f3 = V("F3");
        const int n = AnalysedPoints(ds);
        const double w = ds->GetTimeStep();
        double* total = ds->ThTotal;
        for (int i = 0; i < n; ++i) {
            const double t = (i + shift) * w;
            total[i] += bg + 1000 * (f2 * std::exp(-t) + f3 * std::exp(-t / 4));
        }
    }
    void GetLinearParameters(TTypifiedList<TParameter>* list) override { list->Add(ParameterWithName("bg")); }
};
