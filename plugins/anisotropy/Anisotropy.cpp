// The anisotropy model: its constant, its anisotropy terms, properties,
// curves, storage keys and starting values. The term forms are the shared
// machinery of TTermFormModel.

#include "plugins/anisotropy/Anisotropy.h"

#include <limits>

#include <algorithm>

#include "flow/Curveshift.h"
#include "framework/Dbinfonode.h"
#include "experiment/Fluordataset.h"
#include "experiment/fitcore/Modelcurves.h"
#include "framework/Property.h"
#include "rtl/Numbertext.h"

namespace {

// Only the first property whose name matches exactly (case counts) is erased; an absent name
// changes nothing.
void RemovePropertyNamed(std::vector<std::unique_ptr<TProperty>>& properties, const std::string& name)
{
    auto it = std::find_if(properties.begin(), properties.end(), [&name](const auto& p) { return p->Name() == name; });
    if (it != properties.end()) properties.erase(it);
}

double ValueOf(const TTheoreticalModel& model, const char* name)
{
    // A missing parameter reads as 0, so an absent "Gamma" subtracts no background and an absent
    // "Delta" shifts nothing.
    const TParameter* parameter = model.ParameterWithName(name);
    return parameter != nullptr ? parameter->Value : 0.0;
}

// Puts a curve pointer back when the computation ends, also by an exception.
class TSwappedCurve {
public:
    // The reference is to the pointer slot itself, so the destructor puts back whatever the slot
    // held at construction, even when the computation in between raises.
    TSwappedCurve(double*& slot, double* replacement) : Slot(slot), Saved(slot) { slot = replacement; }
    ~TSwappedCurve() { Slot = Saved; }
    TSwappedCurve(const TSwappedCurve&) = delete;
    TSwappedCurve& operator=(const TSwappedCurve&) = delete;

private:
    double*& Slot;
    double* Saved;
};

}  // namespace

TAnisotropyModel::TAnisotropyModel() : TTermFormModel(TTermPrefixes{"r", "phi", "p_n"}) {}

TAnisotropyModel::~TAnisotropyModel() = default;

// ---------------------------------------------------------------- parameters

void TAnisotropyModel::CreateParameters()
{
    // RInfCreated stops repeated calls from adding a second "r_inf".
    if (FluorescenceAnalysis && Parameters != nullptr) {
        if (!RInfCreated) {
            RInf = AddParameter(MakeParameter("r_inf", 0.0, -0.2, 0.4), -1);
            RInfCreated = true;
        }
        CreateTermParameters();
    }
    TTheoreticalModel::CreateParameters();
}

void TAnisotropyModel::CreateAnisotropyParameters()
{
    if (AnisotropyParameters != nullptr) {
        // Each term takes two parameters, beta then phi, and a negative count counts as zero: 3
        // terms want 6 entries.
        const std::size_t wanted = 2 * static_cast<std::size_t>(std::max(AnisExponentsCount, 0));
        // Room first: a parameter the model took is always among the terms.
        AnisotropyTerms.reserve(wanted);
        while (AnisotropyTerms.size() < wanted) {
            // Pairs are numbered from 1, so with 2 entries already present the next pair is beta2
            // and phi2.
            const int k = static_cast<int>(AnisotropyTerms.size()) / 2 + 1;
            AnisotropyTerms.push_back(
                AddAnisotropyParameter(MakeParameter("beta" + std::to_string(k), 0.2, -0.2, 0.4), -1));
            AnisotropyTerms.push_back(
                AddAnisotropyParameter(MakeParameter("phi" + std::to_string(k), 1.0, 0, 10000), -1));
        }
        // Shrinking removes from the end: going from 3 terms to 1 drops phi3, beta3, phi2 and
        // beta2 in that order. A pointer that is no longer in the anisotropy list is only dropped
        // from the terms.
        while (AnisotropyTerms.size() > wanted) {
            TParameter* last = AnisotropyTerms.back();
            AnisotropyTerms.pop_back();
            const int index = IndexOfAnisotropyParameter(last);
            if (index >= 0) DeleteAnisotropyParameter(index);
        }
    }
    TTheoreticalModel::CreateAnisotropyParameters();
}

void TAnisotropyModel::SetAnisExponentsCount(int count)
{
    if (count < 0)
        throw rtl::Exception("The number of anisotropy terms cannot be negative (" + std::to_string(count) + ")");
    // A negative count is refused before anything changes, and an unchanged count rebuilds
    // nothing.
    if (count == AnisExponentsCount) return;
    AnisExponentsCount = count;
    CreateAnisotropyParameters();
}

void TAnisotropyModel::SetFluorescenceAnalysis(bool on)
{
    TTermFormModel::SetFluorescenceAnalysis(on);
    if (on) return;
    // "r_inf" went with the other parameters; it is made again next time.
    RInf = nullptr;
    RInfCreated = false;
}

void TAnisotropyModel::SetAnisotropyAnalysis(bool on)
{
    TTheoreticalModel::SetAnisotropyAnalysis(on);
    // With the pointers forgotten, the next CreateAnisotropyParameters builds every pair afresh.
    if (!on) AnisotropyTerms.clear();
}

void TAnisotropyModel::GetLinearParameters(TTypifiedList<TParameter>* list)
{
    if (RInf != nullptr) list->Add(RInf);
    // The first parameter of each TermStride-sized group is taken, at most FluorExponentsCount of
    // them, so a count that runs ahead of the parameter list never reads past it.
    const int n = std::min(FluorExponentsCount, static_cast<int>(PositiveTerms.size()) / TermStride);
    for (int i = 0; i < n; ++i) list->Add(PositiveTerms[static_cast<std::size_t>(i * TermStride)]);
}

// ---------------------------------------------------------------- properties

void TAnisotropyModel::CreateProperties()
{
    TTheoreticalModel::CreateProperties();
    Properties.emplace_back(NewCountProperty("ExponentsCount", &FluorExponentsCount, 1, MaxTermCount,
                                             [this](int count) { SetFluorExponentsCount(count); }));
    // The negative-term properties exist only for ptContributions; RemoveProperties makes the same
    // test.
    if (ParametersType == ptContributions) CreateNegativeTermProperties();
}

void TAnisotropyModel::RemoveProperties()
{
    if (ParametersType == ptContributions) RemoveNegativeTermProperties();
    // Removal runs in reverse order of creation: this model's properties first, then the base
    // class's.
    RemovePropertyNamed(Properties, "ExponentsCount");
    TTheoreticalModel::RemoveProperties();
}

void TAnisotropyModel::CreateAnisotropyProperties()
{
    TTheoreticalModel::CreateAnisotropyProperties();
    Properties.emplace_back(NewCountProperty("AnisExponentsCount", &AnisExponentsCount, 1, MaxTermCount,
                                             [this](int count) { SetAnisExponentsCount(count); }));
}

void TAnisotropyModel::RemoveAnisotropyProperties()
{
    RemovePropertyNamed(Properties, "AnisExponentsCount");
    TTheoreticalModel::RemoveAnisotropyProperties();
}

// ---------------------------------------------------------------- curves

void TAnisotropyModel::CalculateModelCurve(TFluorDataSet* dataSet, double shift)
{
    AddTerms(dataSet, shift);
    if (RInf == nullptr) return;
    const double constant = RInf->Value;
    double* total = dataSet->ThTotal;
    const int count = AnalysedPoints(dataSet);
    // The constant lifts every analysed point: an r_inf of 0.1 adds 0.1 to each of the count
    // values that AddTerms produced.
    for (int j = 0; j < count; ++j) total[j] += constant;
}

bool TAnisotropyModel::GetExponentialTerms(TFluorDataSet* dataSet, std::vector<TExponentialTerm>& terms)
{
    terms.clear();
    CollectTerms(dataSet, terms);
    // r_inf is reported as a term with an infinite lifetime, so it acts as a constant, and a zero
    // r_inf is left out.
    if (RInf != nullptr && RInf->Value != 0) terms.push_back({RInf->Value, std::numeric_limits<double>::infinity()});
    return true;
}

void TAnisotropyModel::CalculateAnisotropyCurve(TFluorDataSet* dataSet, double shift)
{
    double* anisotropy = RequireCurve(dataSet->ThAnisotropy, dataSet, "theoretical anisotropy");
    const int count = AnalysedPoints(dataSet);
    const double w = dataSet->GetTimeStep();
    // Amplitudes sit at even indices and correlation times at odd ones, and only whole pairs are
    // used.
    const int k = std::min(AnisExponentsCount, static_cast<int>(AnisotropyTerms.size()) / 2);
    for (int i = 0; i < k; ++i)
        AddExponentialDecay(anisotropy, count, AnisotropyTerms[static_cast<std::size_t>(2 * i)]->Value,
                            AnisotropyTerms[static_cast<std::size_t>(2 * i + 1)]->Value, w, shift);
}

// ---------------------------------------------------------------- storage

void TAnisotropyModel::SaveToDataBase(TDBInfoNode* node)
{
    TTheoreticalModel::SaveToDataBase(node);
    SaveTermKeys(node);
    // The count is saved only while anisotropy is analysed, which LoadFromDataBase mirrors.
    if (AnisotropyAnalysis) node->Fields.Add("AnisExponentsCount=" + rtl::IntToStr(AnisExponentsCount));
}

void TAnisotropyModel::LoadFromDataBase(TDBInfoNode* node)
{
    // The counts are checked before any key applies.
    if (FluorescenceAnalysis) CheckStoredTermCounts(node);
    // Called only for its check: the stored count must lie in 1..MaxTermCount before LoadTermKeys
    // changes anything.
    if (AnisotropyAnalysis) StoredCount(node, "AnisExponentsCount", 1, MaxTermCount);
    LoadTermKeys(node);
    // The pairs are rebuilt to the stored count before TTheoreticalModel::LoadFromDataBase runs.
    if (AnisotropyAnalysis) SetAnisExponentsCount(rtl::StrToInt(node->Value("AnisExponentsCount")));
    TTheoreticalModel::LoadFromDataBase(node);
}

// ---------------------------------------------------------------- starting values

void TAnisotropyModel::SetInitialValues()
{
    TTheoreticalModel::SetInitialValues();
    if (!FluorescenceAnalysis) return;
    // r_inf starts at 0, kept inside its margins.
    if (RInf != nullptr) SetValueInsideMargins(RInf, 0.0);
    // Nothing to average over: the term parameters keep their values.
    if (DataSets.empty()) return;
    const int n = FluorExponentsCount;
    std::vector<double> sums(2 * static_cast<std::size_t>(n), 0.0);
    // Scratch has one slot more than sums because EstimateFromData writes a reference lifetime at
    // index 2n.
    std::vector<double> scratch(2 * static_cast<std::size_t>(n) + 1, 0.0);
    // Each data set gives one estimate and the starting values are their mean: two data sets
    // estimating a lifetime of 2 and 4 start it at 3.
    if (AutoInit) {
        TEstimateBuffers buffers;
        AllocateEstimateBuffers(buffers, false);
        // The estimate writes its results into scratch, where the summing loop reads them.
        buffers.Term.Values = scratch.data();
        for (TFluorDataSet* ds : DataSets) {
            EstimateFromData(ds, buffers);
            for (std::size_t i = 0; i < sums.size(); ++i) sums[i] += scratch[i];
        }
    } else {
        for (TFluorDataSet* ds : DataSets) {
            DefaultEstimates(ds, n, scratch.data());
            for (std::size_t i = 0; i < sums.size(); ++i) sums[i] += scratch[i];
        }
    }
    // DataSets is not empty here, because of the return above.
    for (double& sum : sums) sum /= static_cast<double>(DataSets.size());
    SetEstimatesOfForm(sums.data());
}

void TAnisotropyModel::EstimateFromData(TFluorDataSet* ds, TEstimateBuffers& buffers)
{
    TTermObject<double, long>& term = buffers.Term;
    const int n = FluorExponentsCount;
    // The point count is capped by the buffer length.
    const int c = std::min(AnalysedPoints(ds), static_cast<int>(buffers.Y.size()));
    const int s = ds->StartChannelForAnalysis;
    const double w = ds->GetTimeStep();
    const double* experiment = RequireCurve(ds->Experiment[ccTotal], ds, "experimental");

    for (int i = 0; i < c; ++i) {
        buffers.X[static_cast<std::size_t>(i)] = i * w;
        buffers.Y[static_cast<std::size_t>(i)] = experiment[s + i];
        // X starts at 0 at the first analysed channel, and the variance starts equal to the
        // counts.
        buffers.Variance[static_cast<std::size_t>(i)] = experiment[s + i];
    }
    if (ds->Background && UseBackground && ds->BackgroundCurve != nullptr) {
        const double* background = ds->BackgroundCurve;
        // For polarised data both backgrounds are subtracted, the perpendicular one weighted by
        // 2G, and the variance grows by the weighted perpendicular counts and the squared-weight
        // backgrounds.
        if (ds->Polarization && ds->BackgroundPerpendicular != nullptr && ds->Experiment[ccPerpendicular] != nullptr) {
            const double gammaPar = ValueOf(*this, "Gamma_par");
            const double gammaPerp = ValueOf(*this, "Gamma_perp");
            const double g2 = 2 * ds->SampleGFactor;
            const double* perpendicular = ds->BackgroundPerpendicular;
            const double* experimentPerp = ds->Experiment[ccPerpendicular];
            for (int i = 0; i < c; ++i) {
                buffers.Y[static_cast<std::size_t>(i)] -=
                    gammaPar * background[s + i] + g2 * gammaPerp * perpendicular[s + i];
                buffers.Variance[static_cast<std::size_t>(i)] += g2 * experimentPerp[s + i] +
                                                                 gammaPar * gammaPar * background[s + i] +
                                                                 g2 * gammaPerp * gammaPerp * perpendicular[s + i];
            }
        } else if (!ds->Polarization) {
            // Polarised data that lacks a perpendicular curve or background reaches neither branch
            // and gets no background correction.
            const double gamma = ValueOf(*this, "Gamma");
            for (int i = 0; i < c; ++i) {
                buffers.Y[static_cast<std::size_t>(i)] -= gamma * background[s + i];
                buffers.Variance[static_cast<std::size_t>(i)] += gamma * gamma * background[s + i];
            }
        }
    }
    term.Response = nullptr;
    if (ds->Convolution && UseConvolution && ds->ScatterCurve != nullptr && !buffers.Response.empty()) {
        const int binned = std::min(ds->GetChannelsCount(), static_cast<int>(buffers.Response.size()));
        double* response = buffers.Response.data();
        // The response is copied first, so the shift and the baseline subtraction never touch
        // ScatterCurve.
        std::copy(ds->ScatterCurve, ds->ScatterCurve + binned, response);
        if (!ds->Polarization) {
            const double delta = ValueOf(*this, "Delta");
            if (delta != 0) ShiftCurve(response, delta, binned);
            const double b = ValueOf(*this, "b");
            for (int i = 0; i < binned; ++i) {
                response[i] -= b;
                // Written as a negated test, so NaN is zeroed along with negative values.
                if (!(response[i] >= 0)) response[i] = 0;
            }
        }
        // The response starts at the analysis start channel; if that channel lies beyond the
        // copied part, no response is used.
        if (s < binned) term.Response = response + s;
    }
    term.ValueCount = 2 * n;
    if (ds->IsReference) {
        // The reference lifetime follows the 2n term values as one extra value.
        term.Values[2 * n] = ds->ReferenceLifeTime;
        term.ValueCount += 1;
    }
    term.Count = c;
    term.TimeStep = w;
    term.TimeOffset = 0;
    term.Curves = 1;
    term.Settings[0] = 1;
    // Settings[1] is 1 without convolution, 2 when convolved, and 3 when convolved with a
    // reference.
    term.Settings[1] = !ds->Convolution ? 1 : (ds->IsReference ? 3 : 2);
    term.Settings[2] = 0;
    // A curve the estimate cannot fit gets the default spread rather than
    // zeros or the previous data set's values.
    if (!EstimateRecord(term)) DefaultEstimates(ds, n, term.Values);
    // Cleared so that the next data set does not start with this one's response.
    term.Response = nullptr;
}

void TAnisotropyModel::SetAnisotropyInitialValues()
{
    if (!AnisotropyAnalysis || DataSets.empty()) return;
    const int k = AnisExponentsCount;
    std::vector<double> sums(2 * static_cast<std::size_t>(k), 0.0);
    // Two extra slots: the G factor at 2k and the reference lifetime at 2k+1.
    std::vector<double> scratch(2 * static_cast<std::size_t>(k) + 2, 0.0);
    // The automatic estimate computes the fluorescence model curve, so it runs only while
    // fluorescence is analysed too.
    if (FluorescenceAnalysis && AnisAutoInit) {
        TEstimateBuffers buffers;
        AllocateEstimateBuffers(buffers, true);
        buffers.Term.Values = scratch.data();
        for (TFluorDataSet* ds : DataSets) {
            EstimateAnisotropyFromData(ds, buffers);
            for (std::size_t i = 0; i < sums.size(); ++i) sums[i] += scratch[i];
        }
    } else {
        for (TFluorDataSet* ds : DataSets) {
            DefaultEstimates(ds, k, scratch.data());
            for (std::size_t i = 0; i < sums.size(); ++i) sums[i] += scratch[i];
        }
    }
    for (double& sum : sums) sum /= static_cast<double>(DataSets.size());
    SetAnisotropyEstimates(sums.data());
}

void TAnisotropyModel::EstimateAnisotropyFromData(TFluorDataSet* ds, TEstimateBuffers& buffers)
{
    TTermObject<double, long>& term = buffers.Term;
    const int k = AnisExponentsCount;
    const double* parallel = ds->Experiment[ccParallel];
    const double* perpendicular = ds->Experiment[ccPerpendicular];
    // Without polarised curves there is nothing to estimate from.
    if (!ds->Polarization || parallel == nullptr || perpendicular == nullptr || ds->ThTotal == nullptr) {
        DefaultEstimates(ds, k, term.Values);
        return;
    }
    // Y and Variance hold two curves back to back, parallel then perpendicular, so c is capped at
    // half the buffer: with c = 100 the perpendicular curve fills indices 100 to 199.
    const int c = std::min(AnalysedPoints(ds), static_cast<int>(buffers.Y.size() / 2));
    const int s = ds->StartChannelForAnalysis;
    const double w = ds->GetTimeStep();
    term.Count = c;
    term.TimeStep = w;
    term.TimeOffset = 0;
    const bool background = ds->Background && ds->BackgroundCurve != nullptr && ds->BackgroundPerpendicular != nullptr;
    for (int i = 0; i < c; ++i) {
        const auto j = static_cast<std::size_t>(i);
        buffers.X[j] = i * w;
        double par = parallel[s + i];
        double perp = perpendicular[s + i];
        if (background) {
            par -= ds->BackgroundCurve[s + i];
            perp -= ds->BackgroundPerpendicular[s + i];
        }
        buffers.Y[j] = par;
        buffers.Y[j + static_cast<std::size_t>(c)] = perp;
        buffers.Variance[j] = par;
        buffers.Variance[j + static_cast<std::size_t>(c)] = perp;
    }
    term.Response = nullptr;
    if (ds->Convolution && ds->ScatterCurve != nullptr && !buffers.Response.empty()) {
        const int binned = std::min(ds->GetChannelsCount(), static_cast<int>(buffers.Response.size()));
        std::copy(ds->ScatterCurve, ds->ScatterCurve + binned, buffers.Response.data());
        if (s < binned) term.Response = buffers.Response.data() + s;
    }
    // Zeroed because CalculateModelCurve adds onto ThTotal rather than overwriting it.
    std::fill(buffers.ModelCurve.begin(), buffers.ModelCurve.end(), 0.0);
    {
        // For this block ThTotal points into the buffer, so the data set's own theoretical curve
        // is untouched; the brace puts it back even when a calculation raises.
        TSwappedCurve swap(ds->ThTotal, buffers.ModelCurve.data());
        if (!ds->Convolution)
            CalculateModelCurve(ds, 0);
        else if (!ds->IsReference)
            CalculateConvolvedCurve(ds);
        else
            CalculateReferenceConvolvedCurve(ds);
    }
    // The values are the 2k pair values followed by the sample G factor.
    term.ValueCount = 2 * k + 1;
    term.Values[2 * k] = ds->SampleGFactor;
    if (ds->IsReference) {
        term.Values[2 * k + 1] = ds->ReferenceLifeTime;
        term.ValueCount += 1;
    }
    term.Curves = 2;
    term.Settings[0] = 1;
    term.Settings[1] = !ds->Convolution ? 1 : (ds->IsReference ? 3 : 2);
    // Two curves, and Settings[2] is 1, where EstimateFromData uses one curve and 0.
    term.Settings[2] = 1;
    if (!EstimateRecord(term)) DefaultEstimates(ds, k, term.Values);
    term.Response = nullptr;
}

void TAnisotropyModel::SetAnisotropyEstimates(const double* e)
{
    // The estimates alternate beta and phi per pair, and only whole pairs are set.
    const int k = std::min(AnisExponentsCount, static_cast<int>(AnisotropyTerms.size()) / 2);
    for (int i = 0; i < k; ++i) {
        SetValueInsideMargins(AnisotropyTerms[static_cast<std::size_t>(2 * i)], e[2 * i]);
        SetValueInsideMargins(AnisotropyTerms[static_cast<std::size_t>(2 * i + 1)], e[2 * i + 1]);
    }
}
