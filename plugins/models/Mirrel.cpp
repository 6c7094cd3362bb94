// The multi-exponential autocorrelation model: its constant, the terms at the
// data set's lag times, properties, storage keys and starting values. The
// term forms are the shared machinery of TTermFormModel.

#include "plugins/models/Mirrel.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "framework/Dbinfonode.h"
#include "experiment/Fluordataset.h"
#include "experiment/fitcore/Modelcurves.h"
#include "framework/Property.h"
#include "rtl/Exceptions.h"
#include "rtl/Numbertext.h"

namespace {

// Erases only the first property with this name; a name that is absent leaves the list unchanged.
void RemovePropertyNamed(std::vector<std::unique_ptr<TProperty>>& properties, const std::string& name)
{
    auto it = std::find_if(properties.begin(), properties.end(), [&name](const auto& p) { return p->Name() == name; });
    if (it != properties.end()) properties.erase(it);
}

// A e^(-t_j/τ) added at every lag time; a decay time that is not positive
// adds nothing (its limit for t > 0).
inline void AddLagDecay(double* out, const double* time, int n, double amplitude, double tau)
{
    // The negated test also rejects a NaN decay time, and a zero amplitude skips the loop because
    // it would add nothing.
    if (!(tau > 0) || amplitude == 0) return;
    const double rate = 1 / tau;
    for (int j = 0; j < n; ++j) out[j] += amplitude * std::exp(-time[j] * rate);
}

}  // namespace

TMirrelModel::TMirrelModel() : TTermFormModel(TTermPrefixes{"p", "tau", "p_n"}) {}

TMirrelModel::~TMirrelModel() = default;

// ---------------------------------------------------------------- parameters

TParameter* TMirrelModel::NewPlainAmplitude(int i)
{
    return NewParameter("p" + std::to_string(i), 1.0, 0, 10);
}

TParameter* TMirrelModel::NewDecayTime(int i)
{
    // The last argument grows a hundredfold per term: 10 for i = 1, 1000 for i = 2, 10^5 for i =
    // 3.
    return NewParameter("tau" + std::to_string(i), 1.0, 0, std::pow(10.0, 2 * i - 1));
}

void TMirrelModel::CreateParameters()
{
    // Bg is made only once, and only while the analysis is on and parameters exist; the base
    // creation runs in every case.
    if (FluorescenceAnalysis && Parameters != nullptr) {
        if (Bg == nullptr) {
            Bg = AddParameter(MakeParameter("bg", 1.0, 0, 10, true), 0);
        }
        CreateTermParameters();
    }
    TTheoreticalModel::CreateParameters();
}

void TMirrelModel::SetFluorescenceAnalysis(bool on)
{
    TTermFormModel::SetFluorescenceAnalysis(on);
    // After the base has switched the analysis off, dropping the pointer makes CalculateModelCurve
    // and GetLinearParameters skip the constant.
    if (!on) Bg = nullptr;
}

void TMirrelModel::GetLinearParameters(TTypifiedList<TParameter>* list)
{
    if (Bg != nullptr) list->Add(Bg);
    // The first parameter of every term, whatever the term's width.
    const int n = std::min(FluorExponentsCount, static_cast<int>(PositiveTerms.size()) / TermStride);
    for (int i = 0; i < n; ++i) list->Add(PositiveTerms[static_cast<std::size_t>(i * TermStride)]);
}

// ---------------------------------------------------------------- properties

void TMirrelModel::CreateProperties()
{
    TTheoreticalModel::CreateProperties();
    // The count property accepts 1 … MaxTermCount, and every change goes through
    // SetFluorExponentsCount.
    Properties.emplace_back(NewCountProperty("ExponentsCount", &FluorExponentsCount, 1, MaxTermCount,
                                             [this](int count) { SetFluorExponentsCount(count); }));
    if (ParametersType == ptContributions) CreateNegativeTermProperties();
}

void TMirrelModel::RemoveProperties()
{
    // Removal reverses creation: negative-term properties, then the count, then the base
    // properties.
    if (ParametersType == ptContributions) RemoveNegativeTermProperties();
    RemovePropertyNamed(Properties, "ExponentsCount");
    TTheoreticalModel::RemoveProperties();
}

// ---------------------------------------------------------------- curves

void TMirrelModel::CalculateTermsDecay(TFluorDataSet* dataSet, double)
{
    double* total = RequireCurve(dataSet->ThTotal, dataSet, "theoretical");
    // The lag times are advanced to the first analysed channel so that time[j] pairs with
    // total[j].
    const double* time = RequireCurve(dataSet->Time, dataSet, "lag-time") + dataSet->StartChannelForAnalysis;
    const int count = AnalysedPoints(dataSet);
    const TParameter* const* p = PositiveTerms.data();

    if (ParametersType == ptContributions) {
        // The contributions form yields its own (amplitude, decay time) pairs, so the stride logic
        // below does not apply to it.
        ForEachContributionTerm([&](double amplitude, double tau) { AddLagDecay(total, time, count, amplitude, tau); });
        return;
    }

    const int stride = TermStride;
    const int n = std::min(FluorExponentsCount, static_cast<int>(PositiveTerms.size()) / stride);
    double external = 0;
    // The external value is read only for the two forms that use it; otherwise it stays 0 and is
    // never used.
    if (ParametersType == ptSternVolmer)
        external = dataSet->GetExternalParameter("Concentration");
    else if (ParametersType == ptArrhenius)
        external = dataSet->GetExternalParameter("Temperature");
    for (int i = 0; i < n; ++i) {
        // Apart from the plain form, every term after the first is scaled by the first term's
        // value: p[0] = 2 and p[stride] = 0.5 give amplitude 1.
        const double amplitude =
            ParametersType == ptAmplitudes || i == 0 ? p[stride * i]->Value : p[0]->Value * p[stride * i]->Value;
        double tau;
        // Stern-Volmer (stride 3) gives 1/τ = 1/τ0 + c·k: τ0 = 2, k = 0.5, c = 1 give τ = 1.
        // Arrhenius (stride 4) adds a temperature-dependent rate to 1/τ0, and the plain forms read
        // τ at 2i + 1.
        if (ParametersType == ptSternVolmer)
            tau = 1.0 / (1.0 / p[3 * i + 1]->Value + external * p[3 * i + 2]->Value);
        else if (ParametersType == ptArrhenius)
            tau = 1.0 / (p[4 * i + 2]->Value * std::exp(-p[4 * i + 3]->Value / (8316.96 * external)) +
                         1.0 / p[4 * i + 1]->Value);
        else
            tau = p[2 * i + 1]->Value;
        AddLagDecay(total, time, count, amplitude, tau);
    }
}

void TMirrelModel::CalculateModelCurve(TFluorDataSet* dataSet, double shift)
{
    CalculateTermsDecay(dataSet, shift);
    // Without Bg the curve is the sum of the terms alone.
    if (Bg == nullptr) return;
    const double constant = Bg->Value;
    double* total = dataSet->ThTotal;
    const int count = AnalysedPoints(dataSet);
    for (int j = 0; j < count; ++j) total[j] += constant;
}

// ---------------------------------------------------------------- fit

void TMirrelModel::PrepareOptimization(TFitParameterList* list)
{
    // Prepared becomes true only when the base preparation returns normally; if that call throws,
    // the flag stays false.
    Prepared = false;
    TTermFormModel::PrepareOptimization(list);
    Prepared = true;
}

void TMirrelModel::FinishOptimization(TFitParameterList* list)
{
    // After a preparation that failed before the held fractions were taken
    // out, the fractions were never derived: they keep their values.
    const bool failed = !Prepared;
    // The artifact values are captured before the base finish can change them, and are restored
    // below only when preparation did not finish and the same parameter objects are still in
    // place.
    TParameter* positive = PositiveArtifact;
    TParameter* negative = NegativeArtifact;
    const double positiveValue = positive != nullptr ? positive->Value : 0;
    const double negativeValue = negative != nullptr ? negative->Value : 0;
    // Cleared here so that a later finish without a completed preparation counts as failed.
    Prepared = false;
    TTermFormModel::FinishOptimization(list);
    if (!failed) return;
    if (positive != nullptr && positive == PositiveArtifact) positive->SetValue(positiveValue);
    if (negative != nullptr && negative == NegativeArtifact) negative->SetValue(negativeValue);
}

// ---------------------------------------------------------------- storage

void TMirrelModel::SaveToDataBase(TDBInfoNode* node)
{
    TTheoreticalModel::SaveToDataBase(node);
    // The term keys are written after the base description.
    SaveTermKeys(node);
}

void TMirrelModel::LoadFromDataBase(TDBInfoNode* node)
{
    if (FluorescenceAnalysis) {
        // The presence and count checks run before any key is applied, and the term keys are
        // loaded before the base description.
        if (node->Fields.IndexOfName("ParametersType") < 0)
            throw rtl::Exception("The stored model description has no \"ParametersType\"");
        CheckStoredTermCounts(node);
        LoadTermKeys(node);
    }
    TTheoreticalModel::LoadFromDataBase(node);
}

// ---------------------------------------------------------------- starting values

void TMirrelModel::GuessTerms(const TFluorDataSet* ds, int n, double* out)
{
    const double step = ds->GetTimeStep();
    const int count = AnalysedPoints(ds);
    // The end point is the lag before the last analysed one, so at least two points are needed.
    const double end = count >= 2 && ds->Time != nullptr ? ds->Time[ds->StartChannelForAnalysis + count - 2] : 0.0;
    const bool usable = step > 0 && end > 0 && std::isfinite(step) && std::isfinite(end);
    const double low = usable ? std::log10(step) : 0.0;
    // With step 0.001, end 10 and n = 3: low = −3 and spacing = 1, so the decay times are 0.01,
    // 0.1 and 1, each stored after its amplitude.
    const double spacing = usable ? (std::log10(end) - low) / (n + 1) : 0.0;
    for (int q = 1; q <= n; ++q) {
        out[2 * q - 2] = 1;
        out[2 * q - 1] = usable ? std::pow(10.0, low + q * spacing) : 1.0;
    }
}

bool TMirrelModel::PrepareEstimate(TFluorDataSet* ds, TEstimateBuffers& buffers)
{
    TTermObject<double, long>& term = buffers.Term;
    const int n = FluorExponentsCount;
    // The point count is capped by the buffer length so the writes below stay inside it.
    const int c = std::min(AnalysedPoints(ds), static_cast<int>(buffers.Y.size()));
    const int s = ds->StartChannelForAnalysis;
    const double w = ds->GetTimeStep();
    const double* experiment = ds->Experiment[ccTotal];
    if (experiment == nullptr || c <= 0) return false;
    for (int i = 0; i < c; ++i) {
        const auto j = static_cast<std::size_t>(i);
        // X is an even grid from 0 at the time step, not the data set's lag times.
        buffers.X[j] = i * w;
        // The estimate sees the correlation minus its baseline of 1, weighted by the raw
        // correlation value.
        buffers.Y[j] = experiment[s + i] - 1;
        buffers.Variance[j] = experiment[s + i];
    }
    // Correlation curves carry no instrument response or background.
    term.Response = nullptr;
    term.ValueCount = 2 * n;
    term.Count = c;
    term.TimeStep = w;
    term.TimeOffset = 0;
    // One curve, response kind 1 (none) and the anisotropy flag off.
    term.Curves = 1;
    term.Settings[0] = 1;
    term.Settings[1] = 1;
    term.Settings[2] = 0;
    if (!EstimateRecord(term)) return false;
    // Any non-finite amplitude or time rejects the estimate, so the caller falls back to
    // GuessTerms.
    for (int i = 0; i < 2 * n; ++i)
        if (!std::isfinite(term.Values[i])) return false;
    return true;
}

void TMirrelModel::SetInitialValues()
{
    TTheoreticalModel::SetInitialValues();
    if (!FluorescenceAnalysis || Parameters == nullptr) return;
    if (Bg != nullptr) SetValueInsideMargins(Bg, 1.0);
    // Nothing to average over: the term parameters keep their values.
    if (DataSets.empty()) return;
    const int n = FluorExponentsCount;
    std::vector<double> sums(2 * static_cast<std::size_t>(n), 0.0);
    std::vector<double> scratch(2 * static_cast<std::size_t>(n) + 1, 0.0);
    TEstimateBuffers buffers;
    if (AutoInit) {
        // Buffers exist only for AutoInit, and Values points into scratch, so the estimate writes
        // straight into it.
        AllocateEstimateBuffers(buffers, false);
        buffers.Term.Values = scratch.data();
    }
    for (TFluorDataSet* ds : DataSets) {
        // Each data set contributes either its estimate or its guess, through the same scratch
        // array.
        if (!AutoInit || !PrepareEstimate(ds, buffers)) GuessTerms(ds, n, scratch.data());
        for (std::size_t i = 0; i < sums.size(); ++i) sums[i] += scratch[i];
    }
    // The values are averaged entry by entry: decay times 1 and 3 from two data sets give 2.
    for (double& sum : sums) sum /= static_cast<double>(DataSets.size());
    // The averaged interleaved (amplitude, time) pairs go to the current term form.
    SetEstimatesOfForm(sums.data());
}
