#pragma once
// Which commands of the main window are enabled, as a function of the data
// state alone. The window gathers the state, asks CommandStates and applies
// the answer to its menu items and buttons; tests walk the whole table
// without a window.

#include <array>
#include <string>

// What the enabling rules look at.
struct TCommandInput {
    // A long command is running.
    bool Busy = false;
    // The macro-time frame redraws a trace: a pass over a reader that
    // pumps the queue like a long command, so the same commands wait for
    // it; its progress hook never asks to stop, so Stop stays off.
    bool FramePass = false;
    // The experiment's sample calculator has a reader.
    bool SampleLoaded = false;
    // Per kind (index 1..7): the options name at least one datum to generate.
    std::array<bool, 8> Data{};
    // Per kind (index 1..7): items in the kind's data-unit list.
    std::array<int, 8> Units{};
    // Kind of the active data-units page; 0 when none.
    int ActiveKind = 0;
    // The experiment's unit at index 0 of the active kind is analysed.
    bool InitialAnalysed = false;
    // The import configuration uses a scatter (or reference) measurement.
    bool IsConvolution = false;
    // No analysis-info window is bound (a window driven without one).
    bool NoInfoWindow = false;
};

// A generation command of a kind with Initial and Sliding.
struct TGenerationStates {
    // The submenu, its Initial item and the drop-down button.
    bool Initial = false;
    // The Sliding item of the submenu and of the button's drop-down menu.
    bool Sliding = false;
    bool operator==(const TGenerationStates&) const = default;
};

// Pages of the parameter-dependence charts.
enum class TDependencePage { FluorAndCorr, IATD, Crosscorr };

struct TCommandStates {
    bool Import = false;
    bool Configuration = false;
    bool Exit = false;
    bool Options = false;
    bool ExportData = false;
    bool ExportMacroTraces = false;
    bool ExportAutocorrelations = false;
    // Index by kind; only 1, 2, 3, 5 and 6 have Initial and Sliding.
    std::array<TGenerationStates, 8> Generation{};
    bool GenerateFCS = false;
    bool GenerateFCCS = false;
    bool SelectedInitialGuesses = false;
    bool SlidingInitialGuesses = false;
    bool SelectedAnalysis = false;
    bool SlidingAnalysis = false;
    bool Stop = false;
    bool CI = false;
    bool AnalysisInfo = false;
    bool ShiftDetection = false;
    // The macro-time frame's commands that run a pass over a measurement:
    // the log-mode and redraw buttons of its three tabs and the charts'
    // "Calculate Photons Count...".
    bool FrameLogAndRedraw = false;
    // The frame's burst-selection button.
    bool FrameSelection = false;
    // The data-units page control and the active list.
    bool DataUnitPages = false;

    // The dependence page that follows the active data-units page, the
    // caption of the View menu's second chart item and whether the third
    // ("Correlation parameters chart") is shown.
    TDependencePage DependencePage = TDependencePage::FluorAndCorr;
    std::string FPChartCaption;
    bool CPChartVisible = true;

    bool operator==(const TCommandStates&) const = default;
};

// The kinds with Initial and Sliding generation, in the order the window
// walks their drop-down buttons.
inline constexpr std::array<int, 5> SlidingGenerationKinds = {1, 2, 3, 6, 5};

TCommandStates CommandStates(const TCommandInput& input);

// What a drop-down generation button runs on a click (and shows).
enum class TGenerationMode { Initial, Sliding };

// A button left in Sliding mode falls back to Initial once the kind's
// Sliding command is disabled (not while busy, when everything is).
TGenerationMode DropDownMode(TGenerationMode current, bool busy, bool slidingEnabled);
