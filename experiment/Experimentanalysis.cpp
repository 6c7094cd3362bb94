// The fits of the experiment: the model per kind and container name, the
// transfer of parameters between containers and models, single and sliding
// analysis, and Stop.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "framework/Analysiskinds.h"
#include "experiment/fitcore/Basecriterion.h"
#include "experiment/fitcore/Basemethod.h"
#include "experiment/Experiment.h"
#include "experiment/fitcore/Dllloader.h"
#include "experiment/Fluordataset.h"
#include "rtl/Memoryfailure.h"
#include "rtl/Memoryreserve.h"
#include "rtl/Numbertext.h"
#include "rtl/Scopeguard.h"

namespace {

template <typename T>
void RemoveOne(std::vector<T*>& list, T* item)
{
    auto it = std::find(list.begin(), list.end(), item);
    if (it != list.end()) list.erase(it);
}

// Length in seconds of the i-th sample interval; false when the data set
// has no such interval or it holds no begin and end.
bool SampleIntervalLength(const TFluorDataSet& ds, int i, double& length)
{
    if (i < 0 || i >= ds.SampleIntervals.Count()) return false;
    TValuesList<double> scratch;
    ds.GetSampleInterval(i, scratch);
    if (scratch.Count() < 2) return false;
    length = scratch.Value(1) - scratch.Value(0);
    return true;
}

}  // namespace

std::string TExperiment::FitNoMemoryText(const std::string& unit, const std::string& container)
{
    return "Not enough memory to fit " + unit + " -> " + container + ".";
}

std::string TExperiment::UnitNoMemoryText(const std::string& unit)
{
    return "Not enough memory to fit " + unit + ".";
}

void TExperiment::Stop()
{
    StopFlag = true;
    StopText = "Stopped by user.";
    if (Criterion != nullptr && Criterion->Method != nullptr) Criterion->Method->StopFlag = true;
}

void TExperiment::SetModelName(AnalysisKind kind, const std::string& name)
{
    TAnalysisDescriptor* descriptor = GetDescriptor(kind);
    if (descriptor == nullptr || descriptor->GetModelName() == name) return;
    // The descriptor drops every unit's results with the old model.
    descriptor->SetModelName(name);
    for (int i = 0; i < descriptor->GetDataUnitsCount(); ++i) {
        TDataUnit* unit = descriptor->GetDataUnit(i);
        Announce([kind, unit](TExperimentObserver& o) { o.UnitAnalysedChanged(kind, *unit); });
    }
}

std::string TExperiment::GetModelName(AnalysisKind kind) const
{
    const TAnalysisDescriptor* descriptor = GetDescriptor(kind);
    return descriptor != nullptr ? descriptor->GetModelName() : std::string();
}

TTheoreticalModel* TExperiment::GetModel(AnalysisKind kind, const std::string& containerName) const
{
    const TAnalysisDescriptor* descriptor = GetDescriptor(kind);
    return descriptor != nullptr ? descriptor->GetModel(containerName) : nullptr;
}

void TExperiment::GetInitialModels(AnalysisKind kind, rtl::TStringList& list) const
{
    list.Clear();
    const TAnalysisDescriptor* descriptor = GetDescriptor(kind);
    if (descriptor == nullptr) return;
    const TDataUnit* initial = descriptor->FindDataUnit(InitialDataUnitName);
    if (initial == nullptr) return;
    for (int i = 0; i < initial->GetContainersCount(); ++i) {
        const std::string name = initial->GetContainerName(i);
        if (TTheoreticalModel* model = descriptor->GetModel(name))
            list.Add(name + "=" + rtl::IntToStr(static_cast<int64_t>(reinterpret_cast<std::intptr_t>(model))));
    }
}

void TExperiment::AttachContainer(TTheoreticalModel* model, TDataContainer* container)
{
    model->AddDataSet(container->DataSet.get());
    LoadParameters(container, model);
}

void TExperiment::DetachContainer(TTheoreticalModel* model, TDataContainer* container)
{
    StoreParameters(model, container);
    model->RemoveDataSet(container->DataSet.get());
}

void TExperiment::LoadParameters(TDataContainer* container, TTheoreticalModel* model)
{
    for (int i = 0; i < container->GetParametersCount(); ++i) {
        const TParameter* stored = container->GetParameter(i);
        TParameter* parameter = model->ParameterWithName(stored->Name);
        if (parameter == nullptr) continue;
        parameter->Name = stored->Name;
        parameter->SetValue(stored->Value);
        parameter->SetLeftMargin(stored->LeftMargin);
        parameter->SetRightMargin(stored->RightMargin);
        parameter->SetFixed(stored->Fixed);
        parameter->SetNeedsCIAnalysis(stored->NeedsCIAnalysis);
        parameter->LeftDeviation = stored->LeftDeviation;
        parameter->RightDeviation = stored->RightDeviation;
    }
}

namespace {

// Copies what a container keeps of a parameter.
void CopyResult(const TParameter& from, TParameter& to)
{
    to.Name = from.Name;
    to.Value = from.Value;
    to.LeftMargin = from.LeftMargin;
    to.RightMargin = from.RightMargin;
    to.Fixed = from.Fixed;
    to.NeedsCIAnalysis = from.NeedsCIAnalysis;
    to.LeftDeviation = from.LeftDeviation;
    to.RightDeviation = from.RightDeviation;
}

// The method writes its lines into the analysis's sink, all but those that
// close a run, which come with the run's record (AnalyzeContainer writes
// them once the container has kept the result).
void HandMethodTheSink(TBaseCriterion* criterion, const TMessageEvent& sink)
{
    if (criterion == nullptr || criterion->Method == nullptr) return;
    criterion->Method->OnMessage = sink;
}

// What a fit leaves its container, and the lines that report it, made whole
// before any of it is given: the container then takes it in steps that
// cannot fail, so no field of a failed fit stands beside one of an earlier
// fit.
struct TFitResult {
    bool Analyzed = false;
    // Why the fit failed; empty when it did not.
    std::string Failure;
    std::vector<std::string> EndedOnMargin;
    // The fit's values become the container's result; when not, the
    // container keeps its parameters and criterion value.
    bool Kept = false;
    double CriterionValue = 0;
    std::vector<std::unique_ptr<TParameter>> Parameters;
    // The lines that close the method's run ("Done", the final values),
    // written once the container has the result they speak of; none when
    // it keeps its own.
    TClosingLines ClosingLines;

    // Everything but the closing lines.
    void GiveTo(TDataContainer& container) noexcept
    {
        container.Analyzed = Analyzed;
        container.FitFailure.swap(Failure);
        container.EndedOnMargin.swap(EndedOnMargin);
        if (!Kept) return;
        container.CriterionValue = CriterionValue;
        container.SwapParameters(Parameters);
    }
};

// The model's parameters as a container keeps them, made aside.
std::vector<std::unique_ptr<TParameter>> ResultParameters(TTheoreticalModel* model)
{
    std::vector<std::unique_ptr<TParameter>> results;
    results.reserve(static_cast<std::size_t>(model->ParameterCount()));
    for (int i = 0; i < model->ParameterCount(); ++i) {
        results.push_back(std::make_unique<TParameter>());
        CopyResult(*model->Parameter(i), *results.back());
    }
    return results;
}

}  // namespace

void TExperiment::StoreParameters(TTheoreticalModel* model, TDataContainer* container)
{
    // Made aside, then swapped in: memory that runs out half-way leaves the
    // container's result as it was. A container keeps a whole result, the
    // old one or the new.
    std::vector<std::unique_ptr<TParameter>> results = ResultParameters(model);
    container->SwapParameters(results);
}

bool TExperiment::IsFluorescenceUnit(const TDataUnit* unit) const
{
    return IndexOfDataUnit(AnalysisKind::Fluorescence, unit) >= 0;
}

void TExperiment::CopyInitialParameters(TDataUnit* initial, TDataUnit* unit)
{
    if (initial == nullptr || unit == nullptr) return;
    for (int i = 0; i < unit->GetContainersCount() && !StopFlag; ++i) {
        const std::string name = unit->GetContainerName(i);
        TDataContainer* dst = unit->FindContainer(name);
        const TDataContainer* src = initial->FindContainer(name);
        if (src == nullptr) {
            // The window keeps its own parameters; it is still fitted.
            Message("Cannot copy the initial parameters to " + unit->Name + " -> " + name + ": " + initial->Name +
                    " has no such container");
            continue;
        }

        for (int k = 0; k < src->GetParametersCount(); ++k) {
            const TParameter* p = src->GetParameter(k);
            TParameter* q = dst->FindParameter(p->Name);
            if (q == nullptr) {
                q = dst->AddParameter();
                q->Name = p->Name;
            }
            q->SetLeftMargin(p->LeftMargin);
            q->SetRightMargin(p->RightMargin);
            q->SetFixed(p->Fixed);
            // A window keeps its own last fitted value unless it is fixed or
            // no longer admissible.
            if (p->Fixed || !q->IsInMargins(q->Value)) q->SetValue(p->Value);
            q->SetNeedsCIAnalysis(p->NeedsCIAnalysis);
        }
        for (int k = dst->GetParametersCount() - 1; k >= 0; --k)
            if (src->FindParameter(dst->GetParameter(k)->Name) == nullptr) dst->DeleteParameter(k);

        if (!IsFluorescenceUnit(unit)) continue;
        for (const char* fixedName : {"Delta", "b"}) {
            const TParameter* p = src->FindParameter(fixedName);
            TParameter* q = dst->FindParameter(fixedName);
            if (p == nullptr || q == nullptr) continue;
            q->SetValue(p->Value);
            q->SetFixed(true);
        }
        // The background and constant amplitudes scale with the window's
        // length against the whole selection's. Without a selection length
        // or a window there is nothing to scale by.
        double initialLength = 0;
        double length = 0;
        for (int k = 0; k < src->DataSet->SampleIntervals.Count(); ++k)
            if (SampleIntervalLength(*src->DataSet, k, length)) initialLength += length;
        double windowLength = 0;
        if (!(initialLength > 0) || !std::isfinite(initialLength) ||
            !SampleIntervalLength(*dst->DataSet, 0, windowLength))
            continue;
        for (const char* scaledName : {"Gamma", "c"}) {
            const TParameter* p = src->FindParameter(scaledName);
            TParameter* q = dst->FindParameter(scaledName);
            if (p == nullptr || q == nullptr) continue;
            q->SetValue(p->Value * windowLength / initialLength);
            q->SetFixed(true);
        }
    }
}

void TExperiment::CopyInitialParametersToSliding(AnalysisKind kind, const TPassHooks& hooks)
{
    // The pass is a command of its own: an earlier Stop does not end it.
    ClearStop();
    const auto write = [&hooks](const std::string& text, int line) {
        return hooks.Write ? hooks.Write(text, line) : line;
    };
    if (InitialCurvesMissing(kind)) {
        write(InitialCurvesMissingText(InitialDataUnitName), -1);
        return;
    }
    try {
        write("Generating parameters of sliding data units...", -1);
        const int count = GetDataUnitsCount(kind);
        TDataUnit* initial = count > 0 ? GetDataUnit(kind, 0) : nullptr;
        int line = -1;
        for (int i = 1; i < count && !StopFlag; ++i) {
            CopyInitialParameters(initial, GetDataUnit(kind, i));
            line = write(std::to_string(i * 100 / count) + "%", line);
            if (hooks.ProcessMessages) hooks.ProcessMessages();
        }
        if (StopFlag) {
            write(StopText, line);
            return;
        }
        line = write("100%", line);
        write("done.", line);
    } catch (const std::exception& e) {
        // A window whose copy was cut short takes the initial parameters
        // anew when the sliding analysis starts, so nothing is lost but the
        // pass; the line says why it ended.
        const std::string text = rtl::EndFailure(e, CopyNoMemoryText);
        try {
            write(text, -1);
        } catch (const std::bad_alloc&) {
            throw rtl::ENoMemory(text);
        }
    }
}

void TExperiment::BuildParameterList(const std::string& containerName)
{
    ParameterList.clear();
    TTheoreticalModel* model = CurrentDescriptor != nullptr ? CurrentDescriptor->GetModel(containerName) : nullptr;
    if (model == nullptr) return;
    for (int i = 0; i < model->ParameterCount(); ++i) {
        TParameter* parameter = model->Parameter(i);
        if (parameter->Fixed) {
            parameter->SetOptimizationIndex(-1);
            continue;
        }
        parameter->LeftDeviation = "-";
        parameter->RightDeviation = "-";
        ParameterList.push_back(parameter);
        parameter->SetOptimizationIndex(static_cast<int>(ParameterList.size()) - 1);
    }
}

std::string TExperiment::ModelAbsentText() const
{
    const std::string text = "Cannot analyze because model is absent";
    // Whether any installed plug-in serves the kind tells the user whether
    // choosing a model can help at all.
    std::optional<AnalysisKind> kind;
    for (const TDescriptorLine& line : Descriptors)
        if (line.Descriptor.get() == CurrentDescriptor) kind = line.Kind;
    if (!kind || DllLoader == nullptr) return text;
    const std::string kindName = AnalysisTypeName(*kind);
    rtl::TStringList names;
    DllLoader->GetModelNames(kindName, names);
    if (names.Count() > 0) return text;
    return text + ": no " + kindName + " model plug-in is installed";
}

bool TExperiment::AnalyzeContainer(TDataUnit* unit, const std::string& containerName, TDataContainer* container)
{
    Message("Analyzing " + unit->Name + " -> " + containerName);
    TTheoreticalModel* model = CurrentDescriptor != nullptr ? CurrentDescriptor->GetModel(containerName) : nullptr;
    if (model == nullptr) {
        Message(ModelAbsentText());
        Message("");
        return false;
    }
    if (Criterion == nullptr) {
        Message("Cannot analyze because criterion is absent");
        Message("");
        return false;
    }

    TFluorDataSet* ds = container->DataSet.get();
    // Set once the fit itself starts: from then on the model's parameters are
    // the container's result, whatever happens. A failure before it (a model
    // that cannot take the data set) leaves the container's parameters alone.
    bool fitStarted = false;
    std::exception_ptr fitError;
    try {
        ModelList.push_back(model);
        Criterion->SetupModel(model);
        model->SetFitActive(true);
        DataSetList.push_back(ds);
        AttachContainer(model, container);
        BuildParameterList(containerName);
        fitStarted = true;
        Criterion->Execute();
    } catch (...) {
        fitError = std::current_exception();
    }
    // Taken whatever the fit ended in, so that no later fit whose method
    // does not run takes this run's record for its own.
    TBaseMethod::TRunResult run =
        Criterion->Method != nullptr ? Criterion->Method->TakeLastRun() : TBaseMethod::TRunResult();

    // The fit's result is made whole aside, with the model still attached;
    // the data set then leaves the model and both leave the lists, on every
    // way out. Memory that runs out in any of it fails the fit; an exception
    // of no standard class from the fit passes on, the lists emptied first.
    TFitResult result;
    bool outOfMemory = false;
    std::exception_ptr error;
    try {
        if (fitError) {
            try {
                std::rethrow_exception(fitError);
            } catch (const std::exception& e) {
                // Whatever the exception's class, the fit failed. Memory that
                // ran out says nothing of the data: the container keeps the
                // result it had before this fit rather than a point the fit
                // passed.
                result.Failure = rtl::EndFailureInOwnWords(e, FitNoMemoryText(unit->Name, containerName));
                outOfMemory = rtl::IsOutOfMemory(e);
                result.Kept = fitStarted && !outOfMemory;
            }
        } else {
            result.Kept = fitStarted;
            // A fit cut short by Stop has not converged, so it is not
            // analysed; its values so far are kept like those of a finished
            // fit.
            result.Analyzed = !StopFlag;
            result.EndedOnMargin = std::move(run.EndedOnMargin);
        }
        if (result.Kept) {
            result.CriterionValue = Criterion->Value;
            result.Parameters = ResultParameters(model);
            result.ClosingLines = std::move(run.ClosingLines);
        }
    } catch (...) {
        error = std::current_exception();
    }
    // Also a data set whose attaching failed half-way is linked to the
    // model. Unlinking comes first in RemoveDataSet, so a model that fails
    // afterwards has still let the data set go.
    if (ds->Model == model) {
        try {
            model->RemoveDataSet(ds);
        } catch (...) {
            if (!error) error = std::current_exception();
        }
    }
    RemoveOne(ModelList, model);
    RemoveOne(DataSetList, ds);

    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            // The fit is not stored. Memory that ran out is the caller's to
            // say; a model that failed to let the data set go is said here.
            MarkFailed(container, rtl::EndFailureInOwnWords(e, FitNoMemoryText(unit->Name, containerName)));
            if (rtl::IsOutOfMemory(e)) return true;
            Message(container->FitFailure);
            Message("");
            return false;
        } catch (...) {
            MarkFailed(container, std::string());
            throw;
        }
    }
    result.GiveTo(*container);
    // The caller says it, in its pass's words.
    if (outOfMemory) return true;
    // The closing lines of a kept result ("Done", the final values) come
    // after everything of the fit that can fail, so that a fit that ran out
    // of memory after its method finished says so without them above.
    // Memory that runs out in writing them leaves the rest of them out: the
    // result is stored whole, and a memory line would call it failed.
    try {
        result.ClosingLines.WriteTo(OnMessage);
    } catch (const std::bad_alloc&) {
        // The lines not yet written are left out.
    }
    if (result.Analyzed || container->FitFailure.empty()) return false;

    const std::string& failure = container->FitFailure;
    // Among the lines of a sliding pass the unit would be lost: a window
    // the data leave no degree of freedom in is one the user set, and the
    // line says whose it is.
    if (failure.rfind(TBaseCriterion::NoDegreesOfFreedom, 0) == 0)
        Message(unit->Name + " -> " + containerName + ": " + failure);
    else
        Message(failure);
    // The line advises widening the margins, but a sliding window takes
    // them (and the fixed flags) from the initial unit anew each time:
    // changed on the window, they would be back at the next run.
    if (SlidingInitial != nullptr && SlidingInitial->FindContainer(containerName) != nullptr &&
        failure.rfind(TTheoreticalModel::NormalizationFailure, 0) == 0)
        Message("The sliding windows take their margins and fixed parameters from " + SlidingInitial->Name + " -> " +
                containerName + ": change them there.");
    Message("");
    return false;
}

void TExperiment::ReportNoMemory(const std::string& text)
{
    try {
        Message(text);
        Message("");
    } catch (const std::bad_alloc&) {
        // Not even the line could be written: the text goes to whoever
        // called the analysis.
        throw rtl::ENoMemory(text);
    }
}

void TExperiment::MarkFailed(TDataContainer* container, const std::string& failure)
{
    TFitResult failed;
    failed.Failure = failure;
    failed.GiveTo(*container);
}

void TExperiment::WriteAnalysisEnd(AnalysisKind kind)
{
    try {
        Message(StopFlag ? StopText : AnalysisTypeName(kind) + " analysis is finished.");
        Message("");
    } catch (const std::bad_alloc&) {
        // Left out, the fits standing as they are.
    }
}

void TExperiment::AnalyzeUnit(TDataUnit* unit)
{
    FitUnit(unit, TOnMemoryFailure::GoOn);
}

bool TExperiment::FitUnit(TDataUnit* unit, TOnMemoryFailure onMemoryFailure)
{
    if (unit == nullptr) return false;
    for (int i = 0; i < unit->GetContainersCount() && !StopFlag; ++i) {
        const std::string name = unit->GetContainerName(i);
        TDataContainer* container = unit->FindContainer(name);
        if (container->Analyzed) continue;
        bool outOfMemory = false;
        try {
            outOfMemory = AnalyzeContainer(unit, name, container);
        } catch (const std::bad_alloc& e) {
            // Memory ran out around the fit (its lines, the copies of its
            // result) rather than in it: the container is not analysed all
            // the same.
            MarkFailed(container, rtl::EndFailureInOwnWords(e, FitNoMemoryText(unit->Name, name)));
            outOfMemory = true;
        }
        if (!outOfMemory) continue;
        if (onMemoryFailure == TOnMemoryFailure::End) return true;
        ReportNoMemory(container->FitFailure);
    }
    return false;
}

void TExperiment::AnalyzeDataUnit(AnalysisKind kind, const std::string& unitName, const TUnitPreparation& prepare)
{
    TDataUnit* unit = FindDataUnit(kind, unitName);
    // A unit a stopped or failed generation left without curves would be
    // fitted to zeros.
    if (unit != nullptr && unit->CurvesMissing) {
        Message(CurvesMissingText(unit->Name));
        Message("");
        return;
    }
    // Whatever the fit ended in, the containers are what the lists show.
    // (Not a scope guard: on the normal way out, an observer that fails to
    // follow is the command's to report.)
    const auto announce = [this, kind, unit] {
        if (unit != nullptr) Announce([kind, unit](TExperimentObserver& o) { o.UnitAnalysedChanged(kind, *unit); });
    };
    try {
        bool fitted = false;
        try {
            if (prepare && unit != nullptr) prepare(kind, *unit);
            HandMethodTheSink(Criterion, OnMessage);
            if (!InCommand) StopFlag = false;
            Message(AnalysisTypeName(kind) + " analysis");
            Message("");
            SetCurrentDescriptor(kind);
            DataSetList.clear();
            AnalyzeUnit(unit);
            fitted = true;
        } catch (const std::bad_alloc& e) {
            // The analysis's own steps before the fits (the unit's
            // preparation, its lines): no container is being fitted, so the
            // line names the unit.
            ReportNoMemory(rtl::EndFailure(e, UnitNoMemoryText(unitName)));
        }
        if (fitted) WriteAnalysisEnd(kind);
    } catch (...) {
        announce();
        throw;
    }
    announce();
}

void TExperiment::AnalyzeSlidingUnits(const TUnitPreparation& prepare)
{
    const auto announce = [this] {
        // Every sliding unit, also those a Stop left alone, so that the
        // lists show the pass however it ended (not by a scope guard, as in
        // AnalyzeDataUnit).
        ForEachSlidingUnit([this](AnalysisKind kind, TDataUnit& unit) {
            Announce([kind, &unit](TExperimentObserver& o) { o.UnitAnalysedChanged(kind, unit); });
        });
    };
    try {
        // Where the pass stood when memory ran out: the units from there on
        // that are not analysed were left unfitted.
        TSlidingPosition at;
        bool outOfMemory = false;
        try {
            if (prepare) ForEachSlidingUnit(prepare);
            outOfMemory = AnalyzeSlidingPass(at);
        } catch (const std::bad_alloc&) {
            // The pass's own steps (a unit's preparation, the kind's lines).
            rtl::ReleaseMemoryReserve();
            outOfMemory = true;
        }
        // Every later window would run out the same way, each fit at the
        // edge of memory with no event let through, so that Stop could not
        // end them: the pass ends at the first failure. What it held is
        // freed by now (the fit's memory with its frames, the exception with
        // its handler) and goes back to the system before the line.
        if (outOfMemory) {
            rtl::EndMemoryFailure();
            // Nothing left unfitted: the fits stand whole, and a memory line
            // would read as if they had failed.
            if (const int left = CountSlidingUnfitted(at); left > 0) ReportNoMemory(SlidingUnfittedText(left));
        }
    } catch (...) {
        announce();
        throw;
    }
    announce();
}

std::string TExperiment::SlidingUnfittedText(int left)
{
    return std::string("Not enough memory to fit the sliding data units: ") + std::to_string(left) +
           (left == 1 ? " of them was" : " of them were") +
           " left unfitted and not analysed. Run the sliding analysis again once more memory is free.";
}

void TExperiment::ForEachSlidingUnit(const std::function<void(AnalysisKind kind, TDataUnit& unit)>& call)
{
    for (const TDescriptorLine& line : Descriptors) {
        if (!IsAnalysisTypeEnabled(line.Kind)) continue;
        for (int i = 0; i < line.Descriptor->GetDataUnitsCount(); ++i) {
            TDataUnit* unit = line.Descriptor->GetDataUnit(i);
            if (unit->Name != InitialDataUnitName) call(line.Kind, *unit);
        }
    }
}

int TExperiment::CountSlidingUnfitted(const TSlidingPosition& from) const
{
    // Allocates nothing: memory has just run out.
    int left = 0;
    for (std::size_t k = from.Kind; k < Descriptors.size(); ++k) {
        const TDescriptorLine& line = Descriptors[k];
        // A kind the pass does not fit (see AnalyzeSlidingPass) is not left
        // unfitted by the failure.
        if (!IsAnalysisTypeEnabled(line.Kind)) continue;
        const TDataUnit* initial = line.Descriptor->FindDataUnit(InitialDataUnitName);
        if (initial == nullptr || initial->CurvesMissing) continue;
        for (int i = k == from.Kind ? from.Unit : 0; i < line.Descriptor->GetDataUnitsCount(); ++i) {
            const TDataUnit* unit = line.Descriptor->GetDataUnit(i);
            if (unit->Name != InitialDataUnitName && !unit->IsAnalyzed()) ++left;
        }
    }
    return left;
}

bool TExperiment::AnalyzeSlidingPass(TSlidingPosition& at)
{
    HandMethodTheSink(Criterion, OnMessage);
    if (!InCommand) StopFlag = false;
    for (std::size_t k = 0; k < Descriptors.size() && !StopFlag; ++k) {
        const TDescriptorLine& line = Descriptors[k];
        if (!IsAnalysisTypeEnabled(line.Kind)) continue;
        at = {k, 0};
        Message(AnalysisTypeName(line.Kind) + " analysis");
        Message("");
        SetCurrentDescriptor(line.Kind);
        DataSetList.clear();
        TDataUnit* initial = line.Descriptor->FindDataUnit(InitialDataUnitName);
        if (initial == nullptr || initial->CurvesMissing) {
            // The windows start from the initial fit; without it there is
            // nothing to start from.
            Message(initial == nullptr ? "Cannot analyze because initial data unit is absent"
                                       : InitialCurvesMissingText(initial->Name));
            Message("");
        } else {
            SlidingInitial = initial;
            const rtl::TScopeGuard scope([this]() noexcept { SlidingInitial = nullptr; });
            for (int i = 0; i < line.Descriptor->GetDataUnitsCount() && !StopFlag; ++i) {
                TDataUnit* unit = line.Descriptor->GetDataUnit(i);
                if (unit->Name == initial->Name) continue;
                at.Unit = i;
                try {
                    CopyInitialParameters(initial, unit);
                } catch (const std::bad_alloc& e) {
                    // The window holds part of the initial parameters and part
                    // of its own: it is not fitted from there, nor counted
                    // as analysed.
                    const std::string text = rtl::EndFailure(e, UnitNoMemoryText(unit->Name));
                    for (int c = 0; c < unit->GetContainersCount(); ++c) MarkFailed(unit->GetContainer(c), text);
                    return true;
                }
                if (FitUnit(unit, TOnMemoryFailure::End)) return true;
            }
        }
        WriteAnalysisEnd(line.Kind);
    }
    return false;
}
