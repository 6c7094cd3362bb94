/*
 * Maps a snapshot of the data state to the enabled state of every command, with no window
 * involved. The window fills TCommandInput, calls CommandStates and applies the result, and
 * DropDownMode then settles what each drop-down generation button runs.
 */
#include "app/rules/Commandstates.h"

TCommandStates CommandStates(const TCommandInput& in)
{
    TCommandStates s;
    // A frame pass blocks the same commands as a long command. Because loaded is false whenever
    // the program is not idle, every command that needs a sample waits too.
    const bool idle = !in.Busy && !in.FramePass;
    const bool loaded = idle && in.SampleLoaded;
    const std::optional<AnalysisKind> k = in.ActiveKind;
    // With no active page the count is 0, which disables every command that works on the active
    // list.
    const int activeUnits = k ? in.Units[*k] : 0;
    const bool anyActive = activeUnits > 0;
    // A sliding run starts from the fit of the initial unit, so it needs a
    // second unit and an analysed first one.
    const bool slidingReady = activeUnits > 1 && in.InitialAnalysed;
    const bool iatdPage = k == AnalysisKind::IATD;

    s.Import = s.Configuration = s.Exit = s.Options = idle;
    s.ExportData = s.ExportMacroTraces = loaded;
    s.ExportAutocorrelations = loaded &&
                               (k == AnalysisKind::Autocorrelation || k == AnalysisKind::Crosscorrelation ||
                                k == AnalysisKind::FCS || k == AnalysisKind::FCCS) &&
                               anyActive;

    for (AnalysisKind kind : SlidingGenerationKinds) {
        TGenerationStates& g = s.Generation[kind];
        g.Initial = loaded && in.Data[kind];
        // Sliding needs at least one item in that kind's own list, whichever page is active.
        g.Sliding = g.Initial && in.Units[kind] > 0;
    }
    // Every generation reads the sample stream; without a reader it has
    // nothing to read, FCS and FCCS included.
    s.GenerateFCS = loaded && in.Data[AnalysisKind::FCS];
    s.GenerateFCCS = loaded && in.Data[AnalysisKind::FCCS];

    s.SelectedInitialGuesses = idle && anyActive;
    s.SlidingInitialGuesses = idle && slidingReady;
    s.SelectedAnalysis = idle && anyActive && !iatdPage;
    s.SlidingAnalysis = idle && slidingReady && !iatdPage;
    s.Stop = in.Busy;
    s.CI = loaded;
    s.AnalysisInfo = idle && anyActive && !in.NoInfoWindow;
    s.ShiftDetection = loaded && in.IsConvolution;
    s.FrameLogAndRedraw = idle;
    s.FrameSelection = loaded;
    s.DataUnitPages = idle;

    if (k == AnalysisKind::IATD) {
        s.DependencePage = TDependencePage::IATD;
        s.FPChartCaption = "IATD Coincidence chart";
        s.CPChartVisible = false;
    } else if (k == AnalysisKind::Crosscorrelation) {
        s.DependencePage = TDependencePage::Crosscorr;
        s.FPChartCaption = "Crosscorrelation parameters chart";
        s.CPChartVisible = false;
    } else {
        s.DependencePage = TDependencePage::FluorAndCorr;
        s.FPChartCaption = "Fluorescence parameters chart";
        s.CPChartVisible = true;
    }
    return s;
}

TGenerationMode DropDownMode(TGenerationMode current, bool busy, bool slidingEnabled)
{
    // A button left in Sliding after its kind's list was emptied returns Initial once the program
    // is idle; while busy it stays in Sliding.
    if (!busy && !slidingEnabled && current == TGenerationMode::Sliding) return TGenerationMode::Initial;
    return current;
}
