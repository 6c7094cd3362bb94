#pragma once
// The base class of every model a model plug-in offers. The program creates
// models through the model loader by type name, switches their fluorescence
// analysis on and attaches data sets to them; everything else a model does
// is reached through its virtual operations.
//
// The class layout is shared by the program and every plug-in, so every
// deliverable is built from this one definition. The operations that attach
// data sets need the data set's definition and are compiled with it in the
// experiment layer.

#include <algorithm>
#include <string>
#include <vector>

#include "Baseobject.h"

class TFluorDataSet;

class TTheoreticalModel : public TBaseObject {
public:
    TTheoreticalModel() = default;
    // Detaches every attached data set, then frees the work arrays. Every
    // virtual operation of the base is defined here, so that the class's
    // type information is available wherever a model is used.
    ~TTheoreticalModel() override
    {
        DetachAllDataSets();
        FreeWorkArrays();
    }

    // Prefix of the display name.
    std::string NamePrefix = "Model: ";
    // The model takes part in a running fit.
    bool FitActive = false;
    // The attached data sets in attachment order (not owned).
    std::vector<TFluorDataSet*> DataSets;
    // The models of the running fit that use this model's parameters.
    std::vector<TTheoreticalModel*> FitModels;
    // The anisotropy parameters take part in the fit and curves are computed
    // per polarised channel.
    bool AnisotropyFit = false;
    // The fluorescence parameters and constraints exist.
    bool FluorescenceAnalysis = false;
    // The anisotropy parameters and constraints exist.
    bool AnisotropyAnalysis = false;
    // The prepared instrument response of the data set being computed (total
    // or parallel, and perpendicular); lengths beside.
    double* IrfWork = nullptr;
    double* IrfWorkPerpendicular = nullptr;
    int IrfWorkLength = 0;
    int IrfWorkPerpendicularLength = 0;

    // "Model: <type>" without a name, "Model: <name> (<type>)" with one.
    std::string GetName() const override
    {
        return Name.empty() ? NamePrefix + GetType() : NamePrefix + Name + " (" + GetType() + ")";
    }

    void BuildInfoDescriptor(TInfoDescriptorNode* node) override
    {
        TBaseObject::BuildInfoDescriptor(node);
        node->Caption = "Model";
    }

    // The model's type name: the model loader keys plug-ins by it.
    virtual std::string GetType() const = 0;
    // The analysis kinds the model is offered for.
    virtual bool IsFluorescenceModel() const = 0;
    virtual bool IsAnisotropyModel() const = 0;
    virtual bool IsAutocorrelationModel() const = 0;
    virtual bool IsIATDModel() const = 0;
    virtual bool IsFCSModel() const = 0;
    // An integer recorded beside the type name by the model loader.
    virtual int GetModelCode() const = 0;

    // Creates the fluorescence parameters (re-run whenever the attached data
    // sets change); nothing in the base.
    virtual void CreateParameters() {}
    virtual void CreateAnisotropyParameters() {}
    // Switches the fluorescence parameters and constraints on or off. The
    // base keeps the switch and creates the parameters when it turns on.
    virtual void SetFluorescenceAnalysis(bool on)
    {
        if (on == FluorescenceAnalysis) return;
        FluorescenceAnalysis = on;
        if (on) CreateParameters();
    }

    // Attaches a data set (links both ways, invalidates it), resizes the work
    // arrays, re-creates the parameters and invalidates the model. Null does
    // nothing; a data set attached to another model is moved here.
    void AddDataSet(TFluorDataSet* dataSet);
    // Detaches a data set the same way; -1 (and nothing changed) when it is
    // not attached, otherwise 0.
    int RemoveDataSet(TFluorDataSet* dataSet);
    // The i-th attached data set; rtl::EListError outside the list.
    TFluorDataSet* DataSet(int i) const;
    int DataSetCount() const { return static_cast<int>(DataSets.size()); }
    // Sizes IrfWork to the largest binned channel count of the attached data
    // sets with convolution, IrfWorkPerpendicular to that of those with
    // convolution and polarisation (freed at 0).
    void ResizeWorkArrays();
    // Puts the model into its own fit-model list (on) or takes it out (off).
    void SetFitActive(bool on);
    // Appends the model to FitModels unless present; returns its position.
    virtual int AddFitModel(TTheoreticalModel* model)
    {
        auto it = std::find(FitModels.begin(), FitModels.end(), model);
        if (it != FitModels.end()) return static_cast<int>(it - FitModels.begin());
        FitModels.push_back(model);
        return static_cast<int>(FitModels.size()) - 1;
    }
    // Removes it; returns its former position, -1 when absent.
    virtual int RemoveFitModel(TTheoreticalModel* model)
    {
        auto it = std::find(FitModels.begin(), FitModels.end(), model);
        if (it == FitModels.end()) return -1;
        const int index = static_cast<int>(it - FitModels.begin());
        FitModels.erase(it);
        return index;
    }

private:
    // Unlinks every attached data set without the re-creation steps of
    // RemoveDataSet (the derived part of the model is gone by then).
    void DetachAllDataSets();
    void FreeWorkArrays();
};
