#include "app/Analysiscommands.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/Containerview.h"
#include "app/Dependencepanel.h"
#include "app/Commandrunner.h"
#include "session/Generation.h"
#include "app/Progresswriter.h"
#include "app/Unitlists.h"
#include "experiment/Dataunit.h"
#include "experiment/Experiment.h"
#include "experiment/Guessloop.h"
#include "gui/Eventguard.h"
#include "framework/Analysiskinds.h"
#include "rtl/Memoryfailure.h"
#include "rtl/Memoryreserve.h"
#include "rtl/Stringlist.h"

std::function<void()> ProgramEventPump()
{
    // At the edge of memory events wait for the box that tells the failure,
    // or until there is room to draw them.
    return PumpAtMostEvery(100, [] {
        if (rtl::RoomToDraw()) gui::ProcessEvents();
    });
}

std::vector<std::string> SlidingAnalysisSummary(const TExperiment& experiment, AnalysisKind kind)
{
    // Units named by a container name that was not analysed; three say where
    // the run of failures starts without filling the list again.
    constexpr std::size_t FirstNamed = 3;
    struct TTally {
        std::string Name;
        int Analysed = 0;
        int NotAnalysed = 0;
        std::vector<std::string> First;
    };
    std::vector<TTally> tallies;
    int analysed = 0;
    int notAnalysed = 0;
    for (int i = 1; i < experiment.GetDataUnitsCount(kind); ++i) {
        const TDataUnit* unit = experiment.GetDataUnit(kind, i);
        for (int c = 0; c < unit->GetContainersCount(); ++c) {
            const std::string name = unit->GetContainerName(c);
            auto tally = std::find_if(tallies.begin(), tallies.end(), [&](const TTally& t) { return t.Name == name; });
            if (tally == tallies.end()) tally = tallies.insert(tallies.end(), TTally{name, 0, 0, {}});
            if (unit->GetContainer(c)->Analyzed) {
                ++tally->Analysed;
                ++analysed;
            } else {
                ++tally->NotAnalysed;
                ++notAnalysed;
                if (tally->First.size() < FirstNamed) tally->First.push_back(unit->Name);
            }
        }
    }
    auto counts = [](int done, int notDone, const char* what) {
        std::string text = std::to_string(done) + " of " + std::to_string(done + notDone) + what + " analysed";
        if (notDone > 0) text += ", " + std::to_string(notDone) + " not analysed";
        return text;
    };
    std::vector<std::string> lines = {"Sliding analysis: " + counts(analysed, notAnalysed, " containers") + "."};
    for (const TTally& t : tallies) {
        std::string line = t.Name + ": " + counts(t.Analysed, t.NotAnalysed, "");
        for (std::size_t i = 0; i < t.First.size(); ++i) line += (i == 0 ? ", the first in " : ", ") + t.First[i];
        lines.push_back(line + ".");
    }
    return lines;
}

bool TAnalysisCommands::AnalyseSelectedUnit(AnalysisKind kind)
{
    // No item, or an item without a unit of its name: nothing to fit.
    TDataUnit* unit = Parts.Lists.SelectedUnit(kind);
    if (unit == nullptr) {
        Parts.Progress.AddProgressMessage("Data set is not selected!", -1);
        return false;
    }
    // The fit is a step of its own: after a failure the unit is still drawn
    // as it is now.
    TCommandRunner::Current().RunWindowStep(TExperiment::UnitNoMemoryText(unit->Name), [&] {
        // The unit takes the view's analysis windows as the fit starts.
        Parts.Experiment.AnalyzeDataUnit(
            kind, unit->Name, [this](AnalysisKind k, TDataUnit& u) { Parts.Info.CopyAnalysisWindow(k, &u); });
    });
    // The experiment announced the unit, also after a failure: its list
    // image follows.
    ShowUnitOnCharts(kind, unit);
    if (unit->Name.find("Initial") == std::string::npos) Parts.Dependence.BringChartIntoView(kind);
    return true;
}

void TAnalysisCommands::AnalyseSlidingUnits(AnalysisKind kind)
{
    TExperiment& experiment = Parts.Experiment;
    // The pass is a step of its own: after a failure the summary and the
    // charts still show what it fitted.
    TCommandRunner::Current().RunWindowStep(TExperiment::SlidingNoMemoryText, [&] {
        experiment.ClearEnabledAnalysisTypes();
        experiment.EnableAnalysisType(kind, true);
        // Every sliding unit takes the view's analysis windows before the pass.
        experiment.AnalyzeSlidingUnits([this](AnalysisKind k, TDataUnit& u) { Parts.Info.CopyAnalysisWindow(k, &u); });
    });
    // Fits that ran out of memory gave the window's reserve back; what they
    // held goes back to the system before the summary and the charts.
    if (rtl::AtMemoryEdge()) rtl::EndMemoryFailure();
    // The list images followed the experiment's announcements at the end of
    // the pass. A failure is explained where it happened, one among
    // thousands of lines: the summary says how many there are and where.
    for (const std::string& line : SlidingAnalysisSummary(experiment, kind))
        Parts.Progress.AddProgressMessage(line, -1);
    Parts.Dependence.RebuildAllDependenceCharts();
    Parts.Dependence.BringChartIntoView(kind);
}

void TAnalysisCommands::SetCIAnalysis(bool on)
{
    // Switched on, every unit is fitted again to get its intervals; the
    // lists follow the experiment.
    Parts.Experiment.SwitchCIAnalysis(on);
}

TGuessHooks TAnalysisCommands::GuessHooks()
{
    TGuessHooks hooks;
    hooks.Write = [this](const std::string& text, int line) { return Parts.Progress.AddProgressMessage(text, line); };
    hooks.AnalysisWindow = [this](AnalysisKind kind, const std::string& name, int& start, int& end) {
        return Parts.Info.AnalysisWindow(kind, name, start, end);
    };
    hooks.UnitGuessed = [this](AnalysisKind kind, TDataUnit* unit) {
        // The guesses set the analysed flags of their own (an IATD container
        // needs no fit): the experiment does not announce them.
        Parts.Lists.UpdateUnitIcon(kind, unit);
        // At the edge of memory the charts keep what they show: the room
        // is the line's that tells why the guesses ended.
        if (kind == AnalysisKind::IATD && !rtl::AtMemoryEdge()) Parts.Dependence.RebuildAllDependenceCharts();
    };
    // As often as the long passes let events run.
    hooks.ProcessMessages = ProgramEventPump();
    // Stop sets the experiment's flag; every command clears it when it starts.
    hooks.Stopped = [this] { return Parts.Experiment.IsStopped(); };
    return hooks;
}

void TAnalysisCommands::GenerateGuesses(AnalysisKind kind, const TUnitPredicate& filter)
{
    GenerateGuessesForAnalysisType(Parts.Experiment, kind, filter, GuessHooks());
}

void TAnalysisCommands::GuessSelectedUnit(AnalysisKind kind)
{
    const TUnitLists& lists = Parts.Lists;
    GenerateGuesses(
        kind, [&lists](AnalysisKind k, TDataUnit* unit) { return unit != nullptr && unit == lists.SelectedUnit(k); });
    ShowUnitOnCharts(kind, lists.SelectedUnit(kind));
}

void TAnalysisCommands::GuessSlidingUnits(AnalysisKind kind, const TUnitPredicate& sliding)
{
    Parts.Dependence.ResetDependenceCharts(kind);
    GenerateGuesses(kind, sliding);
}

void TAnalysisCommands::ShowUnitOnCharts(AnalysisKind kind, TDataUnit* unit)
{
    // The initial unit has no point of its own.
    if (unit == nullptr || unit->Name.find("Initial") != std::string::npos) return;
    Parts.Dependence.UpdateDependenceCharts(kind, unit);
    Parts.Dependence.MarkSelectedUnits();
}
