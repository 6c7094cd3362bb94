/*
 * Turns the gathered data state into the enabled flags of every command. Idle means neither a long
 * command nor a frame pass runs, and loaded adds a sample reader. The active kind's unit count and
 * the analysis of its first unit decide the selected and sliding commands. The active kind also
 * picks the dependence page and the chart captions.
 */
#include "app/Commandstates.h"

namespace {

// Only 1 to 7 may index Units; 0 (no active page) or any other value gives zero active units
// instead of reading outside the arrays.
bool HasKind(int kind)
{
    return kind >= 1 && kind <= 7;
}

}  // namespace

TCommandStates CommandStates(const TCommandInput& in)
{
    TCommandStates s;
    const bool idle = !in.Busy && !in.FramePass;
    const bool loaded = idle && in.SampleLoaded;
    // Example: ActiveKind 3 with Units[3] == 2 gives activeUnits 2, so anyActive is true; with
    // InitialAnalysed also true, slidingReady is true.
    const int activeUnits = HasKind(in.ActiveKind) ? in.Units[static_cast<size_t>(in.ActiveKind)] : 0;
    const bool anyActive = activeUnits > 0;
    // A sliding run starts from the fit of the initial unit, so it needs a
    // second unit and an analysed first one.
    const bool slidingReady = activeUnits > 1 && in.InitialAnalysed;
    const bool iatdPage = in.ActiveKind == 5;

    s.Import = s.Configuration = s.Exit = s.Options = idle;
    s.ExportData = s.ExportMacroTraces = loaded;
    const int k = in.ActiveKind;
    s.ExportAutocorrelations = loaded && (k == 3 || k == 6 || k == 4 || k == 7) && anyActive;

    // Sliding needs Initial plus at least one unit already in that kind's list; kind 2 with
    // Data[2] true and Units[2] == 0 gets Initial only.
    for (int kind : SlidingGenerationKinds) {
        const auto i = static_cast<size_t>(kind);
        TGenerationStates& g = s.Generation[i];
        g.Initial = loaded && in.Data[i];
        g.Sliding = g.Initial && in.Units[i] > 0;
    }
    // Every generation reads the sample stream; without a reader it has
    // nothing to read, FCS and FCCS included.
    s.GenerateFCS = loaded && in.Data[4];
    s.GenerateFCCS = loaded && in.Data[7];

    s.SelectedInitialGuesses = idle && anyActive;
    s.SlidingInitialGuesses = idle && slidingReady;
    // On the IATD page (kind 5) initial guesses stay available but neither analysis is.
    s.SelectedAnalysis = idle && anyActive && !iatdPage;
    s.SlidingAnalysis = idle && slidingReady && !iatdPage;
    s.Stop = in.Busy;
    s.CI = loaded;
    s.AnalysisInfo = idle && anyActive && !in.NoInfoWindow;
    s.ShiftDetection = loaded && in.IsConvolution;
    s.FrameLogAndRedraw = idle;
    s.FrameSelection = loaded;
    s.DataUnitPages = idle;

    if (k == 5) {
        s.DependencePage = TDependencePage::IATD;
        s.FPChartCaption = "IATD Coincidence chart";
        s.CPChartVisible = false;
    } else if (k == 6) {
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
    // Only an idle window demotes the button: Sliding, idle, slidingEnabled false gives Initial,
    // while the same case busy stays Sliding.
    if (!busy && !slidingEnabled && current == TGenerationMode::Sliding) return TGenerationMode::Initial;
    return current;
}
