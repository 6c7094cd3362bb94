#pragma once
// The anisotropy model: the anisotropy decay r(t) = sum of r_i exp(-t / phi_i)
// + r_inf in one of the five term forms, and the "beta<k>"/"phi<k>" terms of
// the base's anisotropy analysis.

#include <string>
#include <vector>

#include "plugins/modelkit/Termforms.h"

class TAnisotropyModel : public TTermFormModel {
public:
    TAnisotropyModel();
    ~TAnisotropyModel() override;

    bool RInfCreated = false;
    // "r_inf"; null while it does not exist.
    TParameter* RInf = nullptr;
    // "beta<k>", "phi<k>" pairs; not owned.
    std::vector<TParameter*> AnisotropyTerms;
    int AnisExponentsCount = 1;

    void SaveToDataBase(TDBInfoNode* node) override;
    void LoadFromDataBase(TDBInfoNode* node) override;
    std::string GetType() const override { return "Anisotropy"; }
    bool IsFluorescenceModel() const override { return false; }
    bool IsAnisotropyModel() const override { return true; }
    bool IsAutocorrelationModel() const override { return false; }
    bool IsIATDModel() const override { return false; }
    bool IsFCSModel() const override { return false; }
    int GetModelCode() const override { return 1; }
    void CreateParameters() override;
    void CreateAnisotropyParameters() override;
    void SetInitialValues() override;
    void SetAnisotropyInitialValues() override;
    void CalculateModelCurve(TFluorDataSet* dataSet, double shift) override;
    void CalculateAnisotropyCurve(TFluorDataSet* dataSet, double shift) override;
    void CreateProperties() override;
    void RemoveProperties() override;
    void CreateAnisotropyProperties() override;
    void RemoveAnisotropyProperties() override;
    void SetFluorescenceAnalysis(bool on) override;
    void SetAnisotropyAnalysis(bool on) override;
    void GetLinearParameters(TTypifiedList<TParameter>* list) override;
    // The terms of the current form and r_inf as a constant.
    bool GetExponentialTerms(TFluorDataSet* dataSet, std::vector<TExponentialTerm>& terms) override;

    void SetAnisExponentsCount(int count);

    // One data set's estimates into buffers.Term.Values (2n values, or 2K
    // for the anisotropy problem). A failed estimate gives the default
    // spread instead.
    void EstimateFromData(TFluorDataSet* dataSet, TEstimateBuffers& buffers);
    void EstimateAnisotropyFromData(TFluorDataSet* dataSet, TEstimateBuffers& buffers);
    void SetAnisotropyEstimates(const double* e);
};
