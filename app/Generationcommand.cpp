#include "app/Generationcommand.h"

#include <optional>
#include <string>
#include <utility>

#include "app/Analysiscommands.h"
#include "app/Containerview.h"
#include "app/Dependencepanel.h"
#include "app/Commandrunner.h"
#include "session/Generation.h"
#include "app/Progresswriter.h"
#include "app/Unitlists.h"
#include "experiment/Dataunit.h"
#include "experiment/Experiment.h"
#include "rtl/Messagebox.h"
#include "views/Teskdatasetframe.h"

TFrameSelection FrameSelectionOf(const TTeskDataSetFrame& frame)
{
    TFrameSelection selection;
    selection.Initial = {frame.GetInitialRangeBegin(), frame.GetInitialRangeEnd()};
    selection.Sliding = {frame.GetSlidingRangeBegin(), frame.GetSlidingRangeEnd()};
    selection.Scatter = {frame.GetCompoundRangeBegin(), frame.GetCompoundRangeEnd()};
    selection.Background = {frame.GetBackgroundRangeBegin(), frame.GetBackgroundRangeEnd()};
    selection.Bursts = IntervalsOfLines(*frame.SelectedBursts());
    return selection;
}

void TGenerationCommand::TakeAnalysisWindowsOfInitialUnit(AnalysisKind kind)
{
    Parts.Info.TakeAnalysisWindowsOfInitialUnit(Parts.Experiment, kind);
}

void TGenerationCommand::Run(AnalysisKind kind, TGenerationMode mode)
{
    const bool initial = mode == TGenerationMode::Initial;
    TProgressWriter& progress = Parts.Progress;
    TUnitLists& lists = Parts.Lists;
    // What builds the driver raises to the command, which tells it as
    // memory too short to create the units.
    const TFrameSelection selection = FrameSelectionOf(Parts.Frame);
    const TDescriptorSources sources{Parts.DataSetInfo, Parts.Options, selection,
                                     [&progress](const std::string& text) { progress.AddProgressMessage(text, -1); }};
    const TUnitBuilder builder =
        KindUnitBuilder(kind, sources, [&lists, kind](TDataUnit& unit) { lists.SetUnitListItem(kind, &unit); });
    std::optional<TGenerationDriver> driver;
    {
        TGenerationHooks hooks;
        hooks.Write = [&progress](const std::string& text, int line) {
            return progress.AddProgressMessage(text, line);
        };
        hooks.UnitsDeleted = [&lists](AnalysisKind k, int from) { lists.RemoveItemsFrom(k, from); };
        hooks.GenerateGuesses = [this, initial](AnalysisKind k, const TUnitPredicate& filter) {
            // The guesses work inside the view's analysis window: after an
            // Initial generation it is the one its fresh data sets chose.
            if (initial) TakeAnalysisWindowsOfInitialUnit(k);
            Analysis.GenerateGuesses(k, filter);
        };
        // The driver calls it once the failed work gave back its memory: a
        // plain box.
        hooks.ShowError = [](const std::string& message) {
            rtl::MessageBox(message, rtl::ApplicationTitle(), rtl::TMsgIcon::Error);
        };
        driver.emplace(Parts.Experiment, Parts.DataSetInfo, Parts.Options, selection, StopRequested, std::move(hooks));
    }

    // The driver never raises.
    TGenerationOutcome outcome;
    if (initial)
        outcome = driver->GenerateInitialUnit(kind, builder);
    else
        driver->GenerateSlidingUnits(kind, builder);

    // The units stand: what shows them is a step of its own, told in its
    // own words.
    TCommandRunner::Current().RunWindowStep(NoMemoryToShowText, [&] {
        if (initial) {
            // A build that failed part way gave the initial unit no list
            // item; it stays at the head of the kind, marked as having no
            // curves, and the list shows it, or the list's rows and the
            // units' places differ.
            if (TDataUnit* unit = Parts.Experiment.FindDataUnit(kind, InitialDataUnitName))
                lists.SetUnitListItem(kind, unit);
            // Stopped or failed, the new Initial unit's analysis windows
            // still replace the previous unit's; the guesses took them
            // otherwise.
            if (!outcome.GuessesRun) TakeAnalysisWindowsOfInitialUnit(kind);
        }
        lists.SelectFirstWhenNone(kind);
        if (Parts.Info.IsVisible()) Parts.Info.Refresh(lists.ActiveHasSelection());
        if (initial)
            Parts.Dependence.BuildDependenceSeries(kind);
        else
            Parts.Dependence.ClearDependenceChart(kind);
    });
}
