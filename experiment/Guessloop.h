#pragma once
// The loop that lets the models estimate starting values for the units of
// a kind, with its progress lines: a heading, the percentage rewritten on
// one line, an error report that takes that line (the next percentage
// starts a new one), and "done." on the last line, and what it does for one
// unit. Memory that runs out ends the loop at once: one line counts the
// units left without guesses, which are marked (TDataUnit::GuessesMissing),
// where a line per unit would go on drawing at the edge of memory.
// Headless: the window hands in its progress list, its analysis windows and
// what it redraws; tests run it on a plain list.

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
    // After memory ran out: marks unit i as left without its guesses when
    // the filter accepts it, true when it did; it allocates nothing beyond
    // what the filter does. May be empty (nothing is marked).
    std::function<bool(int i)> LeaveWithoutGuesses;
};

// Runs the steps over units 0 .. count-1. A unit's failure is reported and
// the loop goes on; nothing a unit raises escapes (a failed Write passes
// on). A stop ends the loop before the next unit with "Stopped by user" in
// place of "done.". Memory that runs out in a unit ends the loop there: the
// window's reserve goes back to the system, the unit and every later one
// the filter accepts are left without guesses (LeaveWithoutGuesses), the
// freed memory is given back, and GuessesLeftText of their count replaces
// "done.".
void RunGuessLoop(int count, const TGuessLoopSteps& steps);

// The last line of guesses that memory ended, with `left` units (1 or more)
// left without them.
std::string GuessesLeftText(int left);
// Why a unit has no starting values of its models' making.
std::string GuessesMissingText(const std::string& unitName);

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
// happens; the first error is raised after UnitGuessed, as rtl::ENoMemory
// when memory ran out. An IATD container counts as analysed after its
// guesses (it needs no fit). Guesses made whole clear the unit's
// GuessesMissing mark. A unit without curves, or a sliding unit whose
// initial unit has none, raises before anything changes
// (TDataUnit::CurvesMissing).
void GenerateUnitGuesses(TExperiment& experiment, AnalysisKind kind, TDataUnit* unit, const TGuessHooks& hooks);

// The guesses of every unit of the kind that the filter accepts (every
// unit for an empty filter), with the progress lines of RunGuessLoop and
// its end when memory runs out; raises only what writing a line or the
// filter raises.
// While the kind's initial unit has no curves, the heading and one line
// that says why replace the loop.
void GenerateGuessesForAnalysisType(TExperiment& experiment, AnalysisKind kind, const TUnitPredicate& filter,
                                    const TGuessHooks& hooks);
