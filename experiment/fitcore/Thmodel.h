#pragma once
// The base class of every model a model plug-in offers. The program creates
// models through the model loader by type name, switches their fluorescence
// analysis on and attaches data sets to them; everything else a model does
// is reached through its virtual operations.
//
// The class layout is shared by the program and every plug-in, so every
// deliverable is built from this one definition, and the virtual operations
// are declared in a fixed order: a plug-in built from this header overrides
// the slots the program and the fitting plug-ins call.
//
// Where the code lives (all in the fit core, experiment/fitcore/):
// - Thmodeldatasets.cpp: attaching data sets, the work arrays, the fit switch
//   and ParameterWithName;
// - Thmodel.cpp, Thmodelparameters.cpp, Thmodelfit.cpp, Thmodelstorage.cpp
//   and Modelcurves.cpp: everything else, the bodies of the virtual
//   operations among it.

#include <memory>
#include <string>
#include <vector>

#include "framework/Baseobject.h"
#include "framework/Parameters.h"
#include "SysLib/Typedlists.h"

class TFluorDataSet;
class TBaseConstraint;
class TDoubleProperty;

// The fit's parameter list (the method's Parameters): entry i is the
// parameter whose optimisation index is i.
using TFitParameterList = std::vector<TParameterBase*>;

// One term A exp(-t / tau) of a model curve; an infinite decay time is a
// constant.
struct TExponentialTerm {
    double Amplitude = 0;
    double DecayTime = 0;
};

class TTheoreticalModel : public TBaseObject {
public:
    TTheoreticalModel() = default;
    // Detaches every data set, switches both analyses off (deleting the
    // parameters and constraints) and frees the work and fit arrays.
    ~TTheoreticalModel() override;

    // --- Fields, in layout order ---
    // Set by the multinomial criterion; turns on the normalisation step.
    bool KeepMultinomialNormalization = false;
    // Prefix of the display name.
    std::string NamePrefix = "Model: ";
    // Analysed points over all attached data sets (doubled with an
    // anisotropy fit): the row length of Derivatives; 0 outside a fit.
    int TotalPoints = 0;
    // Values of the properties "Use convolution" and "Use background".
    bool UseConvolution = true;
    bool UseBackground = true;
    // One row of TotalPoints values per free parameter during a fit; the
    // row of a parameter is its derivative index for this model.
    double* Derivatives = nullptr;
    // The model takes part in a running fit.
    bool FitActive = false;
    // The prepared instrument response of the data set being computed (total
    // or parallel, and perpendicular); lengths further below.
    double* IrfWork = nullptr;
    double* IrfWorkPerpendicular = nullptr;
    // The attached data sets in attachment order (not owned).
    std::vector<TFluorDataSet*> DataSets;
    // The models of the running fit that use this model's parameters; every
    // parameter points to this list as its model list.
    std::vector<TTheoreticalModel*> FitModels;
    // Linked parameters of a global fit (not owned; null when none).
    std::vector<TParametersGroup*>* ParameterGroups = nullptr;
    // A fit's parameter list the model keeps filled (not owned; null when none).
    TFitParameterList* OptimizationList = nullptr;
    // Confidence intervals wanted for the model's parameters.
    bool CIAnalysis = false;
    // The anisotropy parameters take part in the fit and curves are computed
    // per polarised channel.
    bool AnisotropyFit = false;
    // The fluorescence parameters and constraints exist.
    bool FluorescenceAnalysis = false;
    // The anisotropy parameters and constraints exist.
    bool AnisotropyAnalysis = false;
    // Values of the properties "AutoInit" and "AnisAutoInit".
    bool AutoInit = true;
    bool AnisAutoInit = true;
    // The fluorescence parameters, instrument parameters first (owned;
    // exists while FluorescenceAnalysis is on).
    std::vector<TParameter*>* Parameters = nullptr;
    // The anisotropy parameters (owned; exists while AnisotropyAnalysis is on).
    std::vector<TParameter*>* AnisotropyParameters = nullptr;
    // The value properties of the anisotropy parameters, by position; they
    // are shown among the parameter properties only while AnisotropyFit is on.
    std::vector<TDoubleProperty*>* AnisotropyParameterProperties = nullptr;
    int IrfWorkLength = 0;
    int IrfWorkPerpendicularLength = 0;
    // Constraints, created and freed through the library's constraint loader.
    std::vector<TBaseConstraint*>* Constraints = nullptr;
    std::vector<TBaseConstraint*>* AnisotropyConstraints = nullptr;
    // Fit-time state of the multinomial normalisation.
    TTypifiedList<TParameter>* LinearParameters = nullptr;  // entries not owned
    double* SavedParameterValues = nullptr;
    double* NormalizationCurve = nullptr;
    TParameter* NormalizationParameter = nullptr;
    int NormalizationPosition = -1;
    // The normalisation's two curves give the curve at the held value (and
    // its positivity) by a combination. Off, that curve is computed anew as
    // every other curve is: the same to rounding and slower; a test compares
    // the fits the two reach. The evaluation of a fit's result switches it
    // off, so that the curves kept are those of the parameters kept.
    bool CombineHeldCurvesOn = true;
    // Stored constraints of an analysis that was off when the model loaded
    // them: copies of their stored nodes, one sub-node each (with its
    // "AnalysisType=" line), written back unchanged by every save while that
    // analysis stays off, so that the settings come through a load and save
    // whole. Switching the analysis on drops them: its parameters start
    // afresh too. Null when there are none.
    std::unique_ptr<TDBInfoNode> HeldConstraints;

    // --- Virtual operations, in slot order ---
    void BuildInfoDescriptor(TInfoDescriptorNode* node) override;
    // "Model: <type>" without a name, "Model: <name> (<type>)" with one.
    std::string GetName() const override;
    bool ReadyForAnalysis(std::string& reason) override;
    void Invalidate() override;
    void Update() override;
    void SaveToDataBase(TDBInfoNode* node) override;
    void LoadFromDataBase(TDBInfoNode* node) override;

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

    // Adds or removes the instrument parameters the attached data sets need.
    virtual void CreateParameters();
    virtual void CreateAnisotropyParameters();
    virtual bool OwnsParameter(TParameter* parameter);
    virtual int AddFitModel(TTheoreticalModel* model);
    virtual int RemoveFitModel(TTheoreticalModel* model);
    virtual TParameter* Parameter(int i);
    virtual TParameter* AnisotropyParameter(int i);
    virtual TBaseConstraint* Constraint(int i);
    virtual TBaseConstraint* AnisotropyConstraint(int i);
    virtual int ReservedCount();
    virtual void SetInitialValues();
    virtual void SetAnisotropyInitialValues();
    virtual void PrepareOptimization(TFitParameterList* list);
    virtual void CalculateCurves();
    // Contract for models: add the model function into the data set's theory
    // total for the analysed points, at times (i + shift) x time step; never
    // clear the curve first.
    virtual void CalculateModelCurve(TFluorDataSet* dataSet, double shift);
    virtual void CalculateConvolvedCurve(TFluorDataSet* dataSet);
    virtual void CalculateReferenceConvolvedCurve(TFluorDataSet* dataSet);
    virtual void CalculatePolarizedCurves(TFluorDataSet* dataSet, double shift);
    virtual void CalculateConvolvedPolarizedCurves(TFluorDataSet* dataSet);
    virtual void CalculateReferenceConvolvedPolarizedCurves(TFluorDataSet* dataSet);
    // Contract: add r(t) into the theory anisotropy the same way.
    virtual void CalculateAnisotropyCurve(TFluorDataSet* dataSet, double shift);
    virtual void FinishOptimization(TFitParameterList* list);
    // Clears the flags (indexed by optimisation index) of proposed values
    // that are not admissible; never sets one.
    virtual void CheckParameters(bool flags[], const double values[]);
    virtual void AssignDerivativeIndexes();
    // First derivatives (order 1, the only order the base computes) of the
    // fitted curves into Derivatives.
    virtual void CalculateDerivatives(int order);
    virtual void CalculateDerivative(TFluorDataSet* dataSet, double* out, int parameter);
    virtual void CalculateConvolvedDerivative(TFluorDataSet* dataSet, double* out, int parameter);
    virtual void CalculateReferenceConvolvedDerivative(TFluorDataSet* dataSet, double* out, int parameter);
    virtual void CalculatePolarizedDerivative(TFluorDataSet* dataSet, double* out, int parameter);
    virtual void CalculateAnisotropyDerivative(TFluorDataSet* dataSet, double* out, int parameter);
    virtual void CalculateConvolvedPolarizedDerivative(TFluorDataSet* dataSet, double* out, int parameter);
    virtual void CalculateConvolvedAnisotropyDerivative(TFluorDataSet* dataSet, double* out, int parameter);
    virtual void CalculateReferenceConvolvedPolarizedDerivative(TFluorDataSet* dataSet, double* out, int parameter);
    virtual void CalculateReferenceConvolvedAnisotropyDerivative(TFluorDataSet* dataSet, double* out, int parameter);
    virtual void CalculateAnisotropyCurveDerivative(TFluorDataSet* dataSet, double* out, int parameter);
    virtual void FreeDerivativeIndexes();
    virtual void CreateSubModel(const std::string& type, int index);
    virtual TTheoreticalModel* SubModel(int index);
    virtual void CreateProperties();
    virtual void RemoveProperties();
    virtual void CreateAnisotropyProperties();
    virtual void RemoveAnisotropyProperties();
    virtual void SetAnisotropyFit(bool on);
    virtual void SetParameterGroups(std::vector<TParametersGroup*>* groups);
    virtual void SetOptimizationList(TFitParameterList* list);
    virtual int ParameterCount();
    virtual int AnisotropyParameterCount();
    virtual void SetFluorescenceAnalysis(bool on);
    virtual void SetAnisotropyAnalysis(bool on);
    virtual void SetAutoInit(bool on);
    virtual void SetAnisAutoInit(bool on);
    virtual int SubModelCount();
    // Appends the parameters that enter the model's curves linearly (only
    // fluorescence parameters of this model). The base has none, so a model
    // that does not say cannot keep the multinomial normalisation.
    virtual void GetLinearParameters(TTypifiedList<TParameter>* list);
    // The model curve of the data set (CalculateModelCurve at shift 0) as a
    // sum of exponential terms, replacing `terms`; true when the curve is
    // exactly such a sum. The convolution with an instrument response then
    // takes linear time per term instead of a sum over the response per
    // point. The base says false: the curve is convolved as it is.
    virtual bool GetExponentialTerms(TFluorDataSet*, std::vector<TExponentialTerm>&) { return false; }

    // --- Data sets and the fit switch (Thmodeldatasets.cpp) ---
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
    // The first fluorescence parameter of that exact name; null when none or
    // while fluorescence analysis is off.
    TParameter* ParameterWithName(const std::string& name) const;

    // --- Non-virtual operations of the model base ---
    bool CanEstimateAnisotropy() const;
    void SetUseConvolution(bool on);
    void SetUseBackground(bool on);

    // Parameters and constraints. A parameter added is the model's from the
    // call on: it joins its list at `index` (a negative index or one past
    // the end appends) with its value property, or, when that cannot be
    // done, the model is as it was and the parameter is deleted. The
    // unique_ptr forms return the parameter, now the model's.
    void AddParameter(TParameter* parameter, int index);
    void AddAnisotropyParameter(TParameter* parameter, int index);
    TParameter* AddParameter(std::unique_ptr<TParameter> parameter, int index);
    TParameter* AddAnisotropyParameter(std::unique_ptr<TParameter> parameter, int index);
    void DeleteParameter(int i);
    void DeleteAnisotropyParameter(int i);
    TDoubleProperty* ParameterProperty(TParameter* parameter) const;
    int IndexOfParameter(const TParameter* parameter) const;
    int IndexOfAnisotropyParameter(const TParameter* parameter) const;
    // Moves x inside the parameter's margins (5 % of the span off the edge
    // it passed) and sets it; a fixed parameter keeps its value; NaN raises.
    void SetValueInsideMargins(TParameter* parameter, double x);
    TBaseConstraint* AddConstraint(const std::string& type);
    TBaseConstraint* AddAnisotropyConstraint(const std::string& type);
    void DeleteConstraint(TBaseConstraint*& constraint);
    void DeleteAnisotropyConstraint(TBaseConstraint*& constraint);
    TParametersGroup* GroupOfParameter(const TParameter* parameter) const;

    // Curves.
    void CalculateAllCurves();
    void CalculateDataSetCurve(TFluorDataSet* dataSet, bool withBackground);
    void CalculateTotalAndAnisotropyCurves(TFluorDataSet* dataSet);
    void PrepareIrf(TFluorDataSet* dataSet);
    void ReferenceConvolve(double* curve, double* shiftedCurve, TFluorDataSet* dataSet, const double* response);
    void AddBackgroundAndConstant(TFluorDataSet* dataSet);
    void AddPolarizedBackgroundAndConstant(TFluorDataSet* dataSet);

    // Multinomial normalisation. The held parameter's value for the counts
    // of the data (placed on a margin it lies within its rounding of).
    double NormalizationValue(const bool flags[] = nullptr, const double values[] = nullptr);
    // The held value and how far from it rounding can have carried it: the
    // value is the difference of sums of counts divided by another, so its
    // rounding scales with those sums, not with the value.
    struct THeldValue {
        double Value = 0;
        double Tolerance = 0;
    };
    THeldValue HeldNormalizationValue(const bool flags[] = nullptr, const double values[] = nullptr);
    // The value the held parameter takes: a value within its rounding
    // tolerance of a margin is placed on that margin, any other stays as
    // computed. The free parameters' margins are compared exactly, as the
    // method places them on a margin exactly; the held value is computed and
    // only on a margin up to its rounding.
    static double PlacedHeldValue(const TParameter* parameter, const THeldValue& held);
    // The placed held value lies in the parameter's margins.
    static bool HeldInMargins(const TParameter* parameter, const THeldValue& held);
    double NormalizationCurveSum();
    // NormalizationCurve or the held curve at 1: a curve the multinomial
    // normalisation computes and may read the sum of only.
    bool IsNormalizationCurve(const double* curve) const;
    // A convolution left the curve it was computing into one of those two
    // with its sum only, not the curve itself.
    void NoteSumOnlyCurve() { HeldCurves.SumOnly = true; }
    void ChooseNormalizationParameter();
    // The error text when no parameter can hold the normalisation, with
    // what the user can change; it begins with NormalizationFailure.
    std::string NormalizationFailureText();
    static constexpr const char* NormalizationFailure = "Cannot keep MLE Multinomial normalization";
    bool ScaleLinearParameters();
    static double SumArray(const double* values, int n);

private:
    // Unlinks every attached data set without the re-creation steps of
    // RemoveDataSet (the derived part of the model is gone by then).
    void DetachAllDataSets();
    void FreeWorkArrays();
    void FreeFitArrays();
    // Deletes the fluorescence parameters and constraints and their lists.
    void DropFluorescence(bool removeProperties);
    // Forgets the held stored constraints of one analysis (Thmodelstorage.cpp).
    void DropHeldConstraints(bool fluorescence);
    // The normalisation of the point it was last computed at, during a fit.
    // The curve is linear in the held parameter, so the first data set's
    // curves with it at 0 and at 1 give its value and, combined, the curve at
    // that value: the check of a point, its positivity and its curve share
    // one computation. Valid while Parameter is held and every other
    // parameter has the value in Key.
    struct THeldCurves {
        bool Valid = false;
        // AtZero (NormalizationCurve) and AtOne are curves, not sums of a
        // convolution computed for their sum only.
        bool Full = false;
        bool SumOnly = false;
        const TParameter* Parameter = nullptr;
        std::vector<double> Key;
        std::vector<double> AtOne;
        THeldValue Held;
        // The measured counts over the criterion channels, which do not
        // change during a fit.
        bool CountsKnown = false;
        double Counts = 0;
    };
    THeldCurves HeldCurves;
    // Whether HeldCurves are those of the parameters' present values.
    bool HeldCurvesAreCurrent() const;
    void WriteHeldKey(std::vector<double>& key) const;
    // The first data set's curve with the held parameter at `held`, from the
    // held curves when they are current; false when they are not.
    bool CombineHeldCurves(TFluorDataSet* dataSet, double held);
    // The sum over the criterion channels of the first data set's curve,
    // computed into `target` (n values), the held parameter not recomputed.
    double CurveSumInto(double* target);
    // Whether the first data set's curve with the held parameter at `held`
    // (the other parameters as they are) is above 0 in every compared channel
    // with a measured value above 0; computed into a scratch curve unless the
    // held curves are current. The caller puts the parameter values back.
    bool PositiveWhereMeasured(double held);
    // Scratch curves of the reference convolution and the polarised
    // derivatives, kept between evaluations so that a curve allocates nothing.
    double* Scratch(int slot, int n);
    std::vector<double> FScratch[4];
    // The terms of GetExponentialTerms, kept for the same reason.
    std::vector<TExponentialTerm> ExponentialTerms;
    // Owner of the anisotropy value properties while they are not shown.
    std::vector<std::unique_ptr<TProperty>> HiddenAnisotropyProperties;
    void SetupParameter(TParameter* parameter, TParameterAnalysisType type);
    void ReleaseParameter(TParameter* parameter);
    TBaseConstraint* AddConstraintTo(std::vector<TBaseConstraint*>*& list, std::vector<TParameter*>* parameters,
                                     const std::string& type);
    void DeleteConstraintFrom(std::vector<TBaseConstraint*>* list, TBaseConstraint*& constraint);
    void RemoveFromGroups(TParameter* parameter);
    template <typename F>
    void ForEachUnfixed(F&& f);
    void DifferenceDerivative(TFluorDataSet* dataSet, double* out, TParameter* parameter, bool polarized);
};

// Convolution of the curve f (in place) with the response h over n points,
// trapezoid rule with an extra quarter weight on the first response sample;
// the first `skip` points become 0 (skip is clamped to 0..n).
void ConvolveWithIrf(double* f, const double* h, int n, int skip, double w);
// Adds to out[0 .. n-1] what ConvolveWithIrf makes of the curve
// f[i] = sum of A exp(-i w / tau) over the terms, without sampling f: each
// term's convolution follows from the previous point's by one multiply-add,
// so the cost is n per term whatever the response.
void AddConvolvedExponentials(double* out, const TExponentialTerm* terms, int count, const double* h, int n, int skip,
                              double w);
