#pragma once
// The multi-exponential autocorrelation model: a sum of decaying terms on a
// constant, G(t) = bg + Σ_q A_q e^(-t/τ_q), at the data set's lag times, in
// the five term forms of the shared term machinery (plain amplitudes,
// contributions with optional negative terms, ratios, Stern-Volmer and
// Arrhenius decay times).

#include <string>

#include "plugins/modelkit/Termforms.h"

class TMirrelModel : public TTermFormModel {
public:
    TMirrelModel();
    ~TMirrelModel() override;

    // "bg"; null while the analysis is off.
    TParameter* Bg = nullptr;

    void SaveToDataBase(TDBInfoNode* node) override;
    // Every stored key is checked before any is applied: a description
    // without "ParametersType" or with a missing or bad count changes
    // nothing and raises.
    void LoadFromDataBase(TDBInfoNode* node) override;
    std::string GetType() const override { return "Mirrel"; }
    bool IsFluorescenceModel() const override { return false; }
    bool IsAnisotropyModel() const override { return false; }
    bool IsAutocorrelationModel() const override { return true; }
    bool IsIATDModel() const override { return false; }
    bool IsFCSModel() const override { return false; }
    int GetModelCode() const override { return 1; }
    void CreateParameters() override;
    void SetInitialValues() override;
    void PrepareOptimization(TFitParameterList* list) override;
    void CalculateModelCurve(TFluorDataSet* dataSet, double shift) override;
    void FinishOptimization(TFitParameterList* list) override;
    void CreateProperties() override;
    void RemoveProperties() override;
    void SetFluorescenceAnalysis(bool on) override;
    void GetLinearParameters(TTypifiedList<TParameter>* list) override;
    // The terms of every form at the data set's lag times (the shift of the
    // decay models does not apply).
    void CalculateTermsDecay(TFluorDataSet* dataSet, double shift) override;

    // Amplitude 1 and decay times spread evenly on a logarithmic scale
    // between the time step and the lag before the last analysed one (ends
    // excluded); amplitude 1 and decay time 1 when those times give no
    // logarithm.
    static void GuessTerms(const TFluorDataSet* dataSet, int n, double* out);
    // The Prony estimate of the analysed curve minus its baseline of 1 into
    // buffers.Term.Values; false when it failed or gave no finite values.
    bool PrepareEstimate(TFluorDataSet* dataSet, TEstimateBuffers& buffers);

protected:
    TParameter* NewPlainAmplitude(int i) override;
    TParameter* NewDecayTime(int i) override;

private:
    // The preparation ran to its end (the held fractions were taken out).
    bool Prepared = false;
};
