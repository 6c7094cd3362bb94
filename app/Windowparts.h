#pragma once
// The parts of the main window that its command classes work on
// (Analysiscommands.h, Generationcommand.h, Optionscommand.h). The window
// owns every part and outlives the commands that borrow them here.

class TDependencePanel;
class TExperiment;
class TInfoWindow;
class TOptionsInfo;
class TProgressWriter;
class TTeskDataSetFrame;
class TTeskDataSetInfo;
class TUnitLists;

struct TWindowParts {
    TExperiment& Experiment;
    TOptionsInfo& Options;
    TTeskDataSetInfo& DataSetInfo;
    // The macro-time frame with the selection ranges and bursts.
    TTeskDataSetFrame& Frame;
    // The seven data-unit lists.
    TUnitLists& Lists;
    // The parameter-dependence charts.
    TDependencePanel& Dependence;
    // The analysis-info window.
    TInfoWindow& Info;
    // The progress list's writer.
    TProgressWriter& Progress;
};
