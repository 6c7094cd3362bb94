#pragma once
// The loop that lets the models estimate starting values for the units of
// a kind, with its progress lines: a heading, the percentage rewritten on
// one line, an error report that takes that line (the next percentage
// starts a new one), and "done." on the last line. No Qt: the window hands
// in the steps; tests run it on a plain list.

#include <functional>
#include <string>

struct TGuessLoopSteps {
    // The progress writer (text, line) -> line written; -1 appends.
    std::function<int(const std::string& text, int line)> Write;
    // Name of unit i, for the error report.
    std::function<std::string(int i)> UnitName;
    // Estimates unit i when the filter accepts it; raises on failure.
    std::function<void(int i)> Guess;
    // Lets pending events run after every unit; may be empty.
    std::function<void()> ProcessMessages;
};

// Runs the steps over units 0 .. count-1. A unit's failure is reported and
// the loop goes on; nothing escapes.
void RunGuessLoop(int count, const TGuessLoopSteps& steps);
