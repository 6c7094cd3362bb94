/*
 * Runs each unit's guess in turn and catches every failure, so one unit cannot end the loop. A
 * single progress line carries the rising percentage.
 */
#include "app/Guessloop.h"

#include <exception>

void RunGuessLoop(int count, const TGuessLoopSteps& steps)
{
    steps.Write("Generating initial guesses...", -1);
    int line = -1;
    int last = 0;
    for (int i = 0; i < count; ++i) {
        std::string failure;
        bool failed = false;
        try {
            steps.Guess(i);
        } catch (const std::exception& e) {
            failed = true;
            failure = e.what();
        } catch (...) {
            failed = true;
            failure = "Unknown error";
        }
        if (failed) {
            std::string name;
            // If the name cannot be read, it stays empty and nothing is raised.
            try {
                name = steps.UnitName(i);
            } catch (...) {
            }
            // The error is written over the percentage line; resetting to -1 makes the next
            // percentage start a new line.
            steps.Write("Error generating IG for " + name + ":", line);
            steps.Write(" " + failure, -1);
            line = -1;
        }
        // With count 200, unit 0 gives 0 and nothing is written; unit 1 gives 1%.
        const int percent = (i + 1) * 100 / count;
        if (percent != last) {
            last = percent;
            line = steps.Write(std::to_string(percent) + "%", line);
        }
        if (steps.ProcessMessages) steps.ProcessMessages();
    }
    steps.Write("done.", line);
}
