#pragma once
// The generation drivers: Initial builds the unit "DataSet_Initial" of a
// kind from the initial range (cut to the selected bursts); Sliding builds
// one unit per window that slides over the selection by time, by photon
// count or by burst. Both then let the experiment compute the curves of
// their units in one pass and, when nothing stopped or failed, let the
// models make initial guesses.
//
// The drivers know nothing of the window: the main window hands in the
// experiment, the records, the frame's selection, its stop flag and the
// hooks for its progress list, unit lists and guesses.

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "experiment/Experimentservices.h"
#include "flow/Microtimewatch.h"
#include "SysLib/Typedlists.h"
#include "session/Unitdescriptors.h"
#include "session/Eventpump.h"
#include "rtl/Stringlist.h"
#include "framework/Analysiskinds.h"

class TDataUnit;
class TExperiment;
class TOptionsInfo;
class TTeskDataSetInfo;

// Fills a unit's containers: (unit, data names, one interval list per
// data name). BuildDataUnit with the kind's sources is the usual one.
using TUnitBuilder = std::function<void(TDataUnit& unit, const rtl::TStringList& dataNames,
                                        const std::vector<rtl::TStringList>& intervalLists)>;

// The builder of a kind over the records and the selection (which must
// outlive it), followed by `built` (the list item of the unit; may be empty).
TUnitBuilder KindUnitBuilder(AnalysisKind kind, const TDescriptorSources& sources,
                             std::function<void(TDataUnit&)> built = nullptr);

// --- Window planning and naming (no experiment needed) ---

// The sample intervals of the Initial unit: without bursts the initial
// range; with bursts every burst that overlaps the initial range, clipped
// to it, in list order (possibly none).
std::vector<TTimeInterval> InitialIntervals(const TFrameSelection& selection);

// One planned sliding window: its place in the series of windows and its time.
struct TPlannedWindow {
    double Index = 0;
    TTimeInterval Time;
};
// Windows by time: starts at Sliding.Begin + n x step for
// n < trunc((range - width) / step + 1); a window is kept only when it lies
// wholly inside one allowed range (the bursts, or the sliding range without
// bursts). `visit` sees every n, kept or not, and returns false to stop.
// A step that is not above 0 raises rtl::Exception.
// How many windows by time: trunc((range - width) / step + 1), possibly 0
// or less.
double TimeWindowsCount(const TFrameSelection& selection, double step, double width);
void PlanTimeWindows(const TFrameSelection& selection, double step, double width,
                     const std::function<bool(double n, const TTimeInterval* window)>& visit);
// The same collected (no stop).
std::vector<TTimeInterval> TimeWindows(const TFrameSelection& selection, double step, double width);

// "DataSet_" (or another prefix) followed by the window's mid-time in the
// default float text: "DataSet_1.5".
std::string SlidingUnitName(const std::string& prefix, const TTimeInterval& window);

// The routing channels a photon window of `dataName` counts: the chosen
// channels that are still available (an import may have rebuilt the
// available ones), or, when none is chosen, the routers of the data name's
// groups ("Total" both, "Channel1" group 1, "Channel2" group 2).
std::vector<int> PhotonWindowChannels(const std::string& dataName, const TTeskDataSetInfo& info,
                                      const TOptionsInfo& options);
// Drops the chosen photon channels that are no longer available.
void KeepAvailableChannels(TValuesList<int>& selected, const TValuesList<int>& available);

// --- The drivers ---

struct TGenerationHooks {
    // The progress list writer (text, line) -> line; -1 appends. Required.
    std::function<int(const std::string& text, int line)> Write;
    // Lets pending events run (so that Stop can be clicked); empty runs
    // rtl::ProcessMessages.
    std::function<void()> ProcessMessages;
    // A sliding unit's analysed flags were cleared by the experiment (which
    // announced it to its observers); may be empty.
    std::function<void(AnalysisKind kind, TDataUnit& unit)> UnitReset;
    // The units of the kind from index `from` on were deleted: remove their
    // list items, all in one step.
    std::function<void(AnalysisKind kind, int from)> UnitsDeleted;
    // Initial guesses for the units the filter accepts.
    std::function<void(AnalysisKind kind, const TUnitPredicate& filter)> GenerateGuesses;
    // The exception box; empty leaves the message in the outcome only.
    std::function<void(const std::string& message)> ShowError;
};

// How often the window generators rewrite their progress line (ms of
// rtl::GetTickCount): often enough that a long generation visibly moves,
// seldom enough that writing costs nothing next to the units.
inline constexpr uint32_t GenerationProgressInterval = 500;

// Why a sliding generation made no unit, and what to change, for the
// options' kind of windows: `windows` is how many windows the generator
// could place (by time before the bursts are consulted; by photons all the
// converters' windows).
std::string NoSlidingUnitsText(const TOptionsInfo& options, const TFrameSelection& selection, double windows);

struct TGenerationOutcome {
    // The window generation was stopped: no curves, no guesses.
    bool Stopped = false;
    // The experiment's pass was stopped or failed: no guesses.
    bool PassEnded = false;
    bool GuessesRun = false;
    // The message of an exception that ended the driver; empty when none.
    std::string Error;
    // The pass computed the curves of the new units whole.
    bool CurvesComputed = false;
    // Sliding units that a stop or a failure left without their curves, and
    // removed.
    int UnitsRemoved = 0;
};

// The progress line after a stopped sliding generation removed its
// `removed` units (1 or more).
std::string StoppedSlidingText(int removed);
// The message of a sliding generation that ran out of memory while it
// made the units of `windows` windows, whatever curve of them it was
// allocating (0: before the windows were counted).
std::string NoMemoryForSlidingText(double windows);
// The progress line after a stopped Initial generation left the initial
// unit without curves.
std::string StoppedInitialText();
// The progress line after a failed sliding generation removed its
// `removed` units (1 or more), whose curves it did not compute whole.
std::string FailedSlidingText(int removed);
// The same when the failure came in making the windows, before any curve.
std::string FailedWindowsText(int removed);
// The same when every window was made and the failure came in setting up
// the pass of their curves, before any curve.
std::string FailedCurvePassText(int removed);
// The progress line after a failed Initial generation left the initial unit
// without whole curves.
std::string FailedInitialText();
// The ADC Channels Count that holds a photon `deepest` micro-time channels
// below the board's last one in decays binning `binning` channels: the
// smallest power of two above the decay channel it falls into (boards count
// their channels in powers of two).
int ChannelsCountHolding(int deepest, int binning);
// The progress line after a decay pass in which more than half of the
// photons read lay outside the `channelsCount` ADC channels of the decays
// (the curves are then all but empty); empty when no more than half did.
std::string PhotonsOutsideText(const TMicroTimeWatch& watch, int channelsCount, int binning);

// What a generation says when the models' initial guesses ran out of memory
// (the units and their curves are whole).
inline constexpr const char* NoMemoryForGuessesText = "Not enough memory to compute the initial guesses.";

class TGenerationDriver {
public:
    TGenerationDriver(TExperiment& experiment, const TTeskDataSetInfo& info, const TOptionsInfo& options,
                      const TFrameSelection& selection, bool& stopRequested, TGenerationHooks hooks);

    // Never raise: an exception ends the work and goes to the outcome and
    // to ShowError only once the work gave back what it held (the sliding
    // units it removed freed, the initial unit marked). A stop or a failure, before the curves or during their pass,
    // leaves no sliding unit it built: none of them has its whole curves,
    // and an analysis would fit zeros (a failure before any unit was reused
    // leaves the earlier units as they were). A stopped or failed Initial
    // generation leaves the initial unit in its place, marked as having no
    // curves (TExperiment::MarkCurvesMissing), and the kind's sliding units
    // with theirs, not analysed.
    TGenerationOutcome GenerateInitialUnit(AnalysisKind kind, const TUnitBuilder& builder);
    TGenerationOutcome GenerateSlidingUnits(AnalysisKind kind, const TUnitBuilder& builder);

    // The window generators of GenerateSlidingUnits (they raise).
    void GenerateSlidingByTime(AnalysisKind kind, const TUnitBuilder& builder);
    void GenerateSlidingByPhotons(AnalysisKind kind, const TUnitBuilder& builder);
    void GenerateSlidingByBursts(AnalysisKind kind, const TUnitBuilder& builder);

    // The filters handed to the experiment and to the guesses.
    TUnitPredicate InitialUnitFilter() const;
    TUnitPredicate SlidingUnitsFilter() const;

private:
    int Write(const std::string& text) const;
    void ProcessMessages() const;
    rtl::TStringList DataNames(AnalysisKind kind) const;
    // Unit `index` of the kind under `name`: the existing one renamed, or a
    // new one.
    TDataUnit* UnitAt(AnalysisKind kind, int index, const std::string& name);
    // The step of a window: unit `index` under `name` (UnitAt) built anew
    // from `names` and `lists`; the generation's units are reloaded from
    // then on (UnitsReloaded).
    void LoadWindowUnit(AnalysisKind kind, int index, const std::string& name, const TUnitBuilder& builder,
                        const rtl::TStringList& names, const std::vector<rtl::TStringList>& lists);
    // The units from `index` on and their list items; with `freeNow` what
    // the units held is freed before the list is told.
    void DeleteUnitsFrom(AnalysisKind kind, int index, bool freeNow = false) const;
    // The windows and the curves of GenerateSlidingUnits.
    TGenerationOutcome MakeSlidingUnits(AnalysisKind kind, const TUnitBuilder& builder);
    // The window generation or the pass of the curves was stopped (not
    // failed).
    bool StoppedBeforeCurves(const TGenerationOutcome& outcome) const;
    // The window generation or the pass of the curves failed: the new units
    // have no whole curves.
    bool FailedBeforeCurves(const TGenerationOutcome& outcome) const;
    // Removes every sliding unit after a stop or a failure and says so with
    // `text` of the count; with `freeNow` frees what they held at once.
    void RemoveUnitsWithoutCurves(AnalysisKind kind, TGenerationOutcome& outcome, std::string (*text)(int),
                                  bool freeNow);
    // The line of a failed sliding generation, for where it failed: in the
    // windows, in setting up the curve pass, or in the pass.
    using TRemovedText = std::string (*)(int removed);
    TRemovedText FailureText(const TGenerationOutcome& outcome) const;
    // Marks the initial unit as having no curves after a stopped or failed
    // Initial generation and says so with `text`.
    void MarkInitialUnitWithoutCurves(AnalysisKind kind, const std::string& text);
    // The progress line of the window generators: `made` units so far and
    // how far through the windows, rewritten at most every
    // GenerationProgressInterval.
    // Clears the stop request of an earlier run, unless a command of the
    // window runs (it cleared it when it began).
    void ClearStaleStop();
    void StartProgress();
    void ReportProgress(int made, double fraction);
    // After the windows: why none was made, when none was.
    void ExplainNoUnits(int made, double windows) const;
    // After the window generation: curves, then guesses unless anything stopped.
    void Finish(AnalysisKind kind, const TUnitPredicate& filter, TGenerationOutcome& outcome);
    // Around the pass of the curves: the decay kinds watch the micro times
    // of the sample's photons against the channels their decays hold, and
    // say so when most photons lay outside them.
    void WatchMicroTimes(AnalysisKind kind);
    void TellPhotonsOutside();
    void StopWatchingMicroTimes() noexcept;
    // Keeps the exception being handled (`error`) as the work's failure
    // (the first one only); nothing is said yet. Memory that ran out gives
    // the window's reserve back at once.
    void Fail(const std::exception& error) noexcept;
    // Once the failed work gave back what it held (its units removed or
    // marked): the failure into the outcome and the exception box. A failed
    // allocation is told as NoMemoryText says, or as the guesses' after
    // they began.
    void Tell(TGenerationOutcome& outcome) noexcept;

    TExperiment& Experiment;
    const TTeskDataSetInfo& Info;
    const TOptionsInfo& Options;
    const TFrameSelection& Selection;
    bool& StopRequested;
    TGenerationHooks Hooks;
    int ProgressLine = -1;
    uint32_t LastProgress = 0;
    // What running out of memory ends: the initial unit, or the sliding
    // units of the windows planned so far.
    std::string NoMemoryText;
    // The failure that ended the work, told by Tell.
    std::exception_ptr Failure;
    // The curves are whole and the guesses began.
    bool GuessesBegan = false;
    // The windows of this sliding generation began to reuse or add units
    // (LoadWindowUnit): from then on the earlier sliding units' curves are
    // gone.
    bool UnitsReloaded = false;
    // Every window was made and the experiment was asked for the curves.
    bool CurvesAsked = false;
};
