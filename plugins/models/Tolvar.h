#pragma once
// The triplet-state FCS model: up to five freely diffusing components in the
// three-dimensional form with the structure parameter "a", and an optional
// triplet (dark-state) term,
//   G(t) = bg + A trip(t) Σ_k F_k / ((1 + t/T_k) √(1 + t/(a² T_k))),
//   trip(t) = 1 + Ftrip e^(-t/Ttrip) / (1 - Ftrip),  A = 1/N,
// at the data set's lag times. During a fit F1 is derived from the other
// fractions (a "Ratio" constraint keeps F2 + … + Fn < 1), and under the
// multinomial criterion N holds its reciprocal so that the curve is linear
// in it. Starting values come from the FCS starting-value fit (Fcsfit.h).

#include <string>
#include <vector>

#include "experiment/fitcore/Thmodel.h"

class TTTripletCorrSpectrModel : public TTheoreticalModel {
public:
    static constexpr int MaxComponents = 5;

    TTTripletCorrSpectrModel();
    ~TTTripletCorrSpectrModel() override;

    // --- Fields ---
    // Between PrepareOptimization and FinishOptimization.
    bool InFit = false;
    // What the next CreateParameters does with the triplet pair: +1 create,
    // -1 delete, 0 nothing.
    int PendingTripletChange = +1;
    int ComponentsCount = 1;
    bool HasTriplet = true;
    // "F1" while it is held out of a fit, and where it stood in the fit list
    // (-1: not held).
    TParameter* HeldFraction = nullptr;
    int HeldFractionIndex = -1;
    TBaseConstraint* RatioConstraint = nullptr;
    // F1, T1, F2, T2, … (not owned: they are the model's parameters).
    std::vector<TParameter*> Components;
    int ParametersPerComponent = 2;
    // N holds its reciprocal for this fit (set only once the inversion was
    // done, so that a preparation that failed earlier leaves N alone).
    bool NInverted = false;

    // --- Overridden slots ---
    void SaveToDataBase(TDBInfoNode* node) override;
    void LoadFromDataBase(TDBInfoNode* node) override;
    std::string GetType() const override { return "Triplet-State"; }
    bool IsFluorescenceModel() const override { return false; }
    bool IsAnisotropyModel() const override { return false; }
    bool IsAutocorrelationModel() const override { return false; }
    bool IsIATDModel() const override { return false; }
    bool IsFCSModel() const override { return true; }
    int GetModelCode() const override { return 0; }
    void CreateParameters() override;
    void SetInitialValues() override;
    void PrepareOptimization(TFitParameterList* list) override;
    void CalculateModelCurve(TFluorDataSet* dataSet, double shift) override;
    void CalculateReferenceConvolvedCurve(TFluorDataSet*) override {}
    void CalculateReferenceConvolvedPolarizedCurves(TFluorDataSet*) override {}
    void CalculateAnisotropyCurve(TFluorDataSet*, double) override {}
    void FinishOptimization(TFitParameterList* list) override;
    void SetFluorescenceAnalysis(bool on) override;
    void GetLinearParameters(TTypifiedList<TParameter>* list) override;

    // --- Own operations ---
    // Clamped to 1 … 5; an unchanged count does nothing.
    void SetComponentsCount(int count);
    void SetHasTriplet(bool on);
    void AddFractionParameter(int k);
    void AddTimeParameter(int k);

private:
    // Where a new component parameter goes: before the triplet pair, or at
    // the end without it.
    int ComponentPosition() const;
    void InvertN();
    TParameter* Bg = nullptr;
    TParameter* N = nullptr;
    TParameter* A = nullptr;
    TParameter* Ftrip = nullptr;
    TParameter* Ttrip = nullptr;
    // N's value and margins before the inversion, to give back exactly.
    double SavedN = 0, SavedLeft = 0, SavedRight = 0, InvertedN = 0;
};
