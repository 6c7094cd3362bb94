#pragma once
// Which commands of the main window are enabled, as a function of the data
// state alone. The window gathers the state, asks CommandStates and applies
// the answer to its menu items and buttons; tests walk the whole table
// without a window.

#include <array>
#include <optional>
#include <string>

#include "framework/Analysiskinds.h"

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
    // Per kind: the options name at least one datum to generate.
    PerKind<bool> Data;
    // Per kind: items in the kind's data-unit list.
    PerKind<int> Units;
    // Kind of the active data-units page; none when no page is active.
    std::optional<AnalysisKind> ActiveKind;
    // The experiment's unit at index 0 of the active kind is analysed (one
    // that a stopped or failed generation left without curves never is).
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
    // Only the SlidingGenerationKinds have Initial and Sliding.
    PerKind<TGenerationStates> Generation;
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
inline constexpr std::array<AnalysisKind, 5> SlidingGenerationKinds = {
    AnalysisKind::Fluorescence, AnalysisKind::Anisotropy, AnalysisKind::Autocorrelation, AnalysisKind::Crosscorrelation,
    AnalysisKind::IATD};

TCommandStates CommandStates(const TCommandInput& input);

// What a drop-down generation button runs on a click (and shows).
enum class TGenerationMode { Initial, Sliding };

// A button left in Sliding mode falls back to Initial once the kind's
// Sliding command is disabled (not while busy, when everything is).
TGenerationMode DropDownMode(TGenerationMode current, bool busy, bool slidingEnabled);
