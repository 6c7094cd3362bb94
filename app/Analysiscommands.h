#pragma once
// The Run menu's work on the units of a list: fitting the selected unit or
// the sliding units, the confidence-interval switch, and the models' initial
// guesses (the loop itself is the experiment's, Guessloop.h), each with what
// it redraws: the units' points on the dependence charts and the guessed
// units' list images (a fit's images follow what the experiment announces).
// The window runs them inside its busy scope.

#include <functional>
#include <string>
#include <vector>

#include "app/Windowparts.h"
#include "experiment/Experimentservices.h"

class TDataUnit;
class TExperiment;
struct TGuessHooks;

// The program's pump behind rtl::ProcessMessages: Qt's events, at most every
// 100 ms. A fit lets events run on every iteration, dozens of times per
// sliding unit, and each run scrolled and repainted the progress list at a
// cost that grew with its lines: a sliding analysis of 5,000 units fell to a
// third of its first rate. Stop still answers within the interval.
std::function<void()> ProgramEventPump();

// The last lines of a sliding analysis: how many containers of the kind's
// sliding units were analysed and how many not, in all and per container
// name, with the first units of a name that were not, so that their reasons
// can be found among the pass's many lines.
std::vector<std::string> SlidingAnalysisSummary(const TExperiment& experiment, AnalysisKind kind);

class TAnalysisCommands {
public:
    explicit TAnalysisCommands(const TWindowParts& parts) : Parts(parts) {}

    // Fits the selected unit of the kind's list inside the analysis-info
    // window's analysis windows. False, with a progress line, when no unit
    // is selected; a failure goes to the error box.
    bool AnalyseSelectedUnit(AnalysisKind kind);
    // Fits every sliding unit of the kind, then refills the dependence charts.
    void AnalyseSlidingUnits(AnalysisKind kind);
    // The CI button: fits compute confidence intervals when `on`, and the
    // experiment then marks every unit for fitting again.
    void SetCIAnalysis(bool on);

    // Lets the models of the kind estimate starting values for every unit
    // the filter accepts (every unit for an empty filter); never raises.
    void GenerateGuesses(AnalysisKind kind, const TUnitPredicate& filter);
    // The guesses of the selected unit of the kind's list, with its points.
    void GuessSelectedUnit(AnalysisKind kind);
    // The guesses of the units `sliding` accepts, on an emptied chart.
    void GuessSlidingUnits(AnalysisKind kind, const TUnitPredicate& sliding);

private:
    // What the guess loop reads of the analysis-info window and redraws.
    TGuessHooks GuessHooks();
    // A sliding unit's points on its kind's chart, and the selected units
    // marked, after it was fitted or estimated.
    void ShowUnitOnCharts(AnalysisKind kind, TDataUnit* unit);

    TWindowParts Parts;
};
