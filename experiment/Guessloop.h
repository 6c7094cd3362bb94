#pragma once
// The loop that lets the models estimate starting values for the units of
// a kind, with its progress lines: a heading, the percentage rewritten on
// one line, an error report that takes that line (the next percentage
// starts a new one), and "done." on the last line, and what it does for one
// unit. Headless: the window hands in its progress list, its analysis
// windows and what it redraws; tests run it on a plain list.

#include <functional>
#include <string>

#include "experiment/Experimentservices.h"

class TExperiment;

struct TGuessLoopSteps {
    // The progress writer (text, line) -> line written; -1 appends.
    std::function<int(const std::string& text, int line)> Write;
    // Name of unit i, for the error report.
    std::function<std::string(int i)> UnitName;
    // Estimates unit i when the filter accepts it; raises on failure.
    std::function<void(int i)> Guess;
    // Lets pending events run after every unit; may be empty.
    std::function<void()> ProcessMessages;
    // True once Stop was clicked; read before every unit. May be empty.
    std::function<bool()> Stopped;
};

// Runs the steps over units 0 .. count-1. A unit's failure is reported and
// the loop goes on; nothing escapes. A stop ends the loop before the next
// unit with "Stopped by user" in place of "done.".
void RunGuessLoop(int count, const TGuessLoopSteps& steps);

// What the guesses of the units of a kind report to and read from the
// window around them.
struct TGuessHooks {
    // The progress writer (text, line) -> line written; -1 appends.
    std::function<int(const std::string& text, int line)> Write;
    // The analysis window (first and last channel) of the kind's container
    // of this name; false, or empty: the data set keeps its own.
    std::function<bool(AnalysisKind kind, const std::string& container, int& start, int& end)> AnalysisWindow;
    // After a unit's containers were estimated, also after a failure.
    std::function<void(AnalysisKind kind, TDataUnit* unit)> UnitGuessed;
    // Lets pending events run after every unit; may be empty.
    std::function<void()> ProcessMessages;
    // True once Stop was clicked: the loop ends before the next unit. May be
    // empty.
    std::function<bool()> Stopped;
};

// The starting values of one unit: a sliding unit first takes the initial
// unit's parameters, then the model of each container estimates its own
// inside the analysis window. Every container is detached again whatever
// happens; the first error is raised after UnitGuessed. An IATD container
// counts as analysed after its guesses (it needs no fit). A unit without
// curves, or a sliding unit whose initial unit has none, raises before
// anything changes (TDataUnit::CurvesMissing).
void GenerateUnitGuesses(TExperiment& experiment, AnalysisKind kind, TDataUnit* unit, const TGuessHooks& hooks);

// The guesses of every unit of the kind that the filter accepts (every
// unit for an empty filter), with the progress lines of RunGuessLoop;
// never raises. While the kind's initial unit has no curves, the heading
// and one line that says why replace the loop.
void GenerateGuessesForAnalysisType(TExperiment& experiment, AnalysisKind kind, const TUnitPredicate& filter,
                                    const TGuessHooks& hooks);
