// Construction, the per-kind access to data units, the criterion, and the
// generation of data units. The fits are in Experimentanalysis.cpp.

#include "experiment/Experiment.h"

#include <algorithm>

#include "framework/Analysiskinds.h"
#include "experiment/fitcore/Basecriterion.h"
#include "experiment/fitcore/Dllloader.h"
#include "flow/Flowcorrelation.h"
#include "flow/Flowdecay.h"
#include "flow/Flowiatd.h"
#include "experiment/Fluordataset.h"
#include "framework/Property.h"
#include "rtl/Exceptions.h"
#include "rtl/Memoryfailure.h"
#include "rtl/Hooks.h"
#include "rtl/Numbertext.h"
#include "rtl/Scopeguard.h"
#include "SysLib/Conversions.h"

namespace {

const char* Announcement(AnalysisKind kind)
{
    switch (kind) {
    case AnalysisKind::Fluorescence: return "Generating fluorescence decays. Please wait...";
    case AnalysisKind::Anisotropy: return "Generating anisotropy decays. Please wait...";
    case AnalysisKind::Autocorrelation: return "Generating autocorrelations. Please wait...";
    case AnalysisKind::FCS: return "Generating FCS autocorrelations. Please wait...";
    case AnalysisKind::IATD: return "Generating interarrival time distributions. Please wait...";
    case AnalysisKind::Crosscorrelation: return "Generating crosscorrelations. Please wait...";
    case AnalysisKind::FCCS: return "Generating FCS crosscorrelations. Please wait...";
    }
    return "";
}

// A characteristic of the factory by its name, as its own class.
template <typename T>
T* AddKind(TFlowCalculator& calculator, const char* name)
{
    auto* characteristic = dynamic_cast<T*>(calculator.AddCharacteristic(name));
    if (characteristic == nullptr)
        throw rtl::Exception(std::string("Cannot create the characteristic \"") + name + "\"");
    return characteristic;
}

enum class TIntervals { Sample, Scatter, Background };

// Gives the characteristic every interval of one of the data set's lists,
// each read into a scratch list emptied before it.
void AddIntervals(TFlowCharacteristic& characteristic, const TFluorDataSet& ds, TIntervals which)
{
    const TTypifiedList<TValuesList<double>>& list = which == TIntervals::Sample    ? ds.SampleIntervals
                                                     : which == TIntervals::Scatter ? ds.ScatterIntervals
                                                                                    : ds.BackgroundIntervals;
    TValuesList<double> scratch;
    for (int i = 0; i < list.Count(); ++i) {
        scratch.Clear();
        switch (which) {
        case TIntervals::Sample: ds.GetSampleInterval(i, scratch); break;
        case TIntervals::Scatter: ds.GetScatterInterval(i, scratch); break;
        case TIntervals::Background: ds.GetBackgroundInterval(i, scratch); break;
        }
        characteristic.AddInterval(scratch.Value(0), scratch.Value(1));
    }
}

// A correlation of the data set's sample channels as the auto- and the
// crosscorrelation share it: lags, normalisation, intervals, curves and no
// averaging; the caller picks the channels.
template <typename T>
T* AddCorrelation(TFlowCalculator& calculator, const char* name, TFluorDataSet& ds)
{
    // The weights are the one array a correlation writes besides the
    // measured curves; a generated data set gets them here.
    ds.AllocateWeights();
    auto* correlation = AddKind<T>(calculator, name);
    correlation->PointsCount = ds.GetChannelsCount();
    correlation->LagStep = ds.GetTimeStep();
    correlation->Normalize = ds.ACFNormalize;
    AddIntervals(*correlation, ds, TIntervals::Sample);
    correlation->X = ds.Time;
    correlation->Y = ds.Experiment[ccTotal];
    correlation->Weights = ds.Weights[ccTotal];
    correlation->Averaging = false;
    correlation->SetAveragingNumber(10);
    return correlation;
}

// The total decay of two routing channels: parallel + 2 G x perpendicular.
void SetUpTotalDecay(TTeskTotalFluorescenceDecay& decay, const TFluorDataSet& ds, double* x, double* y, int parallel,
                     int perpendicular, double gFactor, double shift)
{
    decay.PointsCount = ds.GetChannelsCount();
    decay.Binning = ds.Binning;
    decay.X = x;
    decay.Y = y;
    decay.ParallelChannel = parallel;
    decay.PerpendicularChannel = perpendicular;
    decay.GFactor = gFactor;
    decay.Shift = shift;
}

void SetUpDecay(TTeskFluorescenceDecay& decay, const TFluorDataSet& ds, double* x, double* y, int channel)
{
    decay.PointsCount = ds.GetChannelsCount();
    decay.Binning = ds.Binning;
    decay.X = x;
    decay.Y = y;
    decay.SelectChannel(channel, true);
}

}  // namespace

// --- Construction ---

TExperiment::TExperiment()
    : SampleCalculator(std::make_unique<TFlowCalculator>()),
      IRFCalculator(std::make_unique<TFlowCalculator>()),
      BackgroundCalculator(std::make_unique<TFlowCalculator>())
{
    for (AnalysisKind kind : DescriptorOrder) Descriptors.push_back({kind, std::make_unique<TAnalysisDescriptor>()});
    if (DllLoader != nullptr && DllLoader->Criteria && DllLoader->Criteria->Names.Count() > 0)
        SetCriterion(DllLoader->CriterionName(0));
}

TExperiment::~TExperiment()
{
    FreeCriterion();
    ParameterList.clear();
    DataSetList.clear();
    ModelList.clear();
    CurrentDescriptor = nullptr;
    for (TDescriptorLine& line : Descriptors) line.Descriptor.reset();
    Descriptors.clear();
}

void TExperiment::BuildInfoDescriptor(TInfoDescriptorNode* node)
{
    TBaseObject::BuildInfoDescriptor(node);
    node->Caption = "Experiment";
    if (Criterion != nullptr) Criterion->BuildInfoDescriptor(node->Add());
}

void TExperiment::SetCIAnalysis(bool on)
{
    if (on == CIAnalysis) return;
    CIAnalysis = on;
    if (Criterion != nullptr && Criterion->Method != nullptr) Criterion->Method->CIAnalysis = on;
}

// --- Observers and the units' analysed state ---

void TExperiment::AddObserver(TExperimentObserver* observer)
{
    if (observer == nullptr || std::find(Observers.begin(), Observers.end(), observer) != Observers.end()) return;
    // The copy that a removal of units or an announcement tells from is
    // made room for here: neither needs memory.
    if (ObserversTold.capacity() < Observers.size() + 1) ObserversTold.reserve(Observers.size() + 1);
    Observers.push_back(observer);
}

void TExperiment::RemoveObserver(TExperimentObserver* observer)
{
    Observers.erase(std::remove(Observers.begin(), Observers.end(), observer), Observers.end());
}

void TExperiment::MarkNotAnalysed(AnalysisKind kind)
{
    for (int i = 0; i < GetDataUnitsCount(kind); ++i) MarkUnitNotAnalysed(kind, *GetDataUnit(kind, i));
    Announce([kind](TExperimentObserver& o) { o.UnitsReset(kind); });
}

void TExperiment::MarkNotAnalysed(AnalysisKind kind, const std::string& containerName)
{
    for (int i = 0; i < GetDataUnitsCount(kind); ++i) MarkUnitNotAnalysed(kind, *GetDataUnit(kind, i), containerName);
    Announce([kind](TExperimentObserver& o) { o.UnitsReset(kind); });
}

void TExperiment::MarkUnitNotAnalysed(AnalysisKind kind, TDataUnit& unit)
{
    unit.MarkNotAnalysed();
    Announce([kind, &unit](TExperimentObserver& o) { o.UnitAnalysedChanged(kind, unit); });
}

void TExperiment::MarkUnitNotAnalysed(AnalysisKind kind, TDataUnit& unit, const std::string& containerName)
{
    unit.MarkNotAnalysed(containerName);
    Announce([kind, &unit](TExperimentObserver& o) { o.UnitAnalysedChanged(kind, unit); });
}

void TExperiment::MarkEveryUnitNotAnalysed()
{
    for (AnalysisKind kind : AnalysisKindDisplayOrder)
        for (int i = 0; i < GetDataUnitsCount(kind); ++i) MarkUnitNotAnalysed(kind, *GetDataUnit(kind, i));
}

void TExperiment::MarkCurvesMissing(AnalysisKind kind, TDataUnit& unit)
{
    unit.CurvesMissing = true;
    unit.MarkNotAnalysed();
    // What the pass left is the curve of part of the stream at most: it goes
    // with the mark, so that no reader can show, export or fit it, and its
    // memory is free before anyone is told. Freeing needs no memory.
    for (int i = 0; i < unit.GetContainersCount(); ++i)
        if (TDataContainer* container = unit.GetContainer(i); container != nullptr && container->DataSet)
            container->DataSet->FreeCurves();
    Announce([kind, &unit](TExperimentObserver& o) { o.UnitAnalysedChanged(kind, unit); });
}

bool TExperiment::InitialCurvesMissing(AnalysisKind kind) const
{
    const TDataUnit* initial = FindDataUnit(kind, InitialDataUnitName);
    return initial != nullptr && initial->CurvesMissing;
}

std::string CurvesMissingText(const std::string& unitName)
{
    return unitName +
           " has no curves: its generation was stopped or failed. Generate the initial data unit again to analyse it.";
}

std::string InitialCurvesMissingText(const std::string& initialName)
{
    return "The sliding data units start from " + initialName +
           ", which has no curves: its generation was stopped or failed. Generate the initial data unit again first.";
}

void TExperiment::SwitchCIAnalysis(bool on)
{
    SetCIAnalysis(on);
    if (on) MarkEveryUnitNotAnalysed();
    Announce([on](TExperimentObserver& o) { o.CIAnalysisSwitched(on); });
}

// --- The user's edits of a shown container ---

bool ApplyParameterEdit(TParameterBase& parameter, TParameterField field, const std::string& text)
{
    switch (field) {
    case TParameterField::Value:
    case TParameterField::Minimum:
    case TParameterField::Maximum: {
        const double current = field == TParameterField::Value     ? parameter.Value
                               : field == TParameterField::Minimum ? parameter.LeftMargin
                                                                   : parameter.RightMargin;
        // Confirming the shown (rounded) text must not round the stored value.
        if (text == FormatNumber3(current)) return false;
        const double v = rtl::StrToFloat(text);
        if (field == TParameterField::Value) {
            if (!parameter.IsInMargins(v)) throw rtl::Exception("Value must be between Minimum and Maximum");
            parameter.SetValue(v);
        } else if (field == TParameterField::Minimum) {
            if (!(v <= parameter.Value)) throw rtl::Exception("Minimum must be less than Value");
            parameter.SetLeftMargin(v);
        } else {
            if (!(v >= parameter.Value)) throw rtl::Exception("Maximum must be more than Value");
            parameter.SetRightMargin(v);
        }
        return true;
    }
    case TParameterField::Fixed:
    case TParameterField::CIAnalysis: {
        const bool b = text == "true";
        const bool fixed = field == TParameterField::Fixed;
        if (b == (fixed ? parameter.Fixed : parameter.NeedsCIAnalysis)) return false;
        if (fixed)
            parameter.SetFixed(b);
        else
            parameter.SetNeedsCIAnalysis(b);
        return true;
    }
    }
    return false;
}

bool TExperiment::EditParameter(AnalysisKind kind, TDataUnit& unit, const std::string& containerName,
                                TParameterBase& parameter, TParameterField field, const std::string& text)
{
    if (!ApplyParameterEdit(parameter, field, text)) return false;
    if (unit.Name == InitialDataUnitName)
        MarkNotAnalysed(kind, containerName);
    else
        MarkUnitNotAnalysed(kind, unit, containerName);
    return true;
}

TExperiment::TPropertyEditResult TExperiment::EditProperty(AnalysisKind kind, TDataUnit& unit,
                                                           const std::string& containerName, TProperty& property,
                                                           const std::string& text, const TPropertyEditHooks& hooks)
{
    TPropertyEditResult result;
    if (text == property.GetValue()) return result;
    const auto showError = [&hooks](const std::string& message) {
        if (hooks.ShowError) hooks.ShowError(message);
    };
    // The flags report this change only: earlier changes raised them for good.
    property.RecalculateNeeded = false;
    property.RefreshNeeded = false;
    try {
        result.Accepted = property.SetValue(text);
    } catch (const std::exception& error) {
        // A text the property cannot read: the same box as for a parameter.
        result.Accepted = false;
        showError(
            rtl::EndFailureInOwnWords(error, "Not enough memory to take the new value of " + property.Name() + "."));
    }
    if (!result.Accepted) return result;
    result.PropertiesChanged = property.RefreshOnChange && property.RefreshNeeded;

    TDataContainer* container = unit.FindContainer(containerName);
    if (property.RecalculateOnChange && property.RecalculateNeeded) {
        TTheoreticalModel* model = GetModel(kind, containerName);
        // The property is changed already: a window the data set refuses or
        // starting values that fail are reported, the rest still runs.
        try {
            if (TFluorDataSet* ds = container != nullptr ? container->DataSet.get() : nullptr) {
                int start = 0, end = 0;
                if (hooks.AnalysisWindow && hooks.AnalysisWindow(start, end)) ds->SetAnalysisWindow(start, end);
                ds->UpdateArrays();
                // Starting values estimated from curves never computed
                // would only be zeros' estimates.
                if (model != nullptr && !unit.CurvesMissing) model->SetInitialValues();
            }
        } catch (const std::exception& error) {
            showError(rtl::EndFailureInOwnWords(
                error, "Not enough memory to compute the curves for the new value of " + property.Name() + "."));
        }
        if (hooks.ParametersChanged) hooks.ParametersChanged();
        // The series read the stored parameters: the container holds the
        // model's new ones while it is away from the model.
        const bool lent = hooks.Attached && model != nullptr && container != nullptr;
        if (lent) DetachContainer(model, container);
        if (hooks.BuildDependenceSeries) hooks.BuildDependenceSeries();
        if (lent) AttachContainer(model, container);
    }
    MarkUnitNotAnalysed(kind, unit, containerName);
    if (hooks.ResultDropped) hooks.ResultDropped();
    MarkNotAnalysed(kind, containerName);
    return result;
}

int TExperiment::Message(const std::string& text, int line)
{
    return OnMessage ? OnMessage(text, line) : -1;
}

// --- Kinds and units ---

TAnalysisDescriptor* TExperiment::GetDescriptor(AnalysisKind kind) const
{
    for (const TDescriptorLine& line : Descriptors)
        if (line.Kind == kind) return line.Descriptor.get();
    return nullptr;
}

std::vector<AnalysisKind> TExperiment::DescriptorKinds() const
{
    std::vector<AnalysisKind> kinds;
    for (const TDescriptorLine& line : Descriptors) kinds.push_back(line.Kind);
    return kinds;
}

void TExperiment::SetCurrentDescriptor(AnalysisKind kind)
{
    CurrentDescriptor = GetDescriptor(kind);
}

void TExperiment::ClearDataUnits(AnalysisKind kind)
{
    DeleteDataUnits(kind, 0);
}

void TExperiment::DeleteDataUnits(AnalysisKind kind, int from)
{
    TAnalysisDescriptor* descriptor = GetDescriptor(kind);
    if (descriptor == nullptr) return;
    from = std::max(from, 0);
    if (from >= descriptor->GetDataUnitsCount()) return;
    // Nothing here fails, and nothing needs memory to remove: the units
    // leave the kind first, then the observers are told of each (they are
    // still whole during the call), then they are freed.
    std::vector<std::unique_ptr<TDataUnit>> taken = descriptor->TakeDataUnits(from);
    if (taken.empty()) {
        // There was no memory to make the room for one step again after the
        // last removal: one unit at a time, from the last, each freed here.
        while (descriptor->GetDataUnitsCount() > from) {
            std::unique_ptr<TDataUnit> unit = descriptor->TakeDataUnit(descriptor->GetDataUnitsCount() - 1);
            TellUnitsRemoved(kind, &unit, &unit + 1);
        }
    } else {
        TellUnitsRemoved(kind, taken.data(), taken.data() + taken.size());
        // Freeing a gigabyte of curves takes a good part of a second: the
        // units that stand alone go to the helper, the others are deleted
        // here, out of the kind already (their containers' events may look
        // units up).
        for (std::unique_ptr<TDataUnit>& unit : taken)
            if (!unit->StandsAlone()) unit.reset();
        taken.erase(std::remove(taken.begin(), taken.end(), nullptr), taken.end());
        // The helper frees them here and now when it cannot take them.
        Disposal.Dispose(std::move(taken));
    }
    // The removal took the room it was made in (it went to the helper with
    // the units): the next one, with no add between, finds it again.
    descriptor->MakeRoomToLeave();
}

void TExperiment::TellUnitsRemoved(AnalysisKind kind, const std::unique_ptr<TDataUnit>* first,
                                   const std::unique_ptr<TDataUnit>* last) noexcept
{
    // One copy of the observers for all the units (one may leave while it
    // is told), in the room AddObserver made; a removal told from inside
    // another finds that room taken and goes through the list itself.
    std::vector<TExperimentObserver*> observers;
    observers.swap(ObserversTold);
    const bool copied = observers.capacity() >= Observers.size();
    if (copied) observers.assign(Observers.begin(), Observers.end());
    for (const std::unique_ptr<TDataUnit>* unit = first; unit != last; ++unit) {
        const std::size_t count = copied ? observers.size() : Observers.size();
        for (std::size_t i = 0; i < count && (copied || i < Observers.size()); ++i) {
            TExperimentObserver* observer = copied ? observers[i] : Observers[i];
            try {
                observer->UnitRemoved(kind, **unit);
            } catch (...) {
                // The unit is gone all the same; an observer that cannot
                // follow must not keep the others from being told.
            }
        }
    }
    observers.clear();
    if (observers.capacity() > ObserversTold.capacity()) observers.swap(ObserversTold);
}

void TExperiment::WaitForFreeing()
{
    Disposal.Wait();
}

TDataUnit* TExperiment::AddDataUnit(AnalysisKind kind, const std::string& name)
{
    TAnalysisDescriptor* descriptor = GetDescriptor(kind);
    if (descriptor == nullptr) return nullptr;
    if (TDataUnit* existing = descriptor->FindDataUnit(name)) return existing;
    // Whole or not at all: the observers are copied before the unit exists,
    // and a unit that one of them could not take in leaves the kind again,
    // after those that took it in were told it goes. A unit left behind
    // unannounced would be found by its name and never shown.
    const std::vector<TExperimentObserver*> observers = Observers;
    TDataUnit* unit = descriptor->AddDataUnit(name);
    std::size_t told = 0;
    // Out of the kind first, then those that took it in are told it went,
    // then it is freed, as every removal goes; taking it out needs no
    // memory (the indexes only lose entries).
    rtl::TScopeGuard added([&] {
        std::unique_ptr<TDataUnit> gone = descriptor->TakeDataUnit(descriptor->IndexOfDataUnit(unit));
        for (std::size_t i = 0; i < told; ++i) {
            try {
                observers[i]->UnitRemoved(kind, *gone);
            } catch (...) {
                // The unit goes all the same; the first failure is the one to report.
            }
        }
    });
    for (; told < observers.size(); ++told) observers[told]->UnitAdded(kind, *unit);
    added.Commit();
    return unit;
}

TDataUnit* TExperiment::FindDataUnit(AnalysisKind kind, const std::string& name) const
{
    const TAnalysisDescriptor* descriptor = GetDescriptor(kind);
    return descriptor != nullptr ? descriptor->FindDataUnit(name) : nullptr;
}

TDataUnit* TExperiment::GetDataUnit(AnalysisKind kind, int i) const
{
    const TAnalysisDescriptor* descriptor = GetDescriptor(kind);
    return descriptor != nullptr ? descriptor->GetDataUnit(i) : nullptr;
}

int TExperiment::IndexOfDataUnit(AnalysisKind kind, const TDataUnit* unit) const
{
    const TAnalysisDescriptor* descriptor = GetDescriptor(kind);
    return descriptor != nullptr ? descriptor->IndexOfDataUnit(unit) : -1;
}

void TExperiment::RenameDataUnit(AnalysisKind kind, int i, const std::string& name)
{
    if (TAnalysisDescriptor* descriptor = GetDescriptor(kind)) descriptor->RenameDataUnit(i, name);
}

void TExperiment::DeleteDataUnit(AnalysisKind kind, int i)
{
    TAnalysisDescriptor* descriptor = GetDescriptor(kind);
    if (descriptor == nullptr) return;
    // Out of the kind, then told, then freed, as DeleteDataUnits does.
    std::unique_ptr<TDataUnit> unit = descriptor->TakeDataUnit(i);
    TellUnitsRemoved(kind, &unit, &unit + 1);
}

int TExperiment::GetDataUnitsCount(AnalysisKind kind) const
{
    const TAnalysisDescriptor* descriptor = GetDescriptor(kind);
    return descriptor != nullptr ? descriptor->GetDataUnitsCount() : 0;
}

bool TExperiment::IsAnalysisTypeEnabled(AnalysisKind kind) const
{
    return EnabledAnalysisTypes[kind];
}

void TExperiment::EnableAnalysisType(AnalysisKind kind, bool on)
{
    EnabledAnalysisTypes[kind] = on;
}

void TExperiment::ClearEnabledAnalysisTypes()
{
    EnabledAnalysisTypes.Fill(false);
}

// --- Criterion ---

void TExperiment::SetCriterion(const std::string& name)
{
    if (Criterion != nullptr && Criterion->GetType() == name) return;
    if (Criterion != nullptr) FreeCriterion();
    if (DllLoader == nullptr) return;
    Criterion = DllLoader->CreateCriterion(name);
    if (Criterion == nullptr) return;
    Criterion->DataSets = &DataSetList;
    Criterion->SetModels(&ModelList);
    // A new method starts without confidence intervals; SetCIAnalysis passes
    // later changes.
    if (Criterion->Method != nullptr) Criterion->Method->Parameters = &ParameterList;
}

void TExperiment::FreeCriterion()
{
    if (Criterion == nullptr) return;
    // Without the loader the criterion's library cannot be reached; the
    // library frees it when it is unloaded.
    if (DllLoader != nullptr) DllLoader->FreeCriterion(Criterion);
    Criterion = nullptr;
}

// --- Generation ---

void TExperiment::ClearPassCharacteristics(AnalysisKind kind)
{
    // A pass over tens of thousands of sliding windows leaves as many
    // correlators, whose buffers the helper frees.
    Disposal.Dispose(SampleCalculator->TakeCharacteristics());
    if (kind == AnalysisKind::Fluorescence) {
        Disposal.Dispose(IRFCalculator->TakeCharacteristics());
        Disposal.Dispose(BackgroundCalculator->TakeCharacteristics());
    }
}

void TExperiment::GenerateDataUnits(AnalysisKind kind, const TUnitPredicate& predicate)
{
    if (!InCommand) StopFlag = false;
    GenerationError.clear();
    PassBegan = false;
    // The characteristics write into the units' data sets: they leave with
    // the generation on every way out, also when making them raised, before
    // the caller removes those units or says what failed.
    const rtl::TScopeGuard characteristics([this, kind] { ClearPassCharacteristics(kind); });
    if (OnMessage) Message(Announcement(kind));
    ClearPassCharacteristics(kind);

    if (TAnalysisDescriptor* descriptor = GetDescriptor(kind)) {
        for (int i = 0; i < descriptor->GetDataUnitsCount(); ++i) {
            TDataUnit* unit = descriptor->GetDataUnit(i);
            if (!predicate || predicate(kind, unit)) RegisterUnit(kind, unit);
        }
    }

    // Each pass runs only while the ones before it ended well: after Stop or
    // an error the curves of a later pass would belong to a broken set.
    bool going = RunPass(*SampleCalculator, "Sample loading progress:", "sample", true);
    if (kind == AnalysisKind::Fluorescence) {
        if (going) going = RunPass(*IRFCalculator, "IRF loading progress:", "IRF", false);
        if (going) RunPass(*BackgroundCalculator, "Background loading progress:", "background", false);
    }
    ClearPassCharacteristics(kind);
    if (!StopFlag && GenerationError.empty()) ClearCurvesMissing(kind, predicate);

    if (OnMessage) {
        if (!GenerationError.empty())
            Message(GenerationError, ProgressLine);
        else if (StopFlag)
            Message(StopText, ProgressLine);
        else
            Message("Done", ProgressLine);
        Message("");
    }
}

void TExperiment::ClearCurvesMissing(AnalysisKind kind, const TUnitPredicate& predicate)
{
    const TAnalysisDescriptor* descriptor = GetDescriptor(kind);
    if (descriptor == nullptr) return;
    // Only marked units ask the predicate: a sliding filter looks its unit
    // up in the list, and the units are counted in thousands.
    for (int i = 0; i < descriptor->GetDataUnitsCount(); ++i) {
        TDataUnit* unit = descriptor->GetDataUnit(i);
        if (!unit->CurvesMissing || (predicate && !predicate(kind, unit))) continue;
        unit->CurvesMissing = false;
        Announce([kind, unit](TExperimentObserver& o) { o.UnitAnalysedChanged(kind, *unit); });
    }
}

bool TExperiment::RunPass(TFlowCalculator& calculator, const std::string& prefix, const std::string& streamName,
                          bool firstPass)
{
    if (calculator.GetCharacteristicsCount() == 0) return true;
    if (StopFlag) return false;
    if (OnMessage) {
        ProgressPrefix = prefix;
        ProgressLine = firstPass ? Message(ProgressPrefix) : Message(ProgressPrefix, ProgressLine);
        LastPercent = 0;
    }
    TFlowSource* source = calculator.GetFlowSource();
    if (source == nullptr) {
        GenerationError = "Cannot load the " + streamName + " data: no photon file is loaded.";
        return false;
    }

    // The handler points at this experiment; it must not outlive the pass.
    const bool installed = static_cast<bool>(OnMessage);
    const rtl::TScopeGuard progress([source, installed]() noexcept {
        if (installed) source->OnProgress = nullptr;
    });
    if (installed) source->OnProgress = [this](int percent) { return FlowProgress(percent); };
    PassBegan = true;
    calculator.Calculate();

    if (StopFlag) return false;
    // Memory that ran out goes the way of a raised failure (the pass gave
    // the room kept for the window back already): the raise reaches the
    // command, which frees the pass's curves and gives their memory back
    // before it says anything.
    if (source->RanOutOfMemory() || calculator.RanOutOfMemory())
        throw EPassNoMemory(source->RanOutOfMemory() ? source->Error.Message : calculator.Error.Message);
    auto failed = [this](const TFCError& error) {
        if (error.State != 2) return false;
        GenerationError = error.Message;
        return true;
    };
    if (failed(source->Error) || failed(calculator.Error)) return false;
    for (int i = 0; i < calculator.GetCharacteristicsCount(); ++i)
        if (failed(calculator.GetCharacteristic(i)->Error)) return false;
    return true;
}

bool TExperiment::FlowProgress(int percent)
{
    if (OnMessage && percent != LastPercent) {
        Message(ProgressPrefix + " " + rtl::IntToStr(percent) + "%", ProgressLine);
        LastPercent = percent;
    }
    // The window's events run before the flag is read: a Stop clicked now
    // ends the pass here, not at the next report a tenth of a second of
    // photons later. (The reader pumps again after a report; the window's
    // pump, which runs at most every 100 ms, lets that one pass.)
    rtl::ProcessMessages();
    return StopFlag;
}

void TExperiment::RegisterUnit(AnalysisKind kind, TDataUnit* unit)
{
    switch (kind) {
    case AnalysisKind::Fluorescence: AddFluorescenceDecays(unit); break;
    case AnalysisKind::Anisotropy: AddAnisotropyDecays(unit); break;
    case AnalysisKind::Autocorrelation:
    case AnalysisKind::FCS: AddAutocorrelations(unit); break;
    case AnalysisKind::IATD: AddInterArrivalTimes(unit); break;
    case AnalysisKind::Crosscorrelation:
    case AnalysisKind::FCCS: AddCrosscorrelations(unit); break;
    }
}

void TExperiment::AddFluorescenceDecays(TDataUnit* unit)
{
    for (int i = 0; i < unit->GetContainersCount(); ++i) {
        TFluorDataSet& ds = *unit->FindContainer(unit->GetContainerName(i))->DataSet;

        if (ds.GetSampleChannelsCount() == 2) {
            auto* decay = AddKind<TTeskTotalFluorescenceDecay>(*SampleCalculator, "Tesk total fluorescence decay");
            SetUpTotalDecay(*decay, ds, ds.Time, ds.Experiment[ccTotal], ds.GetSampleChannel(0), ds.GetSampleChannel(1),
                            ds.SampleGFactor, ds.AddToMainShift);
            AddIntervals(*decay, ds, TIntervals::Sample);
        } else if (ds.GetSampleChannelsCount() == 1) {
            auto* decay = AddKind<TTeskFluorescenceDecay>(*SampleCalculator, "Tesk fluorescence decay");
            SetUpDecay(*decay, ds, ds.Time, ds.Experiment[ccTotal], ds.GetSampleChannel(0));
            AddIntervals(*decay, ds, TIntervals::Sample);
        }

        // The scatter and background curves take their time axis from the
        // sample pass.
        if (ds.Convolution) {
            if (ds.GetScatterChannelsCount() == 2) {
                auto* decay = AddKind<TTeskTotalFluorescenceDecay>(*IRFCalculator, "Tesk total fluorescence decay");
                SetUpTotalDecay(*decay, ds, nullptr, ds.ScatterCurve, ds.GetScatterChannel(0), ds.GetScatterChannel(1),
                                ds.ScatterGFactor, ds.AddToMainShift);
                AddIntervals(*decay, ds, TIntervals::Scatter);
            } else if (ds.GetScatterChannelsCount() == 1) {
                auto* decay = AddKind<TTeskFluorescenceDecay>(*IRFCalculator, "Tesk fluorescence decay");
                SetUpDecay(*decay, ds, nullptr, ds.ScatterCurve, ds.GetScatterChannel(0));
                AddIntervals(*decay, ds, TIntervals::Scatter);
            }
        }

        // The background is recorded on the sample's routing channels.
        if (ds.Background) {
            if (ds.GetSampleChannelsCount() == 2) {
                auto* decay =
                    AddKind<TTeskTotalFluorescenceDecay>(*BackgroundCalculator, "Tesk total fluorescence decay");
                SetUpTotalDecay(*decay, ds, nullptr, ds.BackgroundCurve, ds.GetSampleChannel(0), ds.GetSampleChannel(1),
                                ds.SampleGFactor, 0.0);
                AddIntervals(*decay, ds, TIntervals::Background);
            } else if (ds.GetSampleChannelsCount() == 1) {
                auto* decay = AddKind<TTeskFluorescenceDecay>(*BackgroundCalculator, "Tesk fluorescence decay");
                SetUpDecay(*decay, ds, nullptr, ds.BackgroundCurve, ds.GetSampleChannel(0));
                AddIntervals(*decay, ds, TIntervals::Background);
            }
        }
    }
}

void TExperiment::AddAnisotropyDecays(TDataUnit* unit)
{
    for (int i = 0; i < unit->GetContainersCount(); ++i) {
        TFluorDataSet& ds = *unit->FindContainer(unit->GetContainerName(i))->DataSet;
        auto* anisotropy = AddKind<TTeskAnisotropy>(*SampleCalculator, "Tesk anisotropy");
        anisotropy->PointsCount = ds.GetChannelsCount();
        anisotropy->Binning = ds.Binning;
        AddIntervals(*anisotropy, ds, TIntervals::Sample);
        anisotropy->X = ds.Time;
        anisotropy->Y = ds.Experiment[ccTotal];
        anisotropy->ParallelChannel = ds.GetSampleChannel(0);
        anisotropy->PerpendicularChannel = ds.GetSampleChannel(1);
        anisotropy->GFactor = ds.SampleGFactor;
    }
}

void TExperiment::AddAutocorrelations(TDataUnit* unit)
{
    for (int i = 0; i < unit->GetContainersCount(); ++i) {
        TFluorDataSet& ds = *unit->FindContainer(unit->GetContainerName(i))->DataSet;
        auto* correlation = AddCorrelation<TFlowAutocorrelation>(*SampleCalculator, "Autocorrelation", ds);
        if (ds.GetSampleChannelsCount() == 2) {
            // The second channel counts with twice the G factor, as in a
            // total decay.
            correlation->SelectChannel(ds.GetSampleChannel(0), true);
            correlation->SelectChannel(ds.GetSampleChannel(1), true);
            correlation->SetChannelWeight(ds.GetSampleChannel(1), 2 * ds.SampleGFactor);
        } else if (ds.GetSampleChannelsCount() == 1) {
            correlation->SelectChannel(ds.GetSampleChannel(0), true);
        }
        correlation->MultiTau = ds.LogarithmicXScale;
    }
}

void TExperiment::AddCrosscorrelations(TDataUnit* unit)
{
    for (int i = 0; i < unit->GetContainersCount(); ++i) {
        TFluorDataSet& ds = *unit->FindContainer(unit->GetContainerName(i))->DataSet;
        auto* correlation = AddCorrelation<TFlowCrosscorrelation>(*SampleCalculator, "Crosscorrelation", ds);
        correlation->ChannelA = ds.GetSampleChannel(0);
        correlation->ChannelB = ds.GetSampleChannel(1);
        correlation->MultiTau = ds.LogarithmicXScale;
    }
}

void TExperiment::AddInterArrivalTimes(TDataUnit* unit)
{
    for (int i = 0; i < unit->GetContainersCount(); ++i) {
        TFluorDataSet& ds = *unit->FindContainer(unit->GetContainerName(i))->DataSet;
        auto* iatd = AddKind<TTesk_IATD>(*SampleCalculator, "IATD");
        iatd->PointsCount = ds.GetChannelsCount();
        iatd->TimeStep = ds.GetTimeStep();
        AddIntervals(*iatd, ds, TIntervals::Sample);
        iatd->X = ds.Time;
        iatd->Y = ds.Experiment[ccTotal];
        // Channels before the first -1 lead, the ones after it trail;
        // without a -1 the distribution takes consecutive photons.
        bool trailing = false;
        for (int c = 0; c < ds.GetSampleChannelsCount(); ++c) {
            const int channel = ds.GetSampleChannel(c);
            if (channel == -1 && !trailing) {
                trailing = true;
                continue;
            }
            if (channel == -1) continue;
            if (trailing)
                iatd->SelectTrailingChannel(channel, true);
            else
                iatd->SelectChannel(channel, true);
        }
        iatd->Logarithmic = ds.LogarithmicXScale;
        iatd->Offset = ds.GetExternalParameter("Offset");
    }
}
