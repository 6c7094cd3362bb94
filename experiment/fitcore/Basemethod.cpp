#include "experiment/fitcore/Basemethod.h"

#include <cmath>

#include "experiment/fitcore/Basecriterion.h"
#include "SysLib/Conversions.h"
#include "framework/Dbinfonode.h"
#include "SysLib/Errors.h"
#include "SysLib/Numerics.h"
#include "experiment/fitcore/Thmodel.h"
#include "rtl/Exceptions.h"
#include "rtl/Hooks.h"
#include "rtl/Messagebox.h"
#include "rtl/Numbertext.h"
#include "rtl/Scopeguard.h"

namespace {

const char* const NotFound = "-";

}  // namespace

TBaseMethod::TBaseMethod()
{
    SetCriterion(nullptr);
}

TBaseMethod::~TBaseMethod() = default;

void TBaseMethod::SetCriterion(TBaseCriterion* criterion)
{
    if (criterion == Criterion) return;
    Criterion = criterion;
    AfterSetCriterion();
}

int TClosingLines::Hold(const std::string& text, int line)
{
    if (line >= HeldBase) {
        Lines.at(static_cast<std::size_t>(line - HeldBase)).Text = text;
        return line;
    }
    Lines.push_back({text, line});
    return line >= 0 ? line : HeldBase + static_cast<int>(Lines.size()) - 1;
}

void TClosingLines::WriteTo(const TMessageEvent& sink) const
{
    if (!sink) return;
    for (const TLine& line : Lines) sink(line.Text, line.Line);
}

int TBaseMethod::Message(const std::string& text, int line) const
{
    if (!OnMessage) return -1;
    if (Closing != nullptr) return Closing->Hold(text, line);
    return OnMessage(text, line);
}

TBaseMethod::TRunResult TBaseMethod::TakeLastRun() noexcept
{
    TRunResult taken = std::move(RunResult);
    RunResult = TRunResult();
    return taken;
}

bool TBaseMethod::IsAnisotropyFit() const
{
    // A run always has a model; without one there is nothing polarised.
    return Models && !Models->empty() && Models->front() && Models->front()->AnisotropyFit;
}

void TBaseMethod::WriteValueLines(int lastLine, bool final) const
{
    WriteValueLines(lastLine, final, CriterionValue, ParallelValue, PerpendicularValue);
}

void TBaseMethod::WriteValueLines(int lastLine, bool final, double total, double parallel, double perpendicular) const
{
    const std::string type = Criterion->GetType();
    const std::string value = final ? " final value:" : " value:";
    if (IsAnisotropyFit()) {
        // The total line of the final values has a blank before the number,
        // the others do not.
        Message("Total " + type + value + (final ? " " : "") + FormatNumber3(total), lastLine - 2);
        Message("Parallel " + type + value + FormatNumber3(parallel), lastLine - 1);
        Message("Perpendicular " + type + value + FormatNumber3(perpendicular), lastLine);
    } else {
        Message(type + value + " " + FormatNumber3(total), lastLine);
    }
}

void TBaseMethod::Execute()
{
    // The run's record, assigned on every way out: a run that stops early
    // or fails leaves its own, never an earlier run's.
    TRunResult run;
    const rtl::TScopeGuard recorded([this, &run]() noexcept {
        Closing = nullptr;
        RunResult = std::move(run);
    });
    FinalValueLine = -1;
    if (!Criterion) {
        Message("Cannot execute analysis because target fit criterion is absent.");
        return;
    }
    if (ParameterCount() == 0) {
        Message("Cannot execute analysis because no fit parameters detected");
        return;
    }

    bool failed = false;
    std::string errorText;
    StopFlag = false;
    const bool anisotropy = IsAnisotropyFit();
    const std::string type = Criterion->GetType();

    Message(anisotropy ? "Anisotropy analysis:" : "Analysis is running...");
    CriterionValue = Criterion->Value;
    ParallelValue = Criterion->ParallelValue;
    PerpendicularValue = Criterion->PerpendicularValue;

    int lastLine = -1;
    try {
        InitMethod();
        if (OnMessage) {
            if (anisotropy) {
                Message("Total " + type + " value:" + FormatNumber3(CriterionValue));
                Message("Parallel " + type + " value:" + FormatNumber3(ParallelValue));
                lastLine = Message("Perpendicular " + type + " value:" + FormatNumber3(PerpendicularValue));
            } else {
                lastLine = Message(type + " value: " + FormatNumber3(CriterionValue));
            }
        }
        for (int iteration = 0; iteration < MaxIterations; ++iteration) {
            if (CanFinish()) break;
            if (!MethodIteration()) break;
            if (StopFlag) break;
            if (OnMessage) WriteValueLines(lastLine, false);
        }
    } catch (const rtl::Exception& e) {
        failed = true;
        errorText = e.Message();
    } catch (...) {
        // Not a fit failure (memory that ran out, among others): the run
        // still ends cleanly before it passes on. (No scope guard: on the
        // way out that ends normally, a failure of FinishMethod itself, which
        // writes the final point, is the run's to report, not to swallow.)
        FinishMethod();
        throw;
    }
    FinishMethod();

    // What the fit keeps is the criterion at its final point as the run
    // leaves it; the closing lines say it only once that evaluation has
    // passed, so that a fit failing there ends with its failure alone.
    if (!failed) {
        try {
            EvaluateResult(run);
        } catch (const rtl::Exception& e) {
            failed = true;
            errorText = e.Message();
        }
    }

    // A run that fails from here on keeps no margins and no evaluated
    // result: what it names would stand beside a result that is not the
    // fit's. The lines it closed with so far stay in its record.
    rtl::TScopeGuard forget([&run]() noexcept {
        run.EndedOnMargin.clear();
        run.Evaluated = false;
    });
    Closing = &run.ClosingLines;
    if (!failed)
        for (const TParameterBase* parameter : ParametersOnMargin()) run.EndedOnMargin.push_back(parameter->Name);
    if (OnMessage && !failed) {
        // Named before the first line is written, so that memory running
        // out in naming them leaves no line behind.
        const std::string margins = MarginsText();
        Message("Done");
        // The values the fit keeps: those of its result.
        WriteValueLines(lastLine, true, Criterion->Value, Criterion->ParallelValue, Criterion->PerpendicularValue);
        FinalValueLine = lastLine;
        if (!margins.empty()) Message(margins);
        Message("");
    }

    if (CIAnalysis && !StopFlag && !failed) {
        Message("Analysis of Confidential intervals:");
        Message("  (Confidential probability: " + rtl::FloatToStr(Criterion->CIProbability) + ")");
        try {
            CalculateConfidentialIntervals();
            // The intervals moved the parameters and the curves: the
            // result is evaluated again where the fit ended.
            EvaluateResult(run);
        } catch (const rtl::Exception& e) {
            failed = true;
            errorText = e.Message();
        }
        if (!failed) {
            Message("Done");
            Message("");
        }
    }

    if (failed) throw rtl::Exception(errorText);
    forget.Commit();
    // The run's values become those it keeps; the intervals above were
    // computed from the lowest value the method reached, as the method
    // compares its points.
    CriterionValue = Criterion->Value;
    ParallelValue = Criterion->ParallelValue;
    PerpendicularValue = Criterion->PerpendicularValue;
}

void TBaseMethod::EvaluateResult(TRunResult& run)
{
    Criterion->CalculateResult();
    run.Evaluated = true;
}

std::vector<const TParameterBase*> TBaseMethod::ParametersOnMargin() const
{
    // The parameters the models hold for the counts are fitted too: they
    // take their places in the list as the models give them back.
    std::vector<const TParameterBase*> fitted(Parameters->begin(), Parameters->end());
    if (Models)
        for (auto it = Models->rbegin(); it != Models->rend(); ++it) {
            const TTheoreticalModel* model = *it;
            if (model == nullptr || model->NormalizationParameter == nullptr) continue;
            const int position = model->NormalizationPosition;
            if (position >= 0 && static_cast<std::size_t>(position) <= fitted.size())
                fitted.insert(fitted.begin() + position, model->NormalizationParameter);
        }
    std::vector<const TParameterBase*> onMargin;
    for (const TParameterBase* parameter : fitted)
        if (parameter->OnMargin() != TMarginSide::None) onMargin.push_back(parameter);
    return onMargin;
}

std::string TBaseMethod::MarginsText() const
{
    std::string names;
    for (const TParameterBase* parameter : ParametersOnMargin())
        names += (names.empty() ? "" : ", ") + parameter->Name + " = " + FormatNumber3(parameter->Value) + " (" +
                 MarginSideName(parameter->OnMargin()) + ")";
    return names.empty() ? names : "Ended on a margin: " + names;
}

void TBaseMethod::SaveToDataBase(TDBInfoNode* node)
{
    node->Fields.Add(std::string("CIAnalysis=") + (CIAnalysis ? "True" : "False"));
}

void TBaseMethod::LoadFromDataBase(TDBInfoNode* node)
{
    CIAnalysis = node->Value("CIAnalysis") == "True";
}

void TBaseMethod::InitMethod()
{
    ValidFlagCount = ParameterCount();
    ValidFlags = std::make_unique<bool[]>(static_cast<std::size_t>(ValidFlagCount));
}

void TBaseMethod::FinishMethod()
{
    ValidFlags.reset();
    ValidFlagCount = 0;
}

bool TBaseMethod::CanFinish()
{
    rtl::ProcessMessages();
    return false;
}

void TBaseMethod::CheckParametersRange(const double* oldValues, double* newValues)
{
    const int n = ParameterCount();
    // A subclass may evaluate a point outside InitMethod/FinishMethod, or
    // after the parameter list changed; the flags are then made to fit.
    if (!ValidFlags || ValidFlagCount != n) {
        ValidFlagCount = n;
        ValidFlags = std::make_unique<bool[]>(static_cast<std::size_t>(n));
    }
    for (int i = 0; i < n; ++i) ValidFlags[i] = true;
    if (Models) {
        for (TTheoreticalModel* model : *Models)
            if (model) model->CheckParameters(ValidFlags.get(), newValues);
    }
    for (int i = 0; i < n; ++i)
        if (!ValidFlags[i]) newValues[i] = oldValues[i];
}

double TBaseMethod::CalculatePointCriterionValue(const double* oldValues, double* newValues)
{
    CheckParametersRange(oldValues, newValues);
    const int n = ParameterCount();
    for (int i = 0; i < n; ++i) (*Parameters)[i]->SetValue(newValues[i]);
    Criterion->Calculate();
    const double value = Criterion->Value;
    if (value < CriterionValue) {
        CriterionValue = value;
        if (IsAnisotropyFit()) {
            ParallelValue = Criterion->ParallelValue;
            PerpendicularValue = Criterion->PerpendicularValue;
        }
    }
    return value;
}

void TBaseMethod::ReportKeptValues(double value, double parallel, double perpendicular)
{
    CriterionValue = value;
    ParallelValue = parallel;
    PerpendicularValue = perpendicular;
    if (OnMessage && FinalValueLine >= 0 && Criterion) WriteValueLines(FinalValueLine, true);
}

bool TBaseMethod::PointParametersInRange(const double* values) const
{
    const int n = ParameterCount();
    for (int i = 0; i < n; ++i)
        if (!(*Parameters)[i]->IsInMargins(values[i])) return false;
    return true;
}

// --- Confidence intervals ---

void TBaseMethod::CalculateConfidentialIntervals()
{
    if (!CIMethod) {
        Message("CI Analysis method: Standard Errors");
        CIByStandardErrors();
    } else {
        Message("CI Analysis method: Exhaustive Search");
        CIByExhaustiveSearch();
    }
}

void TBaseMethod::CIByStandardErrors()
{
    GetStandardErrors();
    const int n = ParameterCount();
    const long double quantile = Criterion->GetCIQuantile(n);
    for (int i = 0; i < n && !StopFlag; ++i) {
        TParameterBase* parameter = (*Parameters)[i];
        if (!parameter->NeedsCIAnalysis || parameter->LeftDeviation == NotFound ||
            parameter->RightDeviation == NotFound)
            continue;
        const double value = parameter->Value;
        Message("");
        Message("Parameter - " + parameter->Name + ":" + " Value: " + FormatNumber3(value));
        // RightDeviation holds the diagonal element of the inverse curvature
        // matrix; a negative one gives NaN and so no bounds.
        const long double variance = rtl::StrToFloat(parameter->RightDeviation);
        const double deviation = static_cast<double>(std::sqrt(variance * CriterionValue) * quantile);
        Message("Deviation:" + FormatNumber3(deviation));

        const bool smallEnough = std::fabs(deviation) < std::fabs(value);
        const double lower = value - deviation;
        if (smallEnough && parameter->IsInMargins(lower)) {
            parameter->LeftDeviation = rtl::FloatToStr(lower);
            Message("Left bound: " + FormatNumber3(lower));
        } else {
            parameter->LeftDeviation = NotFound;
            Message("Left bound value was not found...");
        }
        const double upper = value + deviation;
        if (smallEnough && parameter->IsInMargins(upper)) {
            parameter->RightDeviation = rtl::FloatToStr(upper);
            Message("Right bound: " + FormatNumber3(upper));
        } else {
            parameter->RightDeviation = NotFound;
            Message("Right bound value was not found...");
        }
    }
}

void TBaseMethod::RestoreOtherParameters(int index)
{
    // While the searched parameter is out, entry j of Parameters is saved
    // entry j below it and j + 1 from it on.
    const int n = ParameterCount();
    for (int j = 0; j < n; ++j) (*Parameters)[j]->SetValue(SavedValues[j < index ? j : j + 1]);
}

void TBaseMethod::Refit(const std::string& failureText)
{
    if (ParameterCount() == 0) return;
    try {
        InitMethod();
        for (int iteration = 0; iteration < MaxIterations && !StopFlag; ++iteration) {
            if (CanFinish() || !MethodIteration()) break;
        }
    } catch (const rtl::Exception&) {
        rtl::MessageBox(failureText, "Analysis Error", rtl::TMsgIcon::Error);
    } catch (...) {
        // Memory, among others, ends the search: the refit still gives back
        // what InitMethod took. (No scope guard, as in Execute: a failure of
        // FinishMethod on the normal way out is reported.)
        FinishMethod();
        throw;
    }
    FinishMethod();
}

void TBaseMethod::TakeOutOfFit(TParameterBase* parameter, int index)
{
    Parameters->erase(Parameters->begin() + index);
    parameter->SetFixed(true);
    parameter->SetOptimizationIndex(-1);
    for (int j = index; j < ParameterCount(); ++j) {
        TParameterBase* other = (*Parameters)[j];
        other->SetOptimizationIndex(other->OptimizationIndex - 1);
    }
}

void TBaseMethod::PutBackIntoFit(TParameterBase* parameter, int index)
{
    parameter->SetValue(SavedValues[index]);
    parameter->SetFixed(false);
    parameter->SetOptimizationIndex(index);
    for (int j = index; j < ParameterCount(); ++j) {
        TParameterBase* other = (*Parameters)[j];
        other->SetOptimizationIndex(other->OptimizationIndex + 1);
    }
    Parameters->insert(Parameters->begin() + index, parameter);
}

bool TBaseMethod::FindLocalRange(TParameterBase* parameter, int index, double threshold, TCIDirection direction,
                                 double& lower, double& upper)
{
    const int d = direction;
    const double value = parameter->Value;
    double step = 0;
    double limit = 0;
    if (value == 0) {
        limit = d < 0 ? parameter->LeftMargin : parameter->RightMargin;
        step = 0.01 * limit;
    } else {
        step = d * 0.01 * std::fabs(value);
        limit = value + d * std::fabs(value);
        if (d < 0 && limit < parameter->LeftMargin) limit = parameter->LeftMargin;
        if (d > 0 && limit > parameter->RightMargin) limit = parameter->RightMargin;
    }
    // A zero step (a value of 0 with a margin of 0 on this side, or a value
    // too small to take a hundredth of) would never move.
    if (step == 0 || !std::isfinite(step)) return false;

    bool found = true;
    bool moved = false;
    double previous = value;
    int steps = 0;
    while (threshold > CriterionValue && !StopFlag) {
        if (++steps > MaxLocalRangeSteps) {
            found = false;
            break;
        }
        previous = parameter->Value;
        parameter->SetValue(parameter->Value + step);
        moved = true;
        if ((d < 0 && parameter->Value < limit) || (d > 0 && parameter->Value > limit)) {
            found = false;
            break;
        }
        RestoreOtherParameters(index);
        Criterion->Calculate();
        CriterionValue = Criterion->Value;
        Refit("Error while finding local range");
    }
    RestoreOtherParameters(index);
    // A threshold that does not exceed the starting value (a criterion of 0)
    // forms no bracket.
    if (!moved && !StopFlag) found = false;
    if (found) {
        if (d < 0) {
            lower = parameter->Value;
            upper = previous;
        } else {
            lower = previous;
            upper = parameter->Value;
        }
    }
    return found;
}

void TBaseMethod::GetCIBound(TParameterBase* parameter, int index, double threshold, double& lower, double& upper,
                             TCIDirection direction)
{
    const int d = direction;
    // The width is relative to the midpoint; a bound at 0 never meets that
    // test, so the halvings are capped (far below what doubles can resolve).
    for (int halving = 0;
         halving < MaxBoundHalvings && !StopFlag && std::fabs(2 * (upper - lower) / (lower + upper)) >= 0.005;
         ++halving) {
        parameter->SetValue((lower + upper) * 0.5);
        RestoreOtherParameters(index);
        Criterion->Calculate();
        CriterionValue = Criterion->Value;
        Refit("Error while getting CI bound");
        if (CriterionValue == threshold) {
            lower = upper = parameter->Value;
        } else if ((d < 0 && CriterionValue > threshold) || (d > 0 && CriterionValue < threshold)) {
            lower = parameter->Value;
        } else {
            upper = parameter->Value;
        }
    }
    RestoreOtherParameters(index);
    if (StopFlag) return;
    const std::string bound = rtl::FloatToStr((lower + upper) * 0.5);
    if (d > 0)
        parameter->RightDeviation = bound;
    else
        parameter->LeftDeviation = bound;
}

void TBaseMethod::SearchBound(TParameterBase* parameter, int index, double threshold, double chi2min,
                              TCIDirection direction)
{
    const bool left = direction == ciLeft;
    std::string& deviation = left ? parameter->LeftDeviation : parameter->RightDeviation;
    CriterionValue = chi2min;
    const int line =
        Message(left ? "Finding the local area near left bound..." : "Finding the local area near right bound...");
    double lower = 0;
    double upper = 0;
    if (!FindLocalRange(parameter, index, threshold, direction, lower, upper)) {
        Message(left ? "Left bound value was not found..." : "Right bound value was not found...", line);
        deviation = NotFound;
        return;
    }
    if (StopFlag) return;
    Message(left ? "Calculating left bound value..." : "Calculating right bound value...", line);
    GetCIBound(parameter, index, threshold, lower, upper, direction);
    if (deviation != NotFound)
        Message((left ? "Left bound: " : "Right bound: ") + FormatNumber3(rtl::StrToFloat(deviation)), line);
}

void TBaseMethod::CIByExhaustiveSearch()
{
    const int n = ParameterCount();
    const int dof = Criterion->GetDegreesOfFreedom(n);
    if (dof <= 0) throw rtl::Exception("Cannot calculate F-Statistics for non-positive number of degrees of freedom");

    SavedValues = std::make_unique<double[]>(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) SavedValues[i] = (*Parameters)[i]->Value;
    const double chi2min = CriterionValue;

    bool search = true;
    double threshold = 0;
    try {
        threshold = ExhaustiveSearchThreshold(n, dof, Criterion->CIProbability, chi2min);
        if (LibErrorState.Code != 0 || std::isnan(threshold))
            throw rtl::Exception("Cannot calculate F-Statistics threshold: " + LibErrorState.Detail);
        Message("");
        Message("Maximum " + Criterion->GetType() + " value: " + FormatNumber3(threshold));
    } catch (const rtl::Exception& e) {
        Message(e.Message());
        search = false;
    }

    for (int i = 0; search && i < ParameterCount() && !StopFlag; ++i) {
        TParameterBase* parameter = (*Parameters)[i];
        if (!parameter->NeedsCIAnalysis) continue;
        Message("Parameter - " + parameter->Name + ":" + " Value: " + FormatNumber3(parameter->Value));
        TakeOutOfFit(parameter, i);
        // A failing evaluation ends the search; the fit is left as it was
        // found: every parameter in place and at its optimum.
        rtl::TScopeGuard restore([this, parameter, i, n] {
            PutBackIntoFit(parameter, i);
            for (int j = 0; j < n; ++j) (*Parameters)[j]->SetValue(SavedValues[j]);
            SavedValues.reset();
        });
        SearchBound(parameter, i, threshold, chi2min, ciLeft);
        if (!StopFlag) {
            parameter->SetValue(SavedValues[i]);
            SearchBound(parameter, i, threshold, chi2min, ciRight);
        }
        restore.Commit();
        PutBackIntoFit(parameter, i);
        if (!StopFlag) Message("Done");
    }

    SavedValues.reset();
    Message("");
}
