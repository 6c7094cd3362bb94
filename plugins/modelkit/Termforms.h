#pragma once
// The term machinery of the multi-exponential models: a sum of decay terms
// whose parameters take one of five forms (plain amplitudes, contributions
// with a total, ratios to the first amplitude, and decay times following
// Stern-Volmer or Arrhenius from an external parameter of the data set),
// optional negative terms in the contributions form, the conversions between
// the forms, the "Ratio" constraints and held fractions of a fit, the stored
// keys and the starting-value estimate.
//
// A model derives from TTermFormModel, names its own plain-amplitude and
// decay-time parameters through TTermPrefixes and the two factory hooks, and
// adds its constant term and anything else it carries.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "plugins/modelkit/Termobject.h"
#include "experiment/fitcore/Thmodel.h"

class TFluorDataSet;
class TBaseConstraint;
class TIntProperty;
class TAnsiStringProperty;

enum TParametersType : std::uint8_t {
    ptAmplitudes = 0,
    ptContributions = 1,
    ptRatio = 2,
    ptSternVolmer = 3,
    ptArrhenius = 4,
};

enum TNormalization : std::uint8_t {
    nmPositive = 0,
    nmNegative = 1,
    nmBoth = 2,
};

// Prefixes of the names that differ between the models; the term number in
// decimal follows ("r" + 2 gives "r2").
struct TTermPrefixes {
    std::string Amplitude = "r";            // plain positive amplitudes
    std::string DecayTime = "phi";          // positive decay times
    std::string NegativeAmplitude = "p_n";  // plain negative amplitudes
};

// The estimate record with its arrays owned, sized once per estimate run for
// the largest attached data set.
struct TEstimateBuffers {
    std::vector<double> Y, Work, X, Variance, Response, ModelCurve;
    TTermObject<double, long> Term;
};

// Exponential decay A exp(-(j + shift) w / tau) added to out[0 .. n-1]. The
// exponential is computed once per block of points and carried across the
// block by a constant factor, so the loop costs one multiplication per point
// and the rounding error stays that of a short product chain. A decay time
// that is not positive adds nothing (its limit for t > 0).
inline void AddExponentialDecay(double* out, int n, double amplitude, double tau, double w, double shift)
{
    if (!(tau > 0) || amplitude == 0) return;
    constexpr int Block = 64;
    const double rate = w / tau;
    const double ratio = std::exp(-rate);
    for (int start = 0; start < n; start += Block) {
        const int end = start + Block < n ? start + Block : n;
        double value = amplitude * std::exp(-(start + shift) * rate);
        for (int j = start; j < end; ++j) {
            out[j] += value;
            value *= ratio;
        }
    }
}

class TTermFormModel : public TTheoreticalModel {
public:
    explicit TTermFormModel(TTermPrefixes prefixes);
    ~TTermFormModel() override;

    // --- Fields ---
    // Parameters per positive term: 2, 3 for Stern Vollmer, 4 for Arrhenius.
    int TermStride = 2;
    std::uint8_t ParametersType = ptAmplitudes;
    std::uint8_t Normalization = nmPositive;
    // Index into the model's parameters; not owned.
    std::vector<TParameter*> PositiveTerms;
    std::vector<TParameter*> NegativeTerms;
    // The derived contributions "a1" and "a_n1"; null when absent.
    TParameter* PositiveArtifact = nullptr;
    TParameter* NegativeArtifact = nullptr;
    // Where the artifacts stood in the fit list while a fit runs; -1 outside
    // a fit and when the artifact was not in the list.
    int PositiveArtifactPosition = -1;
    int NegativeArtifactPosition = -1;
    int FluorExponentsCount = 1;
    int NegFluorExponentsCount = 0;
    // The terms of the current form, added into a data set's theory total.
    void (TTermFormModel::*TermsDecay)(TFluorDataSet*, double);
    TBaseConstraint* PositiveRatioConstraint = nullptr;
    // While set, the forms record their terms here instead of adding them
    // into a curve (CollectTerms).
    std::vector<TExponentialTerm>* TermSink = nullptr;
    // One term of a form: into the curve, or into TermSink.
    void AddDecay(double* out, int n, double amplitude, double tau, double w, double shift);
    TBaseConstraint* NegativeRatioConstraint = nullptr;

    // --- Operations of the overridden slots ---
    bool ReadyForAnalysis(std::string& reason) override;
    void PrepareOptimization(TFitParameterList* list) override;
    void FinishOptimization(TFitParameterList* list) override;
    // Switching the analysis off also empties the term indexes (the base
    // deletes the parameters they point to).
    void SetFluorescenceAnalysis(bool on) override;

    // The terms of the forms other than Contributions.
    virtual void CalculateTermsDecay(TFluorDataSet* dataSet, double shift);
    void CalculateContributionsDecay(TFluorDataSet* dataSet, double shift);
    // Calls add(amplitude, decay time) for every term of the Contributions
    // form, the amplitudes made absolute by the normalisation; models that
    // sample their curve on other times share it.
    template <typename AddTerm>
    void ForEachContributionTerm(AddTerm add) const;
    void AddTerms(TFluorDataSet* dataSet, double shift) { (this->*TermsDecay)(dataSet, shift); }
    // The terms AddTerms adds at shift 0, appended to `terms` instead.
    void CollectTerms(TFluorDataSet* dataSet, std::vector<TExponentialTerm>& terms);

    // --- Counts and properties ---
    void SetFluorExponentsCount(int count);
    void SetNegFluorExponentsCount(int count);
    // Adds the term parameters up to the count and removes those beyond it.
    void CreateTermParameters();
    void UpdateNegativeTerms();
    void CreateNegativeTermProperties();
    void RemoveNegativeTermProperties();
    std::unique_ptr<TIntProperty> NewCountProperty(const std::string& name, int* field, int minimum, int maximum,
                                                   std::function<void(int)> setter);

    // --- Forms and normalization ---
    std::string GetParametersTypeText() const;
    void SetParametersTypeText(const std::string& text);
    void SetParametersType(std::uint8_t type);
    std::string GetNormalizationText() const;
    void SetNormalizationText(const std::string& text);
    void SetNormalization(std::uint8_t normalization);

    void ConvertAmplitudesToContributions(bool negative);
    void ConvertContributionsToAmplitudes(bool negative);
    void ConvertAmplitudesToRatios();
    void ConvertRatiosToAmplitudes();
    void ConvertNegativeToRatio();
    void ConvertNegativeFromRatio();

    // --- Term parameters ---
    void AddTermAmplitude(int i);
    void AddTermDecayTime(int i);
    void AddSternVolmerParameters(int i);
    void AddArrheniusParameters(int i);
    void DeleteTermParameter(int i);
    void DeleteSternVolmerParameters(int i);
    void DeleteArrheniusParameters(int i);
    void AddNegativeTerm(int i);

    // --- Storage keys of the term forms (the model's own lines) ---
    void SaveTermKeys(TDBInfoNode* node);
    void LoadTermKeys(TDBInfoNode* node);
    // The most terms of one family the count properties accept.
    static constexpr int MaxTermCount = 10;
    // The stored count under `key`; rtl::Exception naming the key, the count
    // and the range when it lies outside minimum .. maximum (a text that is
    // no integer raises the conversion error). Every term costs parameters
    // and their properties, so a stored count is checked before it builds
    // anything.
    static int StoredCount(const TDBInfoNode* node, const char* key, int minimum, int maximum);
    // StoredCount of the term counts that LoadTermKeys will read for the
    // form the node names, against the ranges of the count properties.
    static void CheckStoredTermCounts(const TDBInfoNode* node);

    // --- Starting values ---
    // The fixed spread for n terms over the data set's analysis window:
    // amplitudes 0.4 (i + 1) / (n + 1), decay times evenly spaced on a
    // logarithmic scale between the time step and the window, ends excluded.
    static void DefaultEstimates(const TFluorDataSet* dataSet, int n, double* out);
    // Sizes the record's arrays for the attached data sets (doubled for the
    // anisotropy problem).
    void AllocateEstimateBuffers(TEstimateBuffers& buffers, bool anisotropy) const;
    // Reference-dye preparation and the anisotropy problem's reduction to one
    // curve.
    static void DeconvolveDecay(TTermObject<double, long>& term);
    // DeconvolveDecay and the Prony estimate of the record's 2n values; false
    // (values untouched) when the estimate failed.
    static bool EstimateRecord(TTermObject<double, long>& term);
    void SetAmplitudeEstimates(const double* e);
    void SetContributionEstimates(const double* e);
    void SetRatioEstimates(const double* e);
    void SetSternVolmerEstimates(const double* e);
    void SetArrheniusEstimates(const double* e);
    void SetEstimatesOfForm(const double* e);

protected:
    // Factory hooks for the parameters whose names and defaults differ
    // between models: the plain amplitude of positive term i and its decay
    // time.
    virtual TParameter* NewPlainAmplitude(int i);
    virtual TParameter* NewDecayTime(int i);

    // Puts a new positive-term parameter at `offset` of PositiveTerms and into
    // the model's parameters at the matching place of the positive block.
    void InsertPositive(TParameter* parameter, int offset);
    void InsertNegative(TParameter* parameter, int offset);
    void DeletePositiveAt(int offset);
    void DeleteNegativeAt(int offset);
    void DeleteModelParameter(TParameter*& parameter);
    void DeleteAllNegativeTerms();

    TTermPrefixes Prefixes;

private:
    void SwitchToAmplitudes();
    void SwitchToContributions();
    void SwitchToRatio();
    void SwitchToSternVolmer();
    void SwitchToArrhenius();
    // Replaces the decay parameters of every term (last term first) with
    // those of `stride`, which picks the form's set.
    void ReplaceDecayParameters(int stride);
    void DeleteDecayParameters(int i);
    void AddDecayParameters(int i);
    bool CheckArtifact(TParameter* artifact, std::string& reason);
    TBaseConstraint* MakeRatioConstraint(TDBInfoNode* root, const char* operation, const char* right,
                                         const std::vector<TParameter*>& terms, int stride, int count);
    void TakeArtifactOut(TParameter* artifact, int& position, TFitParameterList* list);
    void PutArtifactBack(TParameter* artifact, int& position, TFitParameterList* list, double value);
    double ExternalParameter(TFluorDataSet* dataSet, const char* name) const;
};

template <typename AddTerm>
void TTermFormModel::ForEachContributionTerm(AddTerm add) const
{
    const int n = std::min(FluorExponentsCount, static_cast<int>(PositiveTerms.size()) / 2);
    const int m = std::min(NegFluorExponentsCount, static_cast<int>(NegativeTerms.size()) / 2);
    const TParameter* const* p = PositiveTerms.data();
    const TParameter* const* q = NegativeTerms.data();

    double positiveSum = 0;
    if (Normalization != nmNegative)
        for (int i = 1; i < n; ++i) positiveSum += p[2 * i]->Value;
    double negativeSum = 0;
    if (Normalization != nmPositive)
        for (int i = 1; i < m; ++i) negativeSum += q[2 * i]->Value;

    const double total0 = n > 0 ? p[0]->Value : 0.0;
    for (int i = 0; i < n; ++i) {
        double amplitude;
        if (Normalization == nmNegative)
            amplitude = p[2 * i]->Value;
        else
            amplitude = i == 0 ? total0 * (1 - positiveSum) : total0 * p[2 * i]->Value;
        add(amplitude, p[2 * i + 1]->Value);
    }
    if (m == 0) return;
    double d = q[0]->Value;
    if (Normalization == nmBoth) d *= total0;
    for (int i = 0; i < m; ++i) {
        double amplitude;
        if (Normalization == nmPositive)
            amplitude = q[2 * i]->Value;
        else
            amplitude = i == 0 ? -d * (1 + negativeSum) : d * q[2 * i]->Value;
        add(amplitude, q[2 * i + 1]->Value);
    }
}
