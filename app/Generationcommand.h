#pragma once
// A generation command's work once the window is busy and shows the kind's
// page: the kind's units built from the frame's selection by the drivers
// (Generation.h) with their list items and the models' initial guesses,
// then the analysis-info window and the kind's dependence chart brought up
// to date.

#include "app/rules/Commandstates.h"
#include "session/Unitdescriptors.h"
#include "app/Windowparts.h"

class TAnalysisCommands;

// The frame's ranges and selected bursts as generation reads them.
TFrameSelection FrameSelectionOf(const TTeskDataSetFrame& frame);

class TGenerationCommand {
public:
    // The guesses run through `analysis`; `stopRequested` is the Stop
    // command's flag, which the drivers poll and clear.
    TGenerationCommand(const TWindowParts& parts, TAnalysisCommands& analysis, bool& stopRequested)
        : Parts(parts), Analysis(analysis), StopRequested(stopRequested)
    {
    }

    // The drivers report their own failures. What fails before them raises
    // to the command that runs this (whose box reads NoMemoryToStartText
    // when memory ran out); what fails after them, showing the units, ends
    // as a step of that command (NoMemoryToShowText).
    void Run(AnalysisKind kind, TGenerationMode mode);

    static constexpr const char* NoMemoryToStartText = "Not enough memory to create the data units.";
    static constexpr const char* NoMemoryToShowText = "Not enough memory to show the data units.";

private:
    // The analysis-info window takes the analysis window of every container
    // of the kind's Initial unit from its data set.
    void TakeAnalysisWindowsOfInitialUnit(AnalysisKind kind);

    TWindowParts Parts;
    TAnalysisCommands& Analysis;
    bool& StopRequested;
};
