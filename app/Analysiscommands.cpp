#include "app/Analysiscommands.h"

#include <QCoreApplication>

#include <exception>
#include <string>

#include "app/Containerview.h"
#include "app/Dependencepanel.h"
#include "app/Errorbox.h"
#include "session/Generation.h"
#include "app/Progresswriter.h"
#include "app/Unitlists.h"
#include "experiment/Dataunit.h"
#include "experiment/Experiment.h"
#include "experiment/Guessloop.h"
#include "framework/Analysiskinds.h"
#include "rtl/Stringlist.h"

std::function<void()> ProgramEventPump()
{
    return PumpAtMostEvery(100, [] { QCoreApplication::processEvents(); });
}

bool TAnalysisCommands::AnalyseSelectedUnit(AnalysisKind kind)
{
    // No item, or an item without a unit of its name: nothing to fit.
    TDataUnit* unit = Parts.Lists.SelectedUnit(kind);
    if (unit == nullptr) {
        Parts.Progress.AddProgressMessage("Data set is not selected!", -1);
        return false;
    }
    try {
        Parts.Info.CopyAnalysisWindow(kind, unit);
        Parts.Experiment.AnalyzeDataUnit(kind, unit->Name);
    } catch (const std::exception& e) {
        ShowException(e);
    } catch (...) {
        ShowUnknownException();
    }
    // Also after a failure: the icon shows what the containers now are.
    Parts.Lists.UpdateUnitIcon(kind, unit);
    ShowUnitOnCharts(kind, unit);
    return true;
}

void TAnalysisCommands::AnalyseSlidingUnits(AnalysisKind kind)
{
    TExperiment& experiment = Parts.Experiment;
    const int count = experiment.GetDataUnitsCount(kind);
    try {
        experiment.ClearEnabledAnalysisTypes();
        experiment.EnableAnalysisType(kind, true);
        for (int i = 1; i < count; ++i) Parts.Info.CopyAnalysisWindow(kind, experiment.GetDataUnit(kind, i));
        experiment.AnalyzeSlidingUnits();
    } catch (const std::exception& e) {
        ShowException(e);
    } catch (...) {
        ShowUnknownException();
    }
    for (int i = 1; i < experiment.GetDataUnitsCount(kind); ++i)
        Parts.Lists.UpdateUnitIcon(kind, experiment.GetDataUnit(kind, i));
    Parts.Dependence.RebuildAllDependenceCharts();
}

void TAnalysisCommands::SetCIAnalysis(bool on)
{
    Parts.Experiment.SetCIAnalysis(on);
    // Every unit is fitted again to get its intervals.
    if (on) UpdateAllUnitIcons(true);
}

TGuessHooks TAnalysisCommands::GuessHooks()
{
    TGuessHooks hooks;
    hooks.Write = [this](const std::string& text, int line) { return Parts.Progress.AddProgressMessage(text, line); };
    hooks.AnalysisWindow = [this](AnalysisKind kind, const std::string& name, int& start, int& end) {
        return Parts.Info.AnalysisWindow(kind, name, start, end);
    };
    hooks.UnitGuessed = [this](AnalysisKind kind, TDataUnit* unit) {
        Parts.Lists.UpdateUnitIcon(kind, unit);
        if (kind == AnalysisKind::IATD) Parts.Dependence.RebuildAllDependenceCharts();
    };
    // As often as the long passes let events run.
    hooks.ProcessMessages = ProgramEventPump();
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

void TAnalysisCommands::UpdateAllUnitIcons(bool markNotAnalysed)
{
    for (AnalysisKind kind : AnalysisKindDisplayOrder) {
        for (int i = 0; i < Parts.Experiment.GetDataUnitsCount(kind); ++i) {
            TDataUnit* unit = Parts.Experiment.GetDataUnit(kind, i);
            if (markNotAnalysed)
                for (int c = 0; c < unit->GetContainersCount(); ++c) unit->GetContainer(c)->Analyzed = false;
            Parts.Lists.UpdateUnitIcon(kind, unit);
        }
    }
}

void TAnalysisCommands::ShowUnitOnCharts(AnalysisKind kind, TDataUnit* unit)
{
    // The initial unit has no point of its own.
    if (unit == nullptr || unit->Name.find("Initial") != std::string::npos) return;
    Parts.Dependence.UpdateDependenceCharts(kind, unit);
    Parts.Dependence.MarkSelectedUnits();
}
