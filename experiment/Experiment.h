#pragma once
// The program's whole analysis state: the three flow calculators (sample;
// scatter or reference, called IRF; background), one analysis descriptor per
// analysis kind, and the criterion with the lists it fits. Generation turns
// the descriptions loaded into the containers' data sets into curves in one
// pass per photon stream; analysis fits the containers through the
// criterion plug-in.
//
// The program's plug-in loader (DllLoader) must exist before an experiment
// is made (the constructor selects a criterion through it) and outlive it
// (the descriptors hand their models back through it).

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "experiment/Analysisdescriptor.h"
#include "experiment/fitcore/Basemethod.h"
#include "framework/Analysiskinds.h"
#include "framework/Baseobject.h"
#include "experiment/Experimentobserver.h"
#include "experiment/Experimentservices.h"
#include "flow/Flowcalculator.h"
#include "rtl/Disposal.h"
#include "rtl/Memoryfailure.h"
#include "rtl/Scopeguard.h"
#include "experiment/fitcore/Thmodel.h"

class TBaseCriterion;
class TProperty;

// The fields of a fit parameter that the user types into.
enum class TParameterField { Value, Minimum, Maximum, Fixed, CIAnalysis };

// Applies a typed text to a field of the parameter. A number is taken only
// when the text differs from the value as it is shown (FormatNumber3), a
// flag only when it changes; true when the parameter changed. Raises
// rtl::Exception with the message for the user when the text is refused
// (nothing changes then).
bool ApplyParameterEdit(TParameterBase& parameter, TParameterField field, const std::string& text);

// Why a unit that a stopped or failed generation left without curves (the
// initial unit of its kind) is neither fitted nor estimated.
std::string CurvesMissingText(const std::string& unitName);
// Why the sliding units of a kind are neither fitted nor given the initial
// unit's parameters while that unit has no curves: they start from its fit.
std::string InitialCurvesMissingText(const std::string& initialName);

// A generation pass that ran out of memory, in the pass's own words (what
// it computed, and what needs less).
class EPassNoMemory : public rtl::ENoMemory {
public:
    using rtl::ENoMemory::ENoMemory;
};

class TExperiment : public TBaseObject {
public:
    // Every kind in the order the descriptors are listed, which is also the
    // order a sliding analysis walks them.
    static constexpr std::array<AnalysisKind, AnalysisKindCount> DescriptorOrder = {
        AnalysisKind::Fluorescence,
        AnalysisKind::Anisotropy,
        AnalysisKind::Autocorrelation,
        AnalysisKind::Crosscorrelation,
        AnalysisKind::IATD,
        AnalysisKind::FCS,
        AnalysisKind::FCCS,
    };

    TExperiment();
    // Frees the criterion, the descriptors (with their units and models) and
    // then the calculators; the readers set into them are not owned.
    ~TExperiment() override;

    // Progress sink (see TExperimentServices); empty means silent.
    TMessageEvent OnMessage;
    const std::unique_ptr<TFlowCalculator> SampleCalculator;
    const std::unique_ptr<TFlowCalculator> IRFCalculator;
    const std::unique_ptr<TFlowCalculator> BackgroundCalculator;
    // The selected criterion, owned through the plug-in loader; null when no
    // criterion plug-in was found.
    TBaseCriterion* Criterion = nullptr;
    // Confidence intervals after each fit (SetCIAnalysis passes it on).
    bool CIAnalysis = false;

    void BuildInfoDescriptor(TInfoDescriptorNode* node) override;
    std::string GetName() const override { return Name; }
    void SetCIAnalysis(bool on);

    // --- Who follows the units' state (see Experimentobserver.h) ---
    // The observer must outlive the experiment or be removed first; adding
    // it twice does nothing.
    void AddObserver(TExperimentObserver* observer);
    void RemoveObserver(TExperimentObserver* observer);

    // --- The units' analysed state ---
    // Every container of every unit of the kind is not analysed; each
    // unit's change is announced, then the kind's reset.
    void MarkNotAnalysed(AnalysisKind kind);
    // The same for the containers of one name only (units without one are
    // left alone but still announced, as a whole kind is reset).
    void MarkNotAnalysed(AnalysisKind kind, const std::string& containerName);
    // One unit: all its containers, or the container of one name.
    void MarkUnitNotAnalysed(AnalysisKind kind, TDataUnit& unit);
    void MarkUnitNotAnalysed(AnalysisKind kind, TDataUnit& unit, const std::string& containerName);
    // Every unit of every kind, in the kinds' display order, without a
    // kind's reset: each unit must be fitted again.
    void MarkEveryUnitNotAnalysed();
    // A stopped or failed generation left the unit without its curves: it loses its
    // results and what the pass wrote (its data sets free every curve, so
    // no view, export or fit finds one), and every fit and guess of it is
    // refused, as are the sliding analysis, guesses and parameter copies
    // that would start the kind's sliding units from it, until
    // GenerateDataUnits computes its curves whole. Allocates nothing until
    // it announces the change of the unit's analysed state.
    void MarkCurvesMissing(AnalysisKind kind, TDataUnit& unit);
    // The kind's initial unit is marked so.
    bool InitialCurvesMissing(AnalysisKind kind) const;
    // The confidence-interval switch: SetCIAnalysis, and when it goes on
    // every unit is marked not analysed, so that each is fitted again to get
    // its intervals; then the switch is announced. Switching off changes no
    // unit.
    void SwitchCIAnalysis(bool on);
    // Gives every sliding unit of the kind the initial unit's parameters
    // (CopyInitialParameters), with the progress lines "Generating
    // parameters of sliding data units...", the percentage rewritten on one
    // line, then "100%" and "done." on it. An earlier Stop does not apply;
    // a Stop during the pass ends it before the next unit, with the stop
    // text on the line in place of "100%". While the initial unit has no
    // curves the pass writes only InitialCurvesMissingText.
    struct TPassHooks {
        // The progress writer (text, line) -> line written; -1 appends.
        std::function<int(const std::string& text, int line)> Write;
        // Lets pending events run after every unit; may be empty.
        std::function<void()> ProcessMessages;
    };
    void CopyInitialParametersToSliding(AnalysisKind kind, const TPassHooks& hooks);

    // --- The user's edits of a shown container ---
    // A typed field of a parameter of the unit's container of that name:
    // the model's parameter while the model holds the initial unit's
    // container, the container's stored result for another unit. The text
    // goes through ApplyParameterEdit (a refused text raises, and nothing
    // changes or is announced). When the parameter changed, an edit of the
    // initial unit marks the kind's containers of that name not analysed
    // (every sliding unit starts from it), another unit's edit only its own
    // container; false when nothing changed.
    bool EditParameter(AnalysisKind kind, TDataUnit& unit, const std::string& containerName, TParameterBase& parameter,
                       TParameterField field, const std::string& text);
    // What a property edit asks of the window that shows the container.
    struct TPropertyEditHooks {
        // The model holds the container while it is shown: it lets go of it
        // while the dependence series are rebuilt.
        bool Attached = false;
        // The analysis window (first and last channel) the data set takes
        // before the model makes its starting values; false, or empty: the
        // data set keeps its own. May raise like the data set.
        std::function<bool(int& start, int& end)> AnalysisWindow;
        // The model made its parameters anew (after the window).
        std::function<void()> ParametersChanged;
        // The kind's dependence series are built again from the units'
        // parameters.
        std::function<void()> BuildDependenceSeries;
        // The container lost its result; the kind's containers of its name
        // lose theirs next.
        std::function<void()> ResultDropped;
        // The message of a text the property cannot read, or of a window the
        // data set refuses.
        std::function<void(const std::string& message)> ShowError;
    };
    struct TPropertyEditResult {
        // False: the property refused the text (with its own warning, or its
        // error through ShowError) and nothing else happened.
        bool Accepted = true;
        // The model's list of properties changed: it is shown again.
        bool PropertiesChanged = false;
    };
    // A typed value of a property of the kind's model for the container of
    // that name (only the initial unit's are edited). The same text as the
    // value does nothing. Once the property took it: when the model's
    // parameters changed, the data set takes the analysis window and the
    // model its starting values (a failure there goes to ShowError and the
    // rest still runs), ParametersChanged, and the dependence series are
    // rebuilt with the container detached; then the container is marked not
    // analysed, ResultDropped, and the kind's containers of its name.
    TPropertyEditResult EditProperty(AnalysisKind kind, TDataUnit& unit, const std::string& containerName,
                                     TProperty& property, const std::string& text, const TPropertyEditHooks& hooks);

    // --- Kinds and their units ---
    TAnalysisDescriptor* GetDescriptor(AnalysisKind kind) const;
    // The kinds of the descriptors in list order.
    std::vector<AnalysisKind> DescriptorKinds() const;
    void SetCurrentDescriptor(AnalysisKind kind);
    TAnalysisDescriptor* GetCurrentDescriptor() const { return CurrentDescriptor; }
    void ClearDataUnits(AnalysisKind kind);
    // The unit of that name; when absent a new one, announced (UnitAdded).
    // Whole or not at all: when an allocation or an observer fails, the kind's
    // units are as they were and the observers that took the unit in have
    // been told it went (UnitRemoved).
    TDataUnit* AddDataUnit(AnalysisKind kind, const std::string& name);
    TDataUnit* FindDataUnit(AnalysisKind kind, const std::string& name) const;
    TDataUnit* GetDataUnit(AnalysisKind kind, int i) const;
    int IndexOfDataUnit(AnalysisKind kind, const TDataUnit* unit) const;
    // Unit names change here, so that FindDataUnit stays a look-up.
    void RenameDataUnit(AnalysisKind kind, int i, const std::string& name);
    void DeleteDataUnit(AnalysisKind kind, int i);
    // Deletes the kind's units from index `from` on (nothing when `from` is
    // past the end) as one step: all leave the kind at once, then each is
    // announced (UnitRemoved). It needs no memory and never fails, so that
    // it can give memory back when there is none. Units that nothing else reaches (see
    // TDataUnit::StandsAlone) are freed afterwards on a helper thread, so
    // that the window answers at once however many went; the others, such
    // as the initial unit whose containers free the kind's models, here.
    void DeleteDataUnits(AnalysisKind kind, int from);
    // Returns once the memory of every unit deleted so far, and of the
    // characteristics of the passes so far, is freed.
    void WaitForFreeing();
    // While paused, the deleted units and the characteristics of the last
    // generation pass wait to be freed: the window pauses the freeing while
    // it handles events, whose allocations would wait for the helper's frees
    // at the heap's lock, and lets it go on while it waits for the user.
    void PauseFreeing(bool paused) { Disposal.Pause(paused); }
    int GetDataUnitsCount(AnalysisKind kind) const;
    bool IsAnalysisTypeEnabled(AnalysisKind kind) const;
    void EnableAnalysisType(AnalysisKind kind, bool on);
    void ClearEnabledAnalysisTypes();

    // --- Generation ---
    // Computes the curves of every unit of the kind the predicate accepts
    // (every unit for an empty predicate): one pass over the sample stream
    // and, for fluorescence decays, over the scatter and background streams.
    // Passes that all end well clear those units' CurvesMissing mark.
    // A pass whose calculator has no reader is skipped; a pass whose reader,
    // calculator or characteristic ends in error ends the generation with
    // that message in place of "Done" (GenerationError keeps it); after Stop
    // no further pass runs. A pass that ran out of memory raises instead
    // (EPassNoMemory, with the pass's words), having given the room kept for
    // the window back: its curves are to be freed before anything tells it.
    // A data set lacking a channel the kind needs, or the "Offset" an
    // inter-arrival-time distribution needs, raises.
    void GenerateDataUnits(AnalysisKind kind, const TUnitPredicate& predicate);
    // The reader's progress handler during a generation pass: rewrites the
    // progress line when the percentage changed, lets pending events run
    // (rtl::ProcessMessages) and returns the stop flag, set also by a Stop
    // those events delivered.
    bool FlowProgress(int percent);
    // Why the last generation failed; empty when it did not.
    const std::string& GetGenerationError() const { return GenerationError; }
    // Whether the last generation began to read a photon stream: one that
    // raised before (a characteristic of a unit, or a progress line, that
    // could not be made) computed no curve at all.
    bool GenerationPassBegan() const { return PassBegan; }

    // --- Criterion ---
    // Replaces the criterion by a new one of that type made through the
    // plug-in loader (the same type does nothing) and hands it the lists.
    void SetCriterion(const std::string& name);
    void FreeCriterion();

    // --- Analysis ---
    void Stop();
    bool IsStopped() const { return StopFlag; }
    // The stop flag stays set after a stopped command; a command clears it
    // when it starts, so that it never ends at once on an old Stop.
    void ClearStop() { StopFlag = false; }
    // A command of the window runs: it cleared the stop flag when it began,
    // and a Stop clicked while it readies its passes (its first events are
    // pumped before they start) belongs to it. Its passes leave the flag as
    // it is; a pass run outside a command starts with the flag cleared.
    void BeginCommand()
    {
        ClearStop();
        InCommand = true;
    }
    void EndCommand() { InCommand = false; }
    bool IsInCommand() const { return InCommand; }
    const std::string& GetStopText() const { return StopText; }
    // Another model drops the results of every unit of the kind; each unit
    // is announced. The same name changes nothing.
    void SetModelName(AnalysisKind kind, const std::string& name);
    std::string GetModelName(AnalysisKind kind) const;
    TTheoreticalModel* GetModel(AnalysisKind kind, const std::string& containerName) const;
    // Lines container name "=" model address (signed decimal) for every
    // container of the kind's initial unit that has a model.
    void GetInitialModels(AnalysisKind kind, rtl::TStringList& list) const;
    void AttachContainer(TTheoreticalModel* model, TDataContainer* container);
    void DetachContainer(TTheoreticalModel* model, TDataContainer* container);
    void LoadParameters(TDataContainer* container, TTheoreticalModel* model);
    void StoreParameters(TTheoreticalModel* model, TDataContainer* container);
    // The starting point of a sliding window, taken from the initial fit.
    void CopyInitialParameters(TDataUnit* initial, TDataUnit* unit);
    void BuildParameterList(const std::string& containerName);
    // Fits every container of the unit not yet analysed.
    void AnalyzeUnit(TDataUnit* unit);
    // What the caller does to a unit before it is fitted (the window that
    // shows the units places its analysis windows into the data sets); may
    // raise, which ends the fit.
    using TUnitPreparation = std::function<void(AnalysisKind kind, TDataUnit& unit)>;
    // Prepares and fits the unit of that name, then announces it, also when
    // that raised (its containers are what they are now). A unit without
    // curves is refused with CurvesMissingText and left alone.
    void AnalyzeDataUnit(AnalysisKind kind, const std::string& unitName, const TUnitPreparation& prepare = {});
    // What a user reads when memory ran out in a fit: fitting a container,
    // around the fit of a unit (its preparation, the analysis's lines), and
    // in the sliding analysis command outside its pass.
    static std::string FitNoMemoryText(const std::string& unit, const std::string& container);
    static std::string UnitNoMemoryText(const std::string& unit);
    static constexpr const char* SlidingNoMemoryText = "Not enough memory to fit the sliding data units.";
    static constexpr const char* CopyNoMemoryText =
        "Not enough memory to copy the initial parameters to the sliding data units.";
    // The line that ends a sliding pass whose memory ran out, with `left`
    // (1 or more) sliding units left unfitted.
    static std::string SlidingUnfittedText(int left);
    // Prepares every sliding unit of the enabled kinds, then fits them;
    // afterwards, also when the pass stopped or raised, each of their units
    // but the initial one is announced, kind by kind, in list order. A kind
    // whose initial unit is absent or has no curves fits none. A failure
    // that is not memory is reported for its container and the pass goes
    // on. Memory that runs out (in a preparation, a fit, a window's start or
    // the pass's lines) ends the pass at once: the failed container keeps
    // its memory text (FitFailure) and the result it had, the reserve and
    // what the pass held go back to the system, and in place of the kind's
    // closing line SlidingUnfittedText counts the units from the failed one
    // on that are not analysed (none: no line); those are left as a Stop
    // leaves them. When not even that line can be written it is raised as
    // rtl::ENoMemory.
    void AnalyzeSlidingUnits(const TUnitPreparation& prepare = {});

    // The lists handed to the criterion and its method.
    const std::vector<TFluorDataSet*>& GetDataSetList() const { return DataSetList; }
    const std::vector<TTheoreticalModel*>& GetModelList() const { return ModelList; }
    const TFitParameterList& GetParameterList() const { return ParameterList; }
    int GetProgressLine() const { return ProgressLine; }

private:
    struct TDescriptorLine {
        AnalysisKind Kind;
        std::unique_ptr<TAnalysisDescriptor> Descriptor;
    };

    // Message helpers: nothing without a sink.
    int Message(const std::string& text, int line = -1);
    // One generation pass; false when generation must end (stopped, or an
    // error whose text is then in GenerationError).
    bool RunPass(TFlowCalculator& calculator, const std::string& prefix, const std::string& streamName, bool firstPass);
    void RegisterUnit(AnalysisKind kind, TDataUnit* unit);
    void AddFluorescenceDecays(TDataUnit* unit);
    void AddAnisotropyDecays(TDataUnit* unit);
    void AddAutocorrelations(TDataUnit* unit);
    void AddCrosscorrelations(TDataUnit* unit);
    void AddInterArrivalTimes(TDataUnit* unit);
    void ClearPassCharacteristics(AnalysisKind kind);
    // After passes that ended well: the units of the kind the predicate
    // accepts have their curves whole again.
    void ClearCurvesMissing(AnalysisKind kind, const TUnitPredicate& predicate);
    // The line for a container of the current kind without a model; it names
    // the kind when no installed plug-in serves it.
    std::string ModelAbsentText() const;
    // Fits one container; the lists are empty again on every way out. True
    // when memory ran out in the fit or in storing it: the container is
    // marked failed with the memory text, and the line is the caller's to
    // write; any other failure is written here.
    bool AnalyzeContainer(TDataUnit* unit, const std::string& containerName, TDataContainer* container);
    // What the fits of a unit do after one ran out of memory: write its line
    // and fit the next container (an analysis of one unit), or end at once
    // without a line (a sliding pass, which counts what is left).
    enum class TOnMemoryFailure { GoOn, End };
    // AnalyzeUnit; with End, true when memory ended it.
    bool FitUnit(TDataUnit* unit, TOnMemoryFailure onMemoryFailure);
    // A line for memory that ran out in an analysis, and an empty one; when
    // not even they can be written, the text is raised as rtl::ENoMemory.
    void ReportNoMemory(const std::string& text);
    // The container is not analysed and keeps `failure` as the reason.
    static void MarkFailed(TDataContainer* container, const std::string& failure);
    // The line that closes the analysis of a kind whose fits are stored
    // (StopText after a stop, else "<kind> analysis is finished."), and an
    // empty one. Memory that runs out in making them leaves them out: the
    // fits stand whole, and a memory line would read as if they had failed.
    void WriteAnalysisEnd(AnalysisKind kind);
    // Where a sliding pass stands: the index of a descriptor line, and of a
    // unit of its kind.
    struct TSlidingPosition {
        std::size_t Kind = 0;
        int Unit = 0;
    };
    // The sliding analysis itself, keeping `at` on the kind and unit it
    // works on; true when memory ran out in a fit or in a window's start,
    // which ends it (memory that runs out in its lines raises).
    bool AnalyzeSlidingPass(TSlidingPosition& at);
    // The sliding units, from `from` on, of the enabled kinds that the pass
    // fits, that are not analysed. Allocates nothing.
    int CountSlidingUnfitted(const TSlidingPosition& from) const;
    // Calls `call` (kind, unit) for every unit but the initial one of the
    // enabled kinds, in the kinds' order.
    void ForEachSlidingUnit(const std::function<void(AnalysisKind kind, TDataUnit& unit)>& call);
    bool IsFluorescenceUnit(const TDataUnit* unit) const;
    // Tells every observer that the units in [first, last), out of the kind
    // already, were removed; allocates nothing.
    void TellUnitsRemoved(AnalysisKind kind, const std::unique_ptr<TDataUnit>* first,
                          const std::unique_ptr<TDataUnit>* last) noexcept;
    // Calls `call` on every observer; allocates nothing, so that the lists
    // follow a change that is made already (a fit stored) also when memory
    // has run out. An observer's exception passes on.
    template <typename F>
    void Announce(F&& call)
    {
        // A copy, as an observer may leave while it is told, in the room
        // AddObserver made; an announcement from inside another finds that
        // room taken and goes through the list itself.
        std::vector<TExperimentObserver*> observers;
        observers.swap(ObserversTold);
        const rtl::TScopeGuard giveBack([this, &observers]() noexcept {
            observers.clear();
            if (observers.capacity() > ObserversTold.capacity()) observers.swap(ObserversTold);
        });
        const bool copied = observers.capacity() >= Observers.size();
        if (copied) observers.assign(Observers.begin(), Observers.end());
        const std::size_t count = copied ? observers.size() : Observers.size();
        for (std::size_t i = 0; i < count && (copied || i < Observers.size()); ++i)
            call(copied ? *observers[i] : *Observers[i]);
    }

    // Frees the deleted units that stand alone and the characteristics of
    // the generation passes on a helper thread; its end waits for them.
    rtl::TDisposal Disposal;
    std::vector<TDescriptorLine> Descriptors;
    std::vector<TExperimentObserver*> Observers;
    // Room for the copy of Observers that a removal of units or an
    // announcement tells from.
    std::vector<TExperimentObserver*> ObserversTold;
    TAnalysisDescriptor* CurrentDescriptor = nullptr;
    PerKind<bool> EnabledAnalysisTypes;
    TFitParameterList ParameterList;
    bool StopFlag = false;
    bool InCommand = false;
    std::string StopText;
    std::vector<TFluorDataSet*> DataSetList;
    std::vector<TTheoreticalModel*> ModelList;
    // While a sliding analysis fits a window: the initial unit whose
    // margins and fixed flags the window took.
    const TDataUnit* SlidingInitial = nullptr;
    int ProgressLine = 0;
    std::string ProgressPrefix;
    int LastPercent = 0;
    std::string GenerationError;
    bool PassBegan = false;
};
