// A model during a fit: the multinomial normalisation (one linear parameter
// held out of the fit and computed so that the model's counts equal the
// data's), the admissibility check of proposed points, and forward-difference
// derivatives for the optimisation method.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "framework/Baseconstraint.h"
#include "SysLib/Conversions.h"
#include "experiment/Fluordataset.h"
#include "experiment/fitcore/Modelcurves.h"
#include "experiment/fitcore/Thmodel.h"
#include "rtl/Exceptions.h"
#include "rtl/Numbertext.h"
#include "rtl/Scopeguard.h"

namespace {

// A fit-time array. Memory that runs out here is a memory failure like any
// other: the fit that needed the array names itself in the user's words.
void Allocate(double*& array, int count)
{
    FreeDoubleArray(array);
    if (count > 0 && !AllocateDoubleArray(array, count)) throw std::bad_alloc();
}

// Puts a parameter's value back when the computation ends, also by an
// exception; nothing without a parameter.
auto ValueRestored(TParameter* parameter)
{
    return rtl::TScopeGuard([parameter, value = parameter != nullptr ? parameter->Value : 0.0] {
        if (parameter != nullptr) parameter->SetValue(value);
    });
}

// Puts a model's pointer back when the computation ends.
auto PointerRestored(TParameter*& slot)
{
    return rtl::TScopeGuard([&slot, saved = slot]() noexcept { slot = saved; });
}

}  // namespace

void TTheoreticalModel::FreeFitArrays()
{
    NormalizationParameter = nullptr;
    // The held curves belong to one fit: its data and its window.
    HeldCurves.Valid = false;
    HeldCurves.CountsKnown = false;
    HeldCurves.Parameter = nullptr;
    std::vector<double>().swap(HeldCurves.AtOne);
    FreeDoubleArray(NormalizationCurve);
    FreeDoubleArray(SavedParameterValues);
    delete LinearParameters;  // the entries are the model's own parameters
    LinearParameters = nullptr;
}

double TTheoreticalModel::SumArray(const double* values, int n)
{
    double sum = 0;
    for (int i = 0; i < n; ++i) sum += values[i];
    return sum;
}

// ---------------------------------------------------------------- preparation

void TTheoreticalModel::GetLinearParameters(TTypifiedList<TParameter>*) {}

void TTheoreticalModel::PrepareOptimization(TFitParameterList* list)
{
    if (!KeepMultinomialNormalization) return;
    FreeFitArrays();
    LinearParameters = new TTypifiedList<TParameter>;
    GetLinearParameters(LinearParameters);
    Allocate(SavedParameterValues, std::max(ParameterCount(), LinearParameters->Count()));
    if (!DataSets.empty()) Allocate(NormalizationCurve, std::max(DataSets.front()->AnalysedChannelsCount, 1));
    ChooseNormalizationParameter();
    if (NormalizationParameter == nullptr) throw rtl::Exception(NormalizationFailureText());

    TParameter* held = NormalizationParameter;
    held->SetFixed(true);
    held->SetOptimizationIndex(-1);
    NormalizationPosition = -1;
    if (list == nullptr) return;
    auto it = std::find(list->begin(), list->end(), static_cast<TParameterBase*>(held));
    if (it == list->end()) return;
    NormalizationPosition = static_cast<int>(it - list->begin());
    list->erase(it);
    for (std::size_t j = static_cast<std::size_t>(NormalizationPosition); j < list->size(); ++j)
        (*list)[j]->SetOptimizationIndex((*list)[j]->OptimizationIndex - 1);
}

void TTheoreticalModel::FinishOptimization(TFitParameterList* list)
{
    if (!KeepMultinomialNormalization) return;
    if (TParameter* held = NormalizationParameter) {
        held->SetFixed(false);
        const int position = NormalizationPosition;
        if (list != nullptr && position >= 0 && static_cast<std::size_t>(position) <= list->size()) {
            held->SetOptimizationIndex(position);
            for (std::size_t j = static_cast<std::size_t>(position); j < list->size(); ++j)
                (*list)[j]->SetOptimizationIndex((*list)[j]->OptimizationIndex + 1);
            list->insert(list->begin() + position, held);
        }
    }
    FreeFitArrays();
    NormalizationPosition = -1;
}

// ---------------------------------------------------------------- normalisation
//
// The criterion compares model and data only from the data set's criterion
// start on. The model's counts must equal the data's over exactly those
// channels: normalised over the whole window instead, a model could move
// counts into or out of the skipped channels and drive the deviance below 0.

namespace {

// The measured counts over the criterion channels.
double CriterionCounts(const TFluorDataSet* ds)
{
    const int n = AnalysedPoints(ds);
    const int skipped = CriterionOffset(ds, n);
    const double* data = RequireCurve(ds->Experiment[ccTotal], ds, "experimental");
    return TTheoreticalModel::SumArray(data + ds->StartChannelForAnalysis + skipped, n - skipped);
}

}  // namespace

// The deviance leaves out the channels where the model is not positive.
// Were the measured value positive there, the model would keep the data's
// counts by giving the compared channels more than the data have, and the
// deviance would fall below 0 for describing the data worse: that is no
// admissible multinomial model.
bool TTheoreticalModel::PositiveWhereMeasured(double held)
{
    TFluorDataSet* first = DataSet(0);
    const int n = AnalysedPoints(first);
    const int skipped = CriterionOffset(first, n);
    const double* data =
        RequireCurve(first->Experiment[ccTotal], first, "experimental") + first->StartChannelForAnalysis;
    TParameter* parameter = NormalizationParameter;
    parameter->SetValue(held);
    if (CombineHeldCurvesOn && HeldCurves.Full && HeldCurvesAreCurrent() &&
        n <= static_cast<int>(HeldCurves.AtOne.size())) {
        // The curve at the held value, as CombineHeldCurves writes it.
        const double* atZero = NormalizationCurve;
        const double* atOne = HeldCurves.AtOne.data();
        for (int i = skipped; i < n; ++i)
            if (data[i] > 0 && !(atZero[i] + held * (atOne[i] - atZero[i]) > 0)) return false;
        return true;
    }
    // Computed into a scratch curve, the data set's own theory left alone;
    // the held parameter set aside, so that the curve does not compute its
    // value again.
    double* curve = Scratch(2, std::max(n, 1));
    {
        const auto putBack = PointerRestored(NormalizationParameter);
        NormalizationParameter = nullptr;
        TCurveSwap swap(first->ThTotal, curve);
        CalculateDataSetCurve(first, true);
    }
    for (int i = skipped; i < n; ++i)
        if (data[i] > 0 && !(curve[i] > 0)) return false;
    return true;
}

double TTheoreticalModel::CurveSumInto(double* target)
{
    TFluorDataSet* first = DataSet(0);
    const int n = std::min(AnalysedPoints(first), first->AnalysedChannelsCount);
    const int skipped = CriterionOffset(first, n);
    const auto putBack = PointerRestored(NormalizationParameter);
    NormalizationParameter = nullptr;  // so that the curve does not recompute it
    // Computed into a normalisation curve, a curve that needs a convolution
    // with a response only gets the sum of its convolution (Modelcurves.cpp):
    // O(n) instead of a convolution. The curve clears what it computes into.
    TCurveSwap swap(first->ThTotal, target);
    CalculateDataSetCurve(first, true);
    return SumArray(target + skipped, n - skipped);
}

double TTheoreticalModel::NormalizationCurveSum()
{
    TFluorDataSet* first = DataSet(0);
    if (NormalizationCurve == nullptr) Allocate(NormalizationCurve, std::max(first->AnalysedChannelsCount, 1));
    return CurveSumInto(NormalizationCurve);
}

bool TTheoreticalModel::IsNormalizationCurve(const double* curve) const
{
    return curve != nullptr &&
           (curve == NormalizationCurve || (!HeldCurves.AtOne.empty() && curve == HeldCurves.AtOne.data()));
}

void TTheoreticalModel::WriteHeldKey(std::vector<double>& key) const
{
    key.clear();
    for (const std::vector<TParameter*>* list : {Parameters, AnisotropyParameters})
        if (list != nullptr)
            for (const TParameter* parameter : *list)
                if (parameter != NormalizationParameter) key.push_back(parameter->Value);
}

bool TTheoreticalModel::HeldCurvesAreCurrent() const
{
    if (!HeldCurves.Valid || HeldCurves.Parameter != NormalizationParameter || NormalizationParameter == nullptr)
        return false;
    std::size_t k = 0;
    for (const std::vector<TParameter*>* list : {Parameters, AnisotropyParameters})
        if (list != nullptr)
            for (const TParameter* parameter : *list) {
                if (parameter == NormalizationParameter) continue;
                // Compared as numbers would let -0 stand for 0 and never find
                // a NaN equal: the very values are the key.
                if (k >= HeldCurves.Key.size() ||
                    std::memcmp(&HeldCurves.Key[k], &parameter->Value, sizeof(double)) != 0)
                    return false;
                ++k;
            }
    return k == HeldCurves.Key.size();
}

bool TTheoreticalModel::CombineHeldCurves(TFluorDataSet* ds, double held)
{
    if (!CombineHeldCurvesOn || DataSets.empty() || ds != DataSets.front() || !HeldCurves.Full ||
        !HeldCurvesAreCurrent())
        return false;
    const int n = std::min(AnalysedPoints(ds), ds->AnalysedChannelsCount);
    if (n > static_cast<int>(HeldCurves.AtOne.size())) return false;
    const double* atZero = NormalizationCurve;
    const double* atOne = HeldCurves.AtOne.data();
    double* curve = RequireCurve(ds->ThTotal, ds, "theoretical");
    for (int i = 0; i < n; ++i) curve[i] = atZero[i] + held * (atOne[i] - atZero[i]);
    return true;
}

double TTheoreticalModel::NormalizationValue(const bool flags[], const double values[])
{
    return PlacedHeldValue(NormalizationParameter, HeldNormalizationValue(flags, values));
}

namespace {

// Relative to the counts the held value is computed from. A refit from a fit
// that left a free linear parameter on its margin asks the one it now holds
// for that margin, computed anew from sums over thousands of channels: it
// comes back off it by some 1e-15 of those sums, more after cancellation.
// 1e-9 of them is far above that and far below any change a fit makes.
constexpr double HeldRoundingTolerance = 1e-9;

}  // namespace

double TTheoreticalModel::PlacedHeldValue(const TParameter* parameter, const THeldValue& held)
{
    // On the margin itself, not a rounding error past it: every later check
    // (a copy into the sliding windows, a margin typed in, the fit's own)
    // then finds it inside, and it shows as on its margin.
    if (held.Value < parameter->LeftMargin && parameter->LeftMargin - held.Tolerance <= held.Value)
        return parameter->LeftMargin;
    if (held.Value > parameter->RightMargin && held.Value <= parameter->RightMargin + held.Tolerance)
        return parameter->RightMargin;
    return held.Value;
}

bool TTheoreticalModel::HeldInMargins(const TParameter* parameter, const THeldValue& held)
{
    return parameter->IsInMargins(PlacedHeldValue(parameter, held));
}

TTheoreticalModel::THeldValue TTheoreticalModel::HeldNormalizationValue(const bool flags[], const double values[])
{
    TFluorDataSet* first = DataSet(0);
    if (!HeldCurves.CountsKnown) {
        HeldCurves.Counts = CriterionCounts(first);
        HeldCurves.CountsKnown = true;
    }
    const double s = HeldCurves.Counts;

    const int count = ParameterCount();
    std::vector<TParameter*>& parameters = *Parameters;
    if (SavedParameterValues == nullptr) Allocate(SavedParameterValues, count);
    for (int i = 0; i < count; ++i) SavedParameterValues[i] = parameters[static_cast<std::size_t>(i)]->Value;
    const rtl::TScopeGuard restore([this, count] {
        for (int i = 0; i < count; ++i) (*Parameters)[static_cast<std::size_t>(i)]->SetValue(SavedParameterValues[i]);
    });

    if (values != nullptr)
        for (TParameter* parameter : parameters) {
            const int j = parameter->OptimizationIndex;
            // Fixed parameters are out of the fit whatever index they last had.
            if (!parameter->Fixed && j >= 0 && flags[j]) parameter->SetValue(values[j]);
        }
    if (HeldCurvesAreCurrent()) return HeldCurves.Held;

    // The curve is linear in the held parameter: two evaluations give its
    // offset and slope, whatever the other linear parameters contribute.
    // Both curves are kept for the curve at the value they give.
    HeldCurves.Valid = false;
    HeldCurves.SumOnly = false;
    const int size = std::max(first->AnalysedChannelsCount, 1);
    if (NormalizationCurve == nullptr) Allocate(NormalizationCurve, size);
    if (static_cast<int>(HeldCurves.AtOne.size()) < size) HeldCurves.AtOne.resize(static_cast<std::size_t>(size));
    WriteHeldKey(HeldCurves.Key);
    NormalizationParameter->SetValue(0);
    const double t0 = CurveSumInto(NormalizationCurve);
    NormalizationParameter->SetValue(1);
    const double t1 = CurveSumInto(HeldCurves.AtOne.data()) - t0;
    const double scale = HeldRoundingTolerance * (std::fabs(s) + std::fabs(t0));
    HeldCurves.Held = t1 == 0 ? THeldValue{s - t0, scale} : THeldValue{(s - t0) / t1, scale / std::fabs(t1)};
    HeldCurves.Parameter = NormalizationParameter;
    HeldCurves.Valid = true;
    // A model that sets parameters of its own while it computes its curve
    // (a fraction that follows from the others) needs its curve computed: a
    // combination would leave those parameters as they were.
    HeldCurves.Full = !HeldCurves.SumOnly && HeldCurvesAreCurrent();
    return HeldCurves.Held;
}

namespace {

// The fewest significant digits that read back to x: two different numbers
// never give the same text.
std::string ExactText(double x)
{
    for (int digits = 1; digits < 17; ++digits) {
        const std::string text = rtl::FloatToStrGeneral(x, digits);
        double back = 0;
        if (rtl::TryStrToFloat(text, back) && back == x) return text;
    }
    return rtl::FloatToStrGeneral(x, 17);
}

struct TMarginTexts {
    std::string Value, Left, Right;
};

// A value and its margins in the display form, unless it makes the value
// look like a margin it differs from: then each with all its digits.
TMarginTexts MarginTexts(double value, double left, double right)
{
    TMarginTexts shown{FormatNumber3(value), FormatNumber3(left), FormatNumber3(right)};
    if ((shown.Value == shown.Left && value != left) || (shown.Value == shown.Right && value != right))
        shown = {ExactText(value), ExactText(left), ExactText(right)};
    return shown;
}

}  // namespace

std::string TTheoreticalModel::NormalizationFailureText()
{
    std::string text = NormalizationFailure;
    if (LinearParameters == nullptr || DataSets.empty()) return text;
    // The first free linear parameter is the one the user would change: say
    // the value the data's counts ask of it against its margins. A window
    // whose counts lie below what the other terms already give asks for a
    // value below the margins (a baseline above the data).
    for (TParameter* parameter : *LinearParameters) {
        if (parameter->Fixed) continue;
        double needed = 0;
        NormalizationParameter = parameter;
        try {
            needed = NormalizationValue();
        } catch (const std::exception&) {
            NormalizationParameter = nullptr;
            return text;
        }
        NormalizationParameter = nullptr;
        const TMarginTexts shown = MarginTexts(needed, parameter->LeftMargin, parameter->RightMargin);
        return text + ": the counts of the data ask for " + parameter->Name + " = " + shown.Value +
               ", outside its margins " + shown.Left + " .. " + shown.Right +
               "; widen those margins, or change the fixed parameters or the analysed channels";
    }
    // No free parameter enters the curve linearly: a fit would change the
    // model's counts with nothing to bring them back to the data's.
    if (LinearParameters->Count() == 0) return text + ": no parameter of the model scales its counts";
    std::string names;
    for (const TParameter* parameter : *LinearParameters) names += (names.empty() ? "" : ", ") + parameter->Name;
    return text + ": the parameters that scale the model's counts (" + names +
           ") are all fixed; clear Fixed on one of them";
}

void TTheoreticalModel::ChooseNormalizationParameter()
{
    NormalizationParameter = nullptr;
    if (LinearParameters == nullptr || DataSets.empty()) return;
    // Among the parameters that can hold the counts inside their margins,
    // the first that also gives an admissible model at the starting point
    // (see PositiveWhereMeasured): from an inadmissible start the fit could
    // only run further into such models.
    TParameter* inMargins = nullptr;
    for (TParameter* parameter : *LinearParameters) {
        if (parameter->Fixed) continue;
        NormalizationParameter = parameter;
        const THeldValue held = HeldNormalizationValue();
        if (!HeldInMargins(parameter, held)) continue;
        if (inMargins == nullptr) inMargins = parameter;
        if (AnisotropyFit) return;
        const auto back = ValueRestored(parameter);
        if (PositiveWhereMeasured(PlacedHeldValue(parameter, held))) return;
    }
    if (inMargins != nullptr) {
        NormalizationParameter = inMargins;
        return;
    }
    for (TParameter* parameter : *LinearParameters) {
        if (parameter->Fixed) continue;
        NormalizationParameter = parameter;
        if (ScaleLinearParameters()) return;
    }
    NormalizationParameter = nullptr;
}

bool TTheoreticalModel::ScaleLinearParameters()
{
    TParameter* held = NormalizationParameter;
    TFluorDataSet* first = DataSet(0);
    const double s = CriterionCounts(first);
    std::vector<TParameter*> linear(LinearParameters->begin(), LinearParameters->end());
    std::vector<double> saved;
    for (TParameter* parameter : linear) saved.push_back(parameter->Value);
    auto restore = [&] {
        for (std::size_t i = 0; i < linear.size(); ++i) linear[i]->SetValue(saved[i]);
    };

    double ta = 0, tb = 0, c = 0;
    {
        const rtl::TScopeGuard back(restore);
        held->SetValue(0);
        ta = NormalizationCurveSum();
        for (TParameter* parameter : linear)
            if (!parameter->Fixed) parameter->SetValue(0);
        tb = NormalizationCurveSum();
        // The held parameter's own slope, measured as a difference like in
        // NormalizationValue.
        for (TParameter* parameter : linear) parameter->SetValue(0);
        const double base = NormalizationCurveSum();
        held->SetValue(1);
        c = NormalizationCurveSum() - base;
    }

    const double a = ta - tb;
    if (a == 0) return false;
    const double d = s - tb;
    double lower = (d - c * held->RightMargin) / a;
    double upper = (d - c * held->LeftMargin) / a;
    // Dividing by a negative factor turns the interval round.
    if (lower > upper) std::swap(lower, upper);
    for (TParameter* parameter : linear) {
        const double v = parameter->Value;
        if (parameter->Fixed || v == 0) continue;
        double low = parameter->LeftMargin / v;
        double high = parameter->RightMargin / v;
        if (low > high) std::swap(low, high);
        lower = std::max(lower, low);
        upper = std::min(upper, high);
    }
    if (!(lower <= upper)) return false;
    const double k = (lower + upper) / 2;
    // The scaled values stay only when the held parameter can then hold the
    // counts inside its margins.
    rtl::TScopeGuard back(restore);
    for (TParameter* parameter : linear)
        if (!parameter->Fixed && parameter->Value != 0) parameter->SetValue(parameter->Value * k);
    const bool inside = HeldInMargins(held, HeldNormalizationValue());
    if (inside) back.Commit();
    return inside;
}

// ---------------------------------------------------------------- checks

void TTheoreticalModel::CheckParameters(bool flags[], const double values[])
{
    auto check = [&](std::vector<TParameter*>* parameters, std::vector<TBaseConstraint*>* constraints) {
        if (parameters != nullptr)
            for (TParameter* parameter : *parameters) {
                const int j = parameter->OptimizationIndex;
                if (parameter->Fixed || j < 0) continue;
                flags[j] = flags[j] && parameter->IsInMargins(values[j]);
            }
        if (constraints != nullptr)
            for (TBaseConstraint* constraint : *constraints) constraint->Check(flags, values);
    };
    if (FluorescenceAnalysis) check(Parameters, Constraints);
    if (AnisotropyAnalysis && AnisotropyFit) check(AnisotropyParameters, AnisotropyConstraints);
    if (NormalizationParameter == nullptr) return;
    const THeldValue held = HeldNormalizationValue(flags, values);
    bool admissible = HeldInMargins(NormalizationParameter, held);
    if (admissible && !AnisotropyFit) {
        std::vector<TParameter*>& parameters = *Parameters;
        // Every value comes back afterwards, the held parameter's too.
        std::vector<double> saved;
        saved.reserve(parameters.size());
        for (const TParameter* parameter : parameters) saved.push_back(parameter->Value);
        auto restore = [&] {
            for (std::size_t i = 0; i < saved.size(); ++i) parameters[i]->SetValue(saved[i]);
        };
        {
            const rtl::TScopeGuard back(restore);
            for (TParameter* parameter : parameters) {
                const int j = parameter->OptimizationIndex;
                if (!parameter->Fixed && j >= 0 && flags[j]) parameter->SetValue(values[j]);
            }
            admissible = PositiveWhereMeasured(PlacedHeldValue(NormalizationParameter, held));
        }
        // From a point that is itself inadmissible every step is let
        // through, so that the fit can leave it.
        if (!admissible) {
            const rtl::TScopeGuard back(restore);
            admissible = !PositiveWhereMeasured(NormalizationValue());
        }
    }
    if (!admissible)
        for (TParameter* parameter : *Parameters)
            if (!parameter->Fixed && parameter->OptimizationIndex >= 0) flags[parameter->OptimizationIndex] = false;
}

// ---------------------------------------------------------------- derivatives

template <typename F>
void TTheoreticalModel::ForEachUnfixed(F&& f)
{
    if (Parameters != nullptr)
        for (std::size_t i = 0; i < Parameters->size(); ++i)
            if (!(*Parameters)[i]->Fixed) f((*Parameters)[i], static_cast<int>(i), false);
    if (AnisotropyFit && AnisotropyParameters != nullptr)
        for (std::size_t i = 0; i < AnisotropyParameters->size(); ++i)
            if (!(*AnisotropyParameters)[i]->Fixed) f((*AnisotropyParameters)[i], static_cast<int>(i), true);
}

void TTheoreticalModel::AssignDerivativeIndexes()
{
    int points = 0;
    for (const TFluorDataSet* ds : DataSets) points += AnalysedPoints(ds);
    if (AnisotropyFit) points *= 2;
    int rows = 0;
    ForEachUnfixed([&](TParameter* parameter, int, bool) {
        parameter->AssignDerivativeIndexes();
        parameter->SetDerivativeIndex(this, rows++);
    });
    TotalPoints = points;
    const long long count = static_cast<long long>(rows) * points;
    if (count > 0x7fffffff) throw rtl::Exception("Too many derivative values for the fit");
    Allocate(Derivatives, static_cast<int>(count));
}

void TTheoreticalModel::CalculateDerivatives(int order)
{
    if (order != 1)
        throw rtl::Exception("The model computes first derivatives only, not derivatives of order " +
                             rtl::IntToStr(order));
    if (Derivatives == nullptr) return;
    ForEachUnfixed([&](TParameter* parameter, int i, bool anisotropy) {
        double* row = Derivatives + static_cast<std::ptrdiff_t>(parameter->GetDerivativeIndex(this)) * TotalPoints;
        for (TFluorDataSet* ds : DataSets) {
            const bool convolved = ds->Convolution;
            const bool reference = ds->IsReference;
            if (!AnisotropyFit) {
                if (!convolved)
                    CalculateDerivative(ds, row, i);
                else if (!reference)
                    CalculateConvolvedDerivative(ds, row, i);
                else
                    CalculateReferenceConvolvedDerivative(ds, row, i);
                row += AnalysedPoints(ds);
                continue;
            }
            if (!anisotropy) {
                if (!convolved)
                    CalculatePolarizedDerivative(ds, row, i);
                else if (!reference)
                    CalculateConvolvedPolarizedDerivative(ds, row, i);
                else
                    CalculateReferenceConvolvedPolarizedDerivative(ds, row, i);
            } else {
                if (!convolved)
                    CalculateAnisotropyDerivative(ds, row, i);
                else if (!reference)
                    CalculateConvolvedAnisotropyDerivative(ds, row, i);
                else
                    CalculateReferenceConvolvedAnisotropyDerivative(ds, row, i);
            }
            row += 2 * AnalysedPoints(ds);
        }
    });
}

namespace {

// The forward-difference step of a parameter: 5 % of its value, or of its
// margin span at 0. A step that cannot move the value would give a
// meaningless (infinite or NaN) derivative.
double StepOf(const TParameter* parameter)
{
    const double v = parameter->Value;
    const double h = v != 0 ? 0.05 * v : 0.05 * (parameter->RightMargin - parameter->LeftMargin);
    if (h == 0 || !std::isfinite(h) || !std::isfinite(v + h) || v + h == v)
        throw rtl::Exception("Cannot compute the derivative for the parameter \"" + parameter->Name + "\": its value " +
                             rtl::FloatToStr(v) + " and margins give no usable step");
    return h;
}

}  // namespace

void TTheoreticalModel::DifferenceDerivative(TFluorDataSet* ds, double* out, TParameter* parameter, bool polarized)
{
    const int n = AnalysedPoints(ds);
    const double h = StepOf(parameter);
    const double v = parameter->Value;
    // The curve computation writes every point of the curves it is given.
    if (!polarized) {
        {
            const auto heldBack = ValueRestored(NormalizationParameter);
            const auto back = ValueRestored(parameter);
            TCurveSwap swap(ds->ThTotal, out);
            parameter->SetValue(v + h);
            CalculateDataSetCurve(ds, true);
        }
        const double* base = ds->ThTotal;
        for (int i = 0; i < n; ++i) out[i] = (out[i] - base[i]) / h;
        return;
    }
    {
        const auto heldBack = ValueRestored(NormalizationParameter);
        const auto back = ValueRestored(parameter);
        TCurveSwap total(ds->ThTotal, Scratch(2, n));
        TCurveSwap anisotropy(ds->ThAnisotropy, Scratch(3, n));
        TCurveSwap parallel(ds->ThParallel, out);
        TCurveSwap perpendicular(ds->ThPerpendicular, out + n);
        parameter->SetValue(v + h);
        CalculateDataSetCurve(ds, true);
    }
    const double* parallel = ds->ThParallel;
    const double* perpendicular = ds->ThPerpendicular;
    for (int i = 0; i < n; ++i) {
        out[i] = (out[i] - parallel[i]) / h;
        out[n + i] = (out[n + i] - perpendicular[i]) / h;
    }
}

void TTheoreticalModel::CalculateDerivative(TFluorDataSet* ds, double* out, int parameter)
{
    DifferenceDerivative(ds, out, Parameter(parameter), false);
}

void TTheoreticalModel::CalculateConvolvedDerivative(TFluorDataSet* ds, double* out, int parameter)
{
    DifferenceDerivative(ds, out, Parameter(parameter), false);
}

void TTheoreticalModel::CalculateReferenceConvolvedDerivative(TFluorDataSet* ds, double* out, int parameter)
{
    DifferenceDerivative(ds, out, Parameter(parameter), false);
}

void TTheoreticalModel::CalculatePolarizedDerivative(TFluorDataSet* ds, double* out, int parameter)
{
    DifferenceDerivative(ds, out, Parameter(parameter), true);
}

void TTheoreticalModel::CalculateAnisotropyDerivative(TFluorDataSet* ds, double* out, int parameter)
{
    DifferenceDerivative(ds, out, AnisotropyParameter(parameter), true);
}

void TTheoreticalModel::CalculateConvolvedPolarizedDerivative(TFluorDataSet* ds, double* out, int parameter)
{
    DifferenceDerivative(ds, out, Parameter(parameter), true);
}

void TTheoreticalModel::CalculateConvolvedAnisotropyDerivative(TFluorDataSet* ds, double* out, int parameter)
{
    DifferenceDerivative(ds, out, AnisotropyParameter(parameter), true);
}

void TTheoreticalModel::CalculateReferenceConvolvedPolarizedDerivative(TFluorDataSet* ds, double* out, int parameter)
{
    DifferenceDerivative(ds, out, Parameter(parameter), true);
}

void TTheoreticalModel::CalculateReferenceConvolvedAnisotropyDerivative(TFluorDataSet* ds, double* out, int parameter)
{
    DifferenceDerivative(ds, out, AnisotropyParameter(parameter), true);
}

void TTheoreticalModel::CalculateAnisotropyCurveDerivative(TFluorDataSet* ds, double* out, int index)
{
    TParameter* parameter = AnisotropyParameter(index);
    const int n = AnalysedPoints(ds);
    const double h = StepOf(parameter);
    const double v = parameter->Value;
    std::fill(out, out + n, 0.0);
    {
        const auto back = ValueRestored(parameter);
        TCurveSwap swap(ds->ThAnisotropy, out);
        parameter->SetValue(v + h);
        CalculateAnisotropyCurve(ds, 0);
    }
    const double* base = ds->ThAnisotropy;
    for (int i = 0; i < n; ++i) out[i] = (out[i] - base[i]) / h;
}

void TTheoreticalModel::FreeDerivativeIndexes()
{
    ForEachUnfixed([](TParameter* parameter, int, bool) { parameter->FreeDerivativeIndexes(); });
    FreeDoubleArray(Derivatives);
    TotalPoints = 0;
}
