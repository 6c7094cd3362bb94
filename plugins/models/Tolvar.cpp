// The triplet-state FCS model: parameters, curve, fit-time normalisation and
// constraint, storage and starting values.

#include "plugins/models/Tolvar.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "framework/Baseconstraint.h"
#include "framework/Dbinfonode.h"
#include "plugins/models/Fcsfit.h"
#include "experiment/Fluordataset.h"
#include "experiment/fitcore/Modelcurves.h"
#include "framework/Property.h"
#include "rtl/Numbertext.h"

namespace {

// Default diffusion time of component k (1-based) in milliseconds, and its
// right margin in the data's unit.
double DefaultTimeMs(int k)
{
    // Component k's default time grows tenfold per component: k=1 gives 0.1, k=2 gives 1, k=3
    // gives 10.
    return 0.1 * std::pow(10.0, k - 1);
}

}  // namespace

TTTripletCorrSpectrModel::TTTripletCorrSpectrModel()
{
    // Each property writes through its setter lambda rather than straight into the field, so an
    // edit of either value rebuilds the parameters as well as storing it.
    auto triplet = std::make_unique<TBooleanProperty>();
    triplet->SetName("Has Triplet");
    triplet->SetValuePointer(&HasTriplet, [this](bool on) { SetHasTriplet(on); });
    triplet->EditorKind = pekFixedList;
    triplet->RecalculateOnChange = true;
    triplet->OnChange = [this] { Invalidate(); };
    Properties.push_back(std::move(triplet));

    auto count = std::make_unique<TIntProperty>();
    count->SetName("ComponentsCount");
    count->SetValuePointer(&ComponentsCount, [this](int n) { SetComponentsCount(n); });
    count->SetMin(1);
    count->SetMax(MaxComponents);
    count->RecalculateOnChange = true;
    count->OnChange = [this] { Invalidate(); };
    Properties.push_back(std::move(count));
}

TTTripletCorrSpectrModel::~TTTripletCorrSpectrModel() = default;

// ---------------------------------------------------------------- parameters

int TTTripletCorrSpectrModel::ComponentPosition() const
{
    // -1 tells AddParameter to append, so with the triplet pair present new components go ahead of
    // it and the pair stays last.
    return Ftrip != nullptr ? IndexOfParameter(Ftrip) : -1;
}

void TTTripletCorrSpectrModel::AddFractionParameter(int k)
{
    // A new fraction starts at an equal share, e.g. 1/3 each when ComponentsCount is 3.
    Components.push_back(
        AddParameter(MakeParameter("F" + std::to_string(k), 1.0 / ComponentsCount, 0, 1), ComponentPosition()));
}

void TTTripletCorrSpectrModel::AddTimeParameter(int k)
{
    // The margins run from 1e-6 up to 10^(2k-1): 10 for T1, 1000 for T2, 100000 for T3.
    Components.push_back(
        AddParameter(MakeParameter("T" + std::to_string(k), DefaultTimeMs(k), 1e-6, std::pow(10.0, 2 * k - 1)),
                     ComponentPosition()));
}

void TTTripletCorrSpectrModel::CreateParameters()
{
    // Outside analysis, or without a parameter list, only the base runs. Bg, N and a are appended
    // first, then the triplet pair, and components are inserted before that pair. The result is N,
    // a, F1, T1, …, Ftrip, Ttrip, the order SetInitialValues relies on.
    if (FluorescenceAnalysis && Parameters != nullptr) {
        if (Bg == nullptr) {
            Bg = AddParameter(MakeParameter("bg", 1, 0, 10, true), -1);
            N = AddParameter(MakeParameter("N", 1, 0.001, 100), -1);
            A = AddParameter(MakeParameter("a", 5, 0.5, 20), -1);
        }
        if (PendingTripletChange > 0 && Ftrip == nullptr) {
            Ftrip = AddParameter(MakeParameter("Ftrip", 0.1, 0, 1), -1);
            Ttrip = AddParameter(MakeParameter("Ttrip", 0.01, 1e-9, 1), -1);
        } else if (PendingTripletChange < 0 && Ftrip != nullptr) {
            // Both pointers are cleared after deletion, so ComponentPosition appends again and
            // CalculateModelCurve drops the triplet factor.
            DeleteParameter(IndexOfParameter(Ttrip));
            DeleteParameter(IndexOfParameter(Ftrip));
            Ttrip = Ftrip = nullptr;
        }
        PendingTripletChange = 0;

        // There are two parameters per component, so three components want six entries.
        const std::size_t want = static_cast<std::size_t>(ParametersPerComponent * ComponentsCount);
        if (Components.size() < want) {
            // When growing, the existing fractions (even indices) are reset to the new equal
            // share. Going from 2 to 3 components, F1 and F2 become 1/3 like the new F3.
            for (std::size_t i = 0; i < Components.size(); i += 2) Components[i]->SetValue(1.0 / ComponentsCount);
            // Room first: a parameter the model took is always among the
            // components.
            Components.reserve(want);
            while (Components.size() < want) {
                // Both parameters of a new component share one k: with size 2 the next pair is F2,
                // T2.
                const int k = static_cast<int>(Components.size()) / 2 + 1;
                AddFractionParameter(k);
                AddTimeParameter(k);
            }
        }
        // Shrinking pops T then F of the last component. If that F was the held F1, the fit must
        // no longer restore it.
        while (Components.size() > want) {
            TParameter* last = Components.back();
            Components.pop_back();
            if (last == HeldFraction) HeldFraction = nullptr;
            const int index = IndexOfParameter(last);
            if (index >= 0) DeleteParameter(index);
        }
    }
    TTheoreticalModel::CreateParameters();
}

void TTTripletCorrSpectrModel::SetComponentsCount(int count)
{
    // The property keeps edits in range; a stored count does not pass it.
    count = std::clamp(count, 1, MaxComponents);
    // Returning on an unchanged count keeps the current parameters and their values.
    if (count == ComponentsCount) return;
    ComponentsCount = count;
    CreateParameters();
}

void TTTripletCorrSpectrModel::SetHasTriplet(bool on)
{
    // When the analysis is off no pair exists to delete, so turning the triplet off records
    // nothing. Turning it on records a creation for when the analysis starts.
    if (on == HasTriplet) return;
    HasTriplet = on;
    // Without parameters the pair is made (or not) when the analysis starts.
    if (Parameters == nullptr || !FluorescenceAnalysis)
        PendingTripletChange = on ? +1 : 0;
    else
        PendingTripletChange = on ? +1 : -1;
    CreateParameters();
}

void TTTripletCorrSpectrModel::SetFluorescenceAnalysis(bool on)
{
    TTheoreticalModel::SetFluorescenceAnalysis(on);
    // After switching off, every pointer is cleared. PendingTripletChange is set so the next
    // CreateParameters remakes the pair only if HasTriplet.
    if (on) return;
    // The base deleted every parameter and constraint.
    Bg = N = A = Ftrip = Ttrip = nullptr;
    Components.clear();
    HeldFraction = nullptr;
    HeldFractionIndex = -1;
    RatioConstraint = nullptr;
    PendingTripletChange = HasTriplet ? +1 : 0;
}

void TTTripletCorrSpectrModel::GetLinearParameters(TTypifiedList<TParameter>* list)
{
    if (Bg != nullptr) list->Add(Bg);
    if (N != nullptr) list->Add(N);
}

// ---------------------------------------------------------------- curve

void TTTripletCorrSpectrModel::CalculateModelCurve(TFluorDataSet* dataSet, double)
{
    if (Bg == nullptr) return;
    // Components alternate fraction and time: c[2k] is F(k+1) and c[2k+1] is T(k+1).
    const int n = static_cast<int>(Components.size()) / 2;
    TParameter* const* c = Components.data();
    // During a fit F1 is recomputed on every evaluation from the others: F2=0.3 and F3=0.2 give
    // F1=0.5.
    if (HeldFraction != nullptr) {
        double others = 0;
        for (int k = 1; k < n; ++k) others += c[2 * k]->Value;
        HeldFraction->SetValue(1 - others);
    }
    double* total = RequireCurve(dataSet->ThTotal, dataSet, "theoretical");
    const double* time = RequireCurve(dataSet->Time, dataSet, "lag-time") + dataSet->StartChannelForAnalysis;
    const int count = AnalysedPoints(dataSet);
    const double bg = Bg->Value;
    const double particles = N->Value;
    // After InvertN, N already holds 1/N, so it multiplies directly. With N=4 the amplitude is
    // 0.25 either way.
    const double amplitude = InFit && KeepMultinomialNormalization ? particles : 1 / particles;
    const double a2 = A->Value * A->Value;
    const bool triplet = Ftrip != nullptr;
    const double ftrip = triplet ? Ftrip->Value : 0;
    const double ttrip = triplet ? Ttrip->Value : 0;
    // With Ftrip=0.1 the scale is 0.111, so trip(0)=1.111, decaying to 1 over Ttrip.
    const double tripletScale = triplet ? ftrip / (1 - ftrip) : 0;
    for (int i = 0; i < count; ++i) {
        const double t = time[i];
        double sum = 0;
        for (int k = 0; k < n; ++k) {
            const double T = c[2 * k + 1]->Value;
            // At t = T with a=5 (a²=25), a component contributes F/(2·√1.04) ≈ 0.49 F.
            sum += c[2 * k]->Value / ((1 + t / T) * std::sqrt(1 + t / (a2 * T)));
        }
        const double trip = triplet ? 1 + tripletScale * std::exp(-t / ttrip) : 1.0;
        // The model adds onto ThTotal rather than overwriting it.
        total[i] += bg + amplitude * trip * sum;
    }
}

// ---------------------------------------------------------------- fit

void TTTripletCorrSpectrModel::InvertN()
{
    // Worked case: value 2 with margins [0.001, 100] becomes 0.5 with margins [0.01, 1000].
    SavedN = N->Value;
    SavedLeft = N->LeftMargin;
    SavedRight = N->RightMargin;
    N->SetLeftMargin(1 / SavedRight);
    // InvertedN is kept so FinishOptimization can tell an untouched value from a fitted one.
    InvertedN = 1 / SavedN;
    N->SetValue(InvertedN);
    N->SetRightMargin(1 / SavedLeft);
    NInverted = true;
}

void TTTripletCorrSpectrModel::PrepareOptimization(TFitParameterList* list)
{
    // Held state is reset before the base runs, so a hold from an earlier fit is never restored
    // twice.
    InFit = true;
    NInverted = false;
    HeldFraction = nullptr;
    HeldFractionIndex = -1;
    TTheoreticalModel::PrepareOptimization(list);
    if (KeepMultinomialNormalization && N != nullptr) InvertN();

    // The constraint is configured by saving its settings into a node, editing Operation,
    // RightSideValue and List1 there, and loading them back.
    RatioConstraint = AddConstraint("Ratio");
    {
        TDBInfoNode root;
        root.Add();
        RatioConstraint->SaveToDataBase(&root);
        TDBInfoNode* settings = root.SubNode(0);
        std::string names;
        // The loop starts at 2 and steps by 2, collecting F2 … Fn as CRLF-separated names. With
        // one component the list is empty.
        for (std::size_t k = 2; k < Components.size(); k += 2) names += Components[k]->Name + "\r\n";
        settings->SetValue("Operation", "LessThan");
        settings->SetValue("RightSideValue", "1");
        settings->SetValue("List1", names);
        RatioConstraint->LoadFromDataBase(&root);
    }

    // F1 follows from the others. A fraction the user fixed is not in the
    // list: it keeps its value and nothing is held.
    if (Components.empty() || list == nullptr) return;
    // Worked case: list [N, a, F1, T1] with indices 0–3. F1 at position 2 is removed, and T1's
    // optimization index drops from 3 to 2.
    TParameter* f1 = Components.front();
    auto it = std::find(list->begin(), list->end(), static_cast<TParameterBase*>(f1));
    if (it == list->end()) return;
    HeldFraction = f1;
    f1->SetFixed(true);
    f1->SetOptimizationIndex(-1);
    HeldFractionIndex = static_cast<int>(it - list->begin());
    list->erase(it);
    for (std::size_t j = static_cast<std::size_t>(HeldFractionIndex); j < list->size(); ++j)
        (*list)[j]->SetOptimizationIndex((*list)[j]->OptimizationIndex - 1);
}

void TTTripletCorrSpectrModel::FinishOptimization(TFitParameterList* list)
{
    // This undoes PrepareOptimization. F1 returns to its old list position (equal to size means
    // the end), and each later entry's index moves up by one.
    if (RatioConstraint != nullptr) DeleteConstraint(RatioConstraint);
    RatioConstraint = nullptr;
    if (HeldFraction != nullptr) {
        HeldFraction->SetFixed(false);
        if (list != nullptr && HeldFractionIndex >= 0 && static_cast<std::size_t>(HeldFractionIndex) <= list->size()) {
            HeldFraction->SetOptimizationIndex(HeldFractionIndex);
            for (std::size_t j = static_cast<std::size_t>(HeldFractionIndex); j < list->size(); ++j)
                (*list)[j]->SetOptimizationIndex((*list)[j]->OptimizationIndex + 1);
            list->insert(list->begin() + HeldFractionIndex, HeldFraction);
        }
    }
    HeldFraction = nullptr;
    HeldFractionIndex = -1;
    if (NInverted && N != nullptr) {
        // Untouched since the inversion (a preparation that failed later):
        // the exact value comes back, not its double reciprocal.
        const double value = N->Value == InvertedN ? SavedN : 1 / N->Value;
        // The margins and value are restored in the reverse order of InvertN.
        N->SetLeftMargin(SavedLeft);
        N->SetValue(value);
        N->SetRightMargin(SavedRight);
    }
    NInverted = false;
    // InFit is cleared even when the base throws, so later curve evaluations do not keep treating
    // N as inverted.
    try {
        TTheoreticalModel::FinishOptimization(list);
    } catch (...) {
        InFit = false;
        throw;
    }
    InFit = false;
}

// ---------------------------------------------------------------- storage

void TTTripletCorrSpectrModel::SaveToDataBase(TDBInfoNode* node)
{
    TTheoreticalModel::SaveToDataBase(node);
    // ComponentsCount is stored beside the base's data. LoadFromDataBase applies it first, so the
    // component parameters exist before the base loads their values.
    node->Fields.Add("ComponentsCount=" + rtl::IntToStr(ComponentsCount));
}

void TTTripletCorrSpectrModel::LoadFromDataBase(TDBInfoNode* node)
{
    SetComponentsCount(rtl::StrToInt(node->Value("ComponentsCount")));
    TTheoreticalModel::LoadFromDataBase(node);
}

// ---------------------------------------------------------------- starting values

void TTTripletCorrSpectrModel::SetInitialValues()
{
    if (Bg == nullptr) return;
    const int n = static_cast<int>(Components.size()) / 2;
    const bool triplet = Ftrip != nullptr;
    // N, a, F1, T1, …, Fn, Tn (ms) [, Ftrip, Ttrip (ms)]: the fit's vector.
    const int m = 2 + 2 * n + (triplet ? 2 : 0);
    // Worked case: two components with the triplet give m=8 and defaults [1, 5, 0.5, 0.1, 0.5, 1,
    // 0.1, 0.01].
    std::vector<double> defaults(static_cast<std::size_t>(m));
    defaults[0] = 1;
    defaults[1] = 5;
    for (int k = 1; k <= n; ++k) {
        defaults[static_cast<std::size_t>(2 * k)] = 1.0 / n;
        defaults[static_cast<std::size_t>(2 * k + 1)] = DefaultTimeMs(k);
    }
    if (triplet) {
        defaults[static_cast<std::size_t>(m - 2)] = 0.1;
        defaults[static_cast<std::size_t>(m - 1)] = 0.01;
    }
    std::vector<double> v = defaults;

    // Only the first data set is fitted. Its lag times are scaled by 1000 into milliseconds to
    // match the defaults.
    if (AutoInit && !DataSets.empty() && n > 0) {
        TFluorDataSet* ds = DataSets.front();
        const int c = AnalysedPoints(ds);
        const int s = ds->StartChannelForAnalysis;
        if (c > 0 && ds->Time != nullptr && ds->Experiment[ccTotal] != nullptr && ds->Weights[ccTotal] != nullptr) {
            std::vector<double> t(static_cast<std::size_t>(c)), f(static_cast<std::size_t>(c));
            for (int i = 0; i < c; ++i) t[static_cast<std::size_t>(i)] = 1000 * ds->Time[s + i];
            fcsfit::FcsTask task;
            // The data and weights are offset by the same start channel as the times, so all three
            // arrays cover the analysed window.
            task.y = ds->Experiment[ccTotal] + s;
            task.f = f.data();
            task.w = ds->Weights[ccTotal] + s;
            task.t = t.data();
            task.P = v.data();
            task.m = m;
            task.count = c;
            // The fit kind follows whether the triplet pair exists, matching the length m of P.
            task.kind = triplet ? 2 : 1;
            TFcsFit fcs(task);
            // A fit that fails leaves the defaults in place.
            if (!std::isfinite(static_cast<double>(fcsfit::FitFcs(fcs)))) v = defaults;
        }
    }
    // Anything the fit left that is not a number keeps its default.
    for (std::size_t i = 0; i < v.size(); ++i)
        if (!std::isfinite(v[i])) v[i] = defaults[i];
    // Milliseconds to the data's unit.
    for (int k = 1; k <= n; ++k) v[static_cast<std::size_t>(2 * k + 1)] *= 0.001;
    if (triplet) v[static_cast<std::size_t>(m - 1)] *= 0.001;

    // Bg is not in the fit vector and is always set to 1 unless fixed.
    if (!Bg->Fixed) SetValueInsideMargins(Bg, 1);
    // The targets list is built in the same order as v, so v[i] belongs to targets[i].
    std::vector<TParameter*> targets{N, A};
    targets.insert(targets.end(), Components.begin(), Components.end());
    if (triplet) {
        targets.push_back(Ftrip);
        targets.push_back(Ttrip);
    }
    for (std::size_t i = 0; i < targets.size(); ++i) {
        TParameter* p = targets[i];
        if (p->Fixed) continue;
        const double x = v[i];
        const double left = p->LeftMargin;
        const double right = p->RightMargin;
        // A value outside the margins is placed 5% of the range inside them. For N in [0.001,
        // 100], x=150 gives 100 − 4.99995 = 95.00005.
        if (x > right)
            p->SetValue(right - std::fabs(0.05 * (right - left)));
        else if (x < left)
            p->SetValue(left + std::fabs(0.05 * (right - left)));
        else
            p->SetValue(x);
    }
}
