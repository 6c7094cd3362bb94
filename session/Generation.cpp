#include "session/Generation.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

#include "framework/Analysiskinds.h"
#include "experiment/Dataunit.h"
#include "experiment/Experiment.h"
#include "flow/Flowcalculator.h"
#include "session/Optionsinfo.h"
#include "flow/Pointtotime.h"
#include "session/Tdsinfo.h"
#include "rtl/Exceptions.h"
#include "rtl/Memoryfailure.h"
#include "rtl/Memoryreserve.h"
#include "rtl/Hooks.h"
#include "rtl/Numbertext.h"
#include "rtl/Scopeguard.h"

namespace {

// The ranges sliding windows may lie in: the bursts, or the sliding range
// when there is none.
std::vector<TTimeInterval> AllowedRanges(const TFrameSelection& selection)
{
    if (!selection.Bursts.empty()) return selection.Bursts;
    return {selection.Sliding};
}

// Photon counts come from a double option; one beyond the int range (or not
// a number) must not reach an int conversion.
int PhotonCount(double value)
{
    if (std::isnan(value)) return 0;
    const double whole = std::trunc(value);
    if (whole >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (whole <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(whole);
}

bool Failed(const TFCError& error)
{
    return error.State == 2;
}

}  // namespace

TUnitBuilder KindUnitBuilder(AnalysisKind kind, const TDescriptorSources& sources,
                             std::function<void(TDataUnit&)> built)
{
    return [kind, sources, built = std::move(built)](TDataUnit& unit, const rtl::TStringList& dataNames,
                                                     const std::vector<rtl::TStringList>& intervalLists) {
        BuildDataUnit(kind, unit, dataNames, intervalLists, sources);
        if (built) built(unit);
    };
}

std::vector<TTimeInterval> InitialIntervals(const TFrameSelection& selection)
{
    const TTimeInterval& initial = selection.Initial;
    if (selection.Bursts.empty()) return {initial};
    std::vector<TTimeInterval> intervals;
    for (const TTimeInterval& burst : selection.Bursts) {
        if (initial.Begin > burst.End || initial.End < burst.Begin) continue;
        intervals.push_back({std::max(burst.Begin, initial.Begin), std::min(burst.End, initial.End)});
    }
    return intervals;
}

double TimeWindowsCount(const TFrameSelection& selection, double step, double width)
{
    // Counted in doubles: a tiny step gives more windows than an int holds.
    return std::trunc((selection.Sliding.End - selection.Sliding.Begin - width) / step + 1.0);
}

void PlanTimeWindows(const TFrameSelection& selection, double step, double width,
                     const std::function<bool(double n, const TTimeInterval* window)>& visit)
{
    // A step of 0 would divide by zero and never move the window.
    if (!(step > 0) || !std::isfinite(step))
        throw rtl::Exception("The sliding step must be greater than 0 (it is " + rtl::FloatToStr(step) + ").");
    const std::vector<TTimeInterval> ranges = AllowedRanges(selection);
    const double begin = selection.Sliding.Begin;
    const double count = TimeWindowsCount(selection, step, width);
    std::size_t k = 0;
    for (double n = 0; n < count; ++n) {
        TTimeInterval window{begin + n * step, 0};
        window.End = window.Begin + width;
        while (k + 1 < ranges.size() && window.Begin > ranges[k].End) ++k;
        const bool inside = window.Begin >= ranges[k].Begin && window.End <= ranges[k].End;
        if (!visit(n, inside ? &window : nullptr)) return;
    }
}

std::vector<TTimeInterval> TimeWindows(const TFrameSelection& selection, double step, double width)
{
    std::vector<TTimeInterval> windows;
    PlanTimeWindows(selection, step, width, [&windows](double, const TTimeInterval* window) {
        if (window != nullptr) windows.push_back(*window);
        return true;
    });
    return windows;
}

std::string SlidingUnitName(const std::string& prefix, const TTimeInterval& window)
{
    return prefix + rtl::FloatToStr((window.Begin + window.End) * 0.5);
}

void KeepAvailableChannels(TValuesList<int>& selected, const TValuesList<int>& available)
{
    TValuesList<int> kept;
    for (int channel : selected)
        if (IndexOfInteger(available, channel) >= 0) kept.Add(channel);
    selected = kept;
}

std::vector<int> PhotonWindowChannels(const std::string& dataName, const TTeskDataSetInfo& info,
                                      const TOptionsInfo& options)
{
    TValuesList<int> chosen = options.SelectedChannels;
    KeepAvailableChannels(chosen, options.AvailableChannels);
    std::vector<int> channels(chosen.begin(), chosen.end());
    if (!channels.empty()) return channels;
    if (dataName == "Total" || dataName == "Channel1")
        channels.insert(channels.end(), info.Group1Routers.begin(), info.Group1Routers.end());
    if (dataName == "Total" || dataName == "Channel2")
        channels.insert(channels.end(), info.Group2Routers.begin(), info.Group2Routers.end());
    return channels;
}

std::string NoSlidingUnitsText(const TOptionsInfo& options, const TFrameSelection& selection, double windows)
{
    const std::string lead = "No sliding data units: ";
    const bool bursts = !selection.Bursts.empty();
    auto number = [](double value) { return rtl::FloatToStrGeneral(value, 7); };
    switch (options.SlidingUnitsType) {
    case 0:
        if (windows < 1)
            return lead + "the window width (" + number(options.SlidingWindowWidth) +
                   " s) is longer than the sliding range (" + number(selection.Sliding.End - selection.Sliding.Begin) +
                   " s). Set a shorter window width in Options > Sliding, or a longer sliding range.";
        return lead + "no window of " + number(options.SlidingWindowWidth) +
               " s lies wholly inside a selected burst. Set a shorter window width in Options > Sliding, or "
               "select longer bursts.";
    case 1:
        return lead + (bursts ? "the selected bursts hold" : "the sliding range holds") +
               " fewer photons than one window of " + number(options.SlidingWindowWidth) +
               " photons. Set a smaller window width in Options > Sliding.";
    default: return lead + "no burst is selected. Select bursts, or slide by time or by photons in Options > Sliding.";
    }
}

std::string NoMemoryForSlidingText(double windows)
{
    const std::string count = windows >= 1 ? " of " + rtl::FloatToStrGeneral(windows, 15) + " windows" : "";
    return "Not enough memory to create the sliding data units" + count + ": fewer windows need less.";
}

std::string StoppedInitialText()
{
    return "Stopped before the curves were computed: the initial data unit has no curves. Generate the initial data "
           "unit again to analyse it.";
}

std::string FailedInitialText()
{
    return "The curves were not computed whole: the initial data unit has no curves. Generate the initial data unit "
           "again to analyse it.";
}

std::string FailedSlidingText(int removed)
{
    return "The curves were not computed whole: the " + std::to_string(removed) + " sliding data unit" +
           (removed == 1 ? " made was" : "s made were") +
           " removed. Generate the sliding data units again to analyse them.";
}

std::string FailedWindowsText(int removed)
{
    return "The sliding data units were not made whole: the " + std::to_string(removed) + " sliding data unit" +
           (removed == 1 ? " made was" : "s made were") +
           " removed. Generate the sliding data units again to analyse them.";
}

std::string FailedCurvePassText(int removed)
{
    return "The curve pass could not be set up: the " + std::to_string(removed) + " sliding data unit" +
           (removed == 1 ? " made was" : "s made were") +
           " removed. Generate the sliding data units again to analyse them.";
}

std::string StoppedSlidingText(int removed)
{
    return "Stopped before the curves were computed: the " + std::to_string(removed) + " sliding data unit" +
           (removed == 1 ? " made was" : "s made were") +
           " removed. Generate the sliding data units again to analyse them.";
}

// --- TGenerationDriver ---

TGenerationDriver::TGenerationDriver(TExperiment& experiment, const TTeskDataSetInfo& info, const TOptionsInfo& options,
                                     const TFrameSelection& selection, bool& stopRequested, TGenerationHooks hooks)
    : Experiment(experiment),
      Info(info),
      Options(options),
      Selection(selection),
      StopRequested(stopRequested),
      Hooks(std::move(hooks))
{
}

int TGenerationDriver::Write(const std::string& text) const
{
    return Hooks.Write ? Hooks.Write(text, -1) : -1;
}

void TGenerationDriver::ProcessMessages() const
{
    if (Hooks.ProcessMessages)
        Hooks.ProcessMessages();
    else
        rtl::ProcessMessages();
}

rtl::TStringList TGenerationDriver::DataNames(AnalysisKind kind) const
{
    rtl::TStringList names;
    Options.GetDataToGenerate(AnalysisTypeName(kind), names);
    return names;
}

TUnitPredicate TGenerationDriver::InitialUnitFilter() const
{
    TExperiment* experiment = &Experiment;
    return [experiment](AnalysisKind kind, TDataUnit* unit) { return experiment->IndexOfDataUnit(kind, unit) == 0; };
}

TUnitPredicate TGenerationDriver::SlidingUnitsFilter() const
{
    TExperiment* experiment = &Experiment;
    return [experiment](AnalysisKind kind, TDataUnit* unit) { return experiment->IndexOfDataUnit(kind, unit) != 0; };
}

TDataUnit* TGenerationDriver::UnitAt(AnalysisKind kind, int index, const std::string& name)
{
    if (index < Experiment.GetDataUnitsCount(kind)) {
        Experiment.RenameDataUnit(kind, index, name);
        return Experiment.GetDataUnit(kind, index);
    }
    TDataUnit* unit = Experiment.AddDataUnit(kind, name);
    if (unit == nullptr) throw rtl::Exception("There is no analysis kind " + AnalysisTypeName(kind) + ".");
    return unit;
}

void TGenerationDriver::LoadWindowUnit(AnalysisKind kind, int index, const std::string& name,
                                       const TUnitBuilder& builder, const rtl::TStringList& names,
                                       const std::vector<rtl::TStringList>& lists)
{
    // From this step on the earlier sliding units' curves are gone, also
    // when it fails before the unit is renamed or added.
    UnitsReloaded = true;
    builder(*UnitAt(kind, index, name), names, lists);
}

void TGenerationDriver::DeleteUnitsFrom(AnalysisKind kind, int index, bool freeNow) const
{
    if (Experiment.GetDataUnitsCount(kind) <= index) return;
    Experiment.DeleteDataUnits(kind, index);
    // After a failure the list below needs memory to lose its rows: what
    // the units held is freed first, not later on the helper.
    if (freeNow) Experiment.WaitForFreeing();
    // The list loses its items in one step: taken one at a time, each item
    // is a change an accessibility client is told of and reads again.
    if (Hooks.UnitsDeleted) Hooks.UnitsDeleted(kind, index);
}

void TGenerationDriver::ClearStaleStop()
{
    // Inside a command of the window the Stop was cleared when it began; a
    // click since is this generation's.
    if (!Experiment.IsInCommand()) StopRequested = false;
}

void TGenerationDriver::StartProgress()
{
    ProgressLine = -1;
    LastProgress = rtl::GetTickCount();
}

void TGenerationDriver::ReportProgress(int made, double fraction)
{
    const uint32_t now = rtl::GetTickCount();
    // Unsigned difference: a wrap of the tick counter causes no stall.
    if (static_cast<uint32_t>(now - LastProgress) < GenerationProgressInterval) return;
    LastProgress = now;
    const int percent = static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 100.0);
    const std::string text =
        std::to_string(made) + (made == 1 ? " unit, " : " units, ") + std::to_string(percent) + "%";
    if (Hooks.Write) ProgressLine = Hooks.Write(text, ProgressLine);
}

void TGenerationDriver::ExplainNoUnits(int made, double windows) const
{
    if (made == 0 && !StopRequested) Write(NoSlidingUnitsText(Options, Selection, windows));
}

void TGenerationDriver::Fail(const std::exception& error) noexcept
{
    // The first failure is the one to tell; taking it allocates nothing.
    if (!Failure) Failure = std::current_exception();
    // The room kept for the window goes to the lines and the box that tell
    // the failure, before any of them is made.
    if (rtl::IsOutOfMemory(error)) rtl::ReleaseMemoryReserve();
}

void TGenerationDriver::Tell(TGenerationOutcome& outcome) noexcept
{
    if (!Failure) return;
    const char* const noMemoryAtAll = "Not enough memory to create the data units.";
    try {
        std::rethrow_exception(Failure);
    } catch (const std::exception& error) {
        // What the failed work held is given back before anything is made
        // to say so: the units it removed are freed here, not later on the
        // helper, and the freed memory goes back to the system, so that the
        // box and the line find the memory they need.
        if (rtl::IsOutOfMemory(error)) rtl::EndMemoryFailure([this] { Experiment.WaitForFreeing(); });
        try {
            // A curve pass that ran out says what it computed and what needs
            // less; elsewhere the command's words say it.
            if (dynamic_cast<const EPassNoMemory*>(&error) != nullptr)
                outcome.Error = error.what();
            else
                outcome.Error = rtl::EndFailure(error, GuessesBegan           ? std::string(NoMemoryForGuessesText)
                                                       : NoMemoryText.empty() ? std::string(noMemoryAtAll)
                                                                              : NoMemoryText);
        } catch (...) {
            try {
                outcome.Error = noMemoryAtAll;
            } catch (...) {
                // Not even the general words: the work ended all the same.
            }
        }
    } catch (...) {
        // Only std::exception is taken; nothing else comes here.
    }
    Failure = nullptr;
    if (outcome.Error.empty() || !Hooks.ShowError) return;
    try {
        Hooks.ShowError(outcome.Error);
    } catch (...) {
        // No box to be had: the outcome keeps the message.
    }
}

void TGenerationDriver::Finish(AnalysisKind kind, const TUnitPredicate& filter, TGenerationOutcome& outcome)
{
    if (StopRequested) {
        Write("Stopped by user");
        outcome.Stopped = true;
        return;
    }
    Write("done");
    CurvesAsked = true;
    WatchMicroTimes(kind);
    const rtl::TScopeGuard watched([this]() noexcept { StopWatchingMicroTimes(); });
    try {
        Experiment.GenerateDataUnits(kind, filter);
    } catch (const EPassNoMemory&) {
        // The pass ended for want of memory: raised to be told once its
        // curves are freed, it still ended as a failed pass does.
        outcome.PassEnded = true;
        throw;
    }
    TellPhotonsOutside();
    // Guesses on curves that a stopped or failed pass never computed would
    // only estimate from zeros.
    outcome.PassEnded = StopRequested || Experiment.IsStopped() || !Experiment.GetGenerationError().empty();
    outcome.CurvesComputed = !outcome.PassEnded;
    if (!outcome.PassEnded && Hooks.GenerateGuesses) {
        // From here on the units are whole: memory that runs out is the
        // guesses'.
        GuessesBegan = true;
        Hooks.GenerateGuesses(kind, filter);
        outcome.GuessesRun = true;
    }
}

int ChannelsCountHolding(int deepest, int binning)
{
    const int point = deepest / std::max(binning, 1);
    int count = 1;
    while (count <= point && count <= INT_MAX / 2) count *= 2;
    return count;
}

std::string PhotonsOutsideText(const TMicroTimeWatch& watch, int channelsCount, int binning)
{
    if (watch.Outside * 2 <= watch.Photons) return {};
    return rtl::IntToStr(static_cast<int64_t>(watch.Outside)) + " of the " +
           rtl::IntToStr(static_cast<int64_t>(watch.Photons)) + " photons read lie outside the " +
           rtl::IntToStr(channelsCount) + " ADC channels of the decays: an ADC Channels Count of " +
           rtl::IntToStr(ChannelsCountHolding(watch.DeepestOutside, binning)) +
           " (File > Tesk Data Configuration) would hold them.";
}

void TGenerationDriver::WatchMicroTimes(AnalysisKind kind)
{
    // Only decays bin micro times; a correlation does not care where they lie.
    if (kind != AnalysisKind::Fluorescence && kind != AnalysisKind::Anisotropy) return;
    const int64_t held = static_cast<int64_t>(Info.ADCChannelsCount) * std::max(Options.Binning, 1);
    if (held < 1) return;
    Experiment.SampleCalculator->MicroTimes.Start(static_cast<int>(std::min<int64_t>(held, INT_MAX)));
}

void TGenerationDriver::TellPhotonsOutside()
{
    TMicroTimeWatch& watch = Experiment.SampleCalculator->MicroTimes;
    if (!watch.Watching()) return;
    watch.Stop();
    const std::string text = PhotonsOutsideText(watch, Info.ADCChannelsCount, Options.Binning);
    if (!text.empty()) Write(text);
}

void TGenerationDriver::StopWatchingMicroTimes() noexcept
{
    Experiment.SampleCalculator->MicroTimes.Stop();
}

TGenerationOutcome TGenerationDriver::GenerateInitialUnit(AnalysisKind kind, const TUnitBuilder& builder)
{
    TGenerationOutcome outcome;
    bool rebuilding = false;
    // Naming what failed takes memory too: the text is made inside the
    // guarded block, and a failure to make it is told in general words.
    NoMemoryText.clear();
    Failure = nullptr;
    GuessesBegan = false;
    try {
        NoMemoryText = "Not enough memory to create the initial data unit.";
        Write("Creating initial data unit...");
        // The sliding units start from the initial fit: they must be fitted again.
        for (int i = 1; i < Experiment.GetDataUnitsCount(kind); ++i) {
            TDataUnit* unit = Experiment.GetDataUnit(kind, i);
            Experiment.MarkUnitNotAnalysed(kind, *unit);
            if (Hooks.UnitReset) Hooks.UnitReset(kind, *unit);
        }
        ClearStaleStop();

        const rtl::TStringList names = DataNames(kind);
        rtl::TStringList intervals;
        for (const TTimeInterval& interval : InitialIntervals(Selection)) intervals.Add(IntervalLine(interval));
        const std::vector<rtl::TStringList> lists(static_cast<std::size_t>(names.Count()), intervals);

        TDataUnit* unit = Experiment.FindDataUnit(kind, InitialDataUnitName);
        if (unit == nullptr) unit = Experiment.AddDataUnit(kind, InitialDataUnitName);
        if (unit == nullptr) throw rtl::Exception("There is no analysis kind " + AnalysisTypeName(kind) + ".");
        // From here on the unit's earlier curves are gone.
        rebuilding = true;
        builder(*unit, names, lists);
        ProcessMessages();

        Finish(kind, InitialUnitFilter(), outcome);
    } catch (const std::exception& error) {
        Fail(error);
    }
    if (StoppedBeforeCurves(outcome))
        MarkInitialUnitWithoutCurves(kind, StoppedInitialText());
    else if (rebuilding && FailedBeforeCurves(outcome))
        MarkInitialUnitWithoutCurves(kind, FailedInitialText());
    Tell(outcome);
    return outcome;
}

bool TGenerationDriver::StoppedBeforeCurves(const TGenerationOutcome& outcome) const
{
    const bool passStopped = outcome.PassEnded && (StopRequested || Experiment.IsStopped());
    return !Failure && (outcome.Stopped || passStopped);
}

bool TGenerationDriver::FailedBeforeCurves(const TGenerationOutcome& outcome) const
{
    // A failure in the guesses comes after whole curves; one in the windows
    // or in the pass leaves the new units with none, or with those of part
    // of the stream, which a fit would take for the measurement.
    return !outcome.CurvesComputed && (Failure || outcome.PassEnded);
}

void TGenerationDriver::MarkInitialUnitWithoutCurves(AnalysisKind kind, const std::string& text)
{
    // The builder gave the initial unit new containers, and the stop or the
    // failure left them without their curves (or with those of part of the
    // stream). It keeps its place at the head of the kind, marked, so that
    // nothing is fitted or estimated from it; the sliding units keep their
    // curves and wait, not analysed, for a new initial fit.
    TDataUnit* unit = Experiment.FindDataUnit(kind, InitialDataUnitName);
    if (unit == nullptr) return;
    try {
        Experiment.MarkCurvesMissing(kind, *unit);
        Write(text);
    } catch (const std::exception& error) {
        Fail(error);
    }
}

TGenerationOutcome TGenerationDriver::GenerateSlidingUnits(AnalysisKind kind, const TUnitBuilder& builder)
{
    UnitsReloaded = false;
    CurvesAsked = false;
    Failure = nullptr;
    GuessesBegan = false;
    TGenerationOutcome outcome = MakeSlidingUnits(kind, builder);
    // A Stop answers at once: its units are freed while the window waits
    // for the user again.
    if (StoppedBeforeCurves(outcome))
        RemoveUnitsWithoutCurves(kind, outcome, StoppedSlidingText, false);
    else if (UnitsReloaded && FailedBeforeCurves(outcome))
        // Also what they hold goes, at once: a retry after running out of
        // memory starts with what the first try had.
        RemoveUnitsWithoutCurves(kind, outcome, FailureText(outcome), true);
    // Told only now, with the units and what they held given back.
    Tell(outcome);
    return outcome;
}

TGenerationDriver::TRemovedText TGenerationDriver::FailureText(const TGenerationOutcome& outcome) const
{
    // A failure in making the windows began no curve; one in setting up the
    // pass (its characteristics, its first line) came after every window
    // was made and computed none; one in the pass left the curves of part
    // of the stream.
    if (!CurvesAsked) return FailedWindowsText;
    if (!outcome.PassEnded && !Experiment.GenerationPassBegan()) return FailedCurvePassText;
    return FailedSlidingText;
}

void TGenerationDriver::RemoveUnitsWithoutCurves(AnalysisKind kind, TGenerationOutcome& outcome,
                                                 std::string (*text)(int), bool freeNow)
{
    // The windows reused the earlier units and loaded new descriptions into
    // them, so no sliding unit keeps whole curves: a stop or a failure in
    // the windows computed none, one in the pass only those of the photons
    // read so far.
    const int removed = std::max(0, Experiment.GetDataUnitsCount(kind) - 1);
    // The experiment removes them without needing memory; only the list's
    // rows can fail to follow, and that failure is told like the others.
    try {
        DeleteUnitsFrom(kind, 1, freeNow);
    } catch (const std::exception& error) {
        Fail(error);
    }
    outcome.UnitsRemoved = removed;
    try {
        // Ended before any window, "Stopped by user" or the failure says it
        // all.
        if (removed > 0) Write(text(removed));
    } catch (const std::exception& error) {
        Fail(error);
    }
}

TGenerationOutcome TGenerationDriver::MakeSlidingUnits(AnalysisKind kind, const TUnitBuilder& builder)
{
    TGenerationOutcome outcome;
    NoMemoryText.clear();
    try {
        NoMemoryText = NoMemoryForSlidingText(0);
        Write("Creating sliding data units...");
        switch (Options.SlidingUnitsType) {
        case 0: GenerateSlidingByTime(kind, builder); break;
        case 1: GenerateSlidingByPhotons(kind, builder); break;
        default: GenerateSlidingByBursts(kind, builder); break;
        }
        Finish(kind, SlidingUnitsFilter(), outcome);
    } catch (const std::exception& error) {
        Fail(error);
    }
    return outcome;
}

void TGenerationDriver::GenerateSlidingByTime(AnalysisKind kind, const TUnitBuilder& builder)
{
    ClearStaleStop();
    const rtl::TStringList names = DataNames(kind);
    std::vector<rtl::TStringList> lists(static_cast<std::size_t>(names.Count()));
    int next = 1;
    const double planned = TimeWindowsCount(Selection, Options.SlidingStep, Options.SlidingWindowWidth);
    NoMemoryText = NoMemoryForSlidingText(planned);
    StartProgress();
    PlanTimeWindows(Selection, Options.SlidingStep, Options.SlidingWindowWidth,
                    [&](double n, const TTimeInterval* window) {
                        if (StopRequested) return false;
                        if (window != nullptr) {
                            for (rtl::TStringList& list : lists) {
                                list.Clear();
                                list.Add(IntervalLine(*window));
                            }
                            LoadWindowUnit(kind, next, SlidingUnitName("DataSet_", *window), builder, names, lists);
                            ++next;
                        }
                        ReportProgress(next - 1, (n + 1) / planned);
                        ProcessMessages();
                        return true;
                    });
    DeleteUnitsFrom(kind, next);
    ExplainNoUnits(next - 1, planned);
}

void TGenerationDriver::GenerateSlidingByPhotons(AnalysisKind kind, const TUnitBuilder& builder)
{
    ClearStaleStop();
    const rtl::TStringList names = DataNames(kind);
    const std::vector<TTimeInterval> ranges = AllowedRanges(Selection);
    TFlowCalculator& calculator = *Experiment.SampleCalculator;
    calculator.ClearCharacteristics();
    // Emptied again on every way out of the pass: its characteristics point
    // at nothing the experiment's generation knows.
    const rtl::TScopeGuard emptied([&calculator]() noexcept { calculator.ClearCharacteristics(); });

    std::vector<TFlowPointToTimeConverter*> converters;
    for (int l = 0; l < names.Count(); ++l) {
        auto* converter =
            dynamic_cast<TFlowPointToTimeConverter*>(calculator.AddCharacteristic("Flow point to time converter"));
        if (converter == nullptr) throw rtl::Exception("Cannot create the photon window converter.");
        for (const TTimeInterval& range : ranges) converter->AddInterval(range.Begin, range.End);
        converter->WindowStep = PhotonCount(Options.SlidingStep);
        converter->WindowWidth = PhotonCount(Options.SlidingWindowWidth);
        for (int channel : PhotonWindowChannels(names.Strings(l), Info, Options))
            converter->SelectChannel(channel, true);
        converters.push_back(converter);
    }
    if (!converters.empty()) {
        calculator.Calculate();
        // A pass that could not read the stream must not pass for one
        // without windows: the sliding units would all be deleted and the
        // generation would end with "done".
        if (const TFlowSource* source = calculator.GetFlowSource(); source != nullptr && Failed(source->Error))
            throw rtl::Exception(source->Error.Message);
        if (Failed(calculator.Error)) throw rtl::Exception(calculator.Error.Message);
        for (const TFlowPointToTimeConverter* converter : converters)
            if (Failed(converter->Error)) throw rtl::Exception(converter->Error.Message);
    }

    rtl::TStringList oneName;
    std::vector<rtl::TStringList> lists(1);
    int next = 1;
    double windows = 0;
    for (const TFlowPointToTimeConverter* converter : converters) windows += converter->GetWindowsCount();
    NoMemoryText = NoMemoryForSlidingText(windows);
    StartProgress();
    for (int l = 0; l < names.Count() && !StopRequested; ++l) {
        const std::string& name = names.Strings(l);
        oneName.Clear();
        oneName.Add(name);
        const std::string prefix = kind == AnalysisKind::Anisotropy ? std::string("DataSet_") : name + "_";
        const TFlowPointToTimeConverter& converter = *converters[static_cast<std::size_t>(l)];
        for (int r = 0; r < converter.GetWindowsCount() && !StopRequested; ++r) {
            const TTimeInterval window{converter.GetWindowBegin(r), converter.GetWindowEnd(r)};
            lists[0].Clear();
            lists[0].Add(IntervalLine(window));
            LoadWindowUnit(kind, next, SlidingUnitName(prefix, window), builder, oneName, lists);
            ++next;
            ReportProgress(next - 1, (next - 1) / windows);
            ProcessMessages();
        }
    }
    DeleteUnitsFrom(kind, next);
    ExplainNoUnits(next - 1, windows);
}

void TGenerationDriver::GenerateSlidingByBursts(AnalysisKind kind, const TUnitBuilder& builder)
{
    ClearStaleStop();
    const rtl::TStringList names = DataNames(kind);
    std::vector<rtl::TStringList> lists(static_cast<std::size_t>(names.Count()));
    int next = 1;
    const double bursts = static_cast<double>(Selection.Bursts.size());
    NoMemoryText = NoMemoryForSlidingText(bursts);
    StartProgress();
    for (std::size_t j = 0; j < Selection.Bursts.size() && !StopRequested; ++j) {
        const TTimeInterval& burst = Selection.Bursts[j];
        for (rtl::TStringList& list : lists) {
            list.Clear();
            list.Add(IntervalLine(burst));
        }
        LoadWindowUnit(kind, next, SlidingUnitName("DataSet_", burst), builder, names, lists);
        ++next;
        ReportProgress(next - 1, (next - 1) / bursts);
        ProcessMessages();
    }
    DeleteUnitsFrom(kind, next);
    ExplainNoUnits(next - 1, bursts);
}
