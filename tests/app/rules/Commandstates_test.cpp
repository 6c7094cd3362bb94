// The enabling rules of the main window's commands, walked without a window.

#include <gtest/gtest.h>

#include <optional>

#include "app/rules/Commandstates.h"

namespace {

// Every kind offers data, every list holds `units` units, the sample is
// loaded: the state after a successful import and generation.
TCommandInput Loaded(std::optional<AnalysisKind> activeKind, int units = 2, bool initialAnalysed = true)
{
    // Every kind gets data and the same unit count, so a test changes one kind or flag away from
    // this baseline.
    TCommandInput in;
    in.SampleLoaded = true;
    for (AnalysisKind k : AllAnalysisKinds) {
        in.Data[k] = true;
        in.Units[k] = units;
    }
    in.ActiveKind = activeKind;
    in.InitialAnalysed = initialAnalysed;
    // Convolution is on, so ShiftDetection, which depends on it, is enabled in the loaded state.
    in.IsConvolution = true;
    return in;
}

}  // namespace

TEST(CommandStates, StartStateEnablesOnlyTheFileAndOptionsCommands)
{
    // A default input with only a page chosen: no sample, no data and no units.
    TCommandInput in;
    in.ActiveKind = AnalysisKind::Fluorescence;
    const TCommandStates s = CommandStates(in);

    // The whole struct is compared, so any field that differs from its default fails here. The
    // caption and the CP chart flag are the Fluorescence page's values from the dependence-page
    // table below.
    TCommandStates expected;
    expected.Import = expected.Configuration = expected.Exit = expected.Options = true;
    expected.FrameLogAndRedraw = true;
    expected.DataUnitPages = true;
    expected.FPChartCaption = "Fluorescence parameters chart";
    expected.CPChartVisible = true;
    EXPECT_EQ(s, expected);
    EXPECT_FALSE(s.CI);
    EXPECT_FALSE(s.FrameSelection);
}

TEST(CommandStates, WhileBusyOnlyStopIsEnabled)
{
    for (AnalysisKind kind : AllAnalysisKinds) {
        // Without Busy, this input would enable analysis, sliding and generation for every kind:
        // three units, an analysed initial unit and data for all kinds.
        TCommandInput in = Loaded(kind, 3, true);
        in.Busy = true;
        const TCommandStates s = CommandStates(in);
        TCommandStates expected;
        expected.Stop = true;
        // The dependence page still follows the page, also while busy.
        expected.DependencePage = s.DependencePage;
        // The caption and the CP chart flag describe the page, not a command, so they are copied
        // from the result and kept while busy.
        expected.FPChartCaption = s.FPChartCaption;
        expected.CPChartVisible = s.CPChartVisible;
        EXPECT_EQ(s, expected) << "kind " << AnalysisTypeName(kind);
    }
    // The same loaded input without Busy leaves Stop off, so Stop follows Busy and not the sample.
    EXPECT_FALSE(CommandStates(Loaded(AnalysisKind::Fluorescence)).Stop);
}

// A redraw of the frame reads a reader as a long command does, but cannot
// be stopped: everything a long command locks is off, Stop too.
TEST(CommandStates, AFramePassLocksLikeALongCommandWithoutStop)
{
    for (AnalysisKind kind : AllAnalysisKinds) {
        TCommandInput in = Loaded(kind, 3, true);
        in.FramePass = true;
        // The expectation comes from the rule itself: the busy states with only Stop cleared. This
        // pins the relation between a frame pass and a long command, not a fixed list.
        TCommandInput busy = Loaded(kind, 3, true);
        busy.Busy = true;
        TCommandStates expected = CommandStates(busy);
        expected.Stop = false;
        EXPECT_EQ(CommandStates(in), expected) << "kind " << AnalysisTypeName(kind);
        // Under a long command that redraws (an import), Stop stays.
        in.Busy = true;
        // With both flags set, Stop is back, so FramePass does not hide Stop under Busy.
        EXPECT_TRUE(CommandStates(in).Stop) << "kind " << AnalysisTypeName(kind);
    }
}

TEST(CommandStates, GenerationFollowsSampleDataAndUnitsOfItsKind)
{
    struct TCase {
        bool sample;
        bool data;
        int units;
        TGenerationStates expected;
    };
    // Generation needs both a sample and data. The second flag, sliding, also needs at least one
    // unit: {true, true, 0} gives {true, false}, {true, true, 1} gives {true, true}.
    const TCase cases[] = {
        {false, false, 0, {false, false}}, {false, true, 0, {false, false}}, {false, true, 3, {false, false}},
        {true, false, 0, {false, false}},  {true, false, 3, {false, false}}, {true, true, 0, {true, false}},
        {true, true, 1, {true, true}},     {true, true, 5, {true, true}},
    };
    for (AnalysisKind kind : SlidingGenerationKinds) {
        for (const TCase& c : cases) {
            // A fresh default input for each case, so only this kind has data or units and every
            // other kind must stay all false.
            TCommandInput in;
            in.SampleLoaded = c.sample;
            in.Data[kind] = c.data;
            in.Units[kind] = c.units;
            const TCommandStates s = CommandStates(in);
            EXPECT_EQ(s.Generation[kind], c.expected) << "kind " << AnalysisTypeName(kind) << " sample " << c.sample
                                                      << " data " << c.data << " units " << c.units;
            // No other kind moves.
            for (AnalysisKind other : SlidingGenerationKinds) {
                if (other != kind) {
                    EXPECT_EQ(s.Generation[other], TGenerationStates{});
                }
            }
        }
    }
}

TEST(CommandStates, FcsAndFccsNeedTheirDataAndALoadedSample)
{
    struct TCase {
        bool sample;
        bool data;
        bool expected;
    };
    // The four sample and data pairs; only both true enables the command.
    for (const TCase& c :
         {TCase{false, false, false}, TCase{false, true, false}, TCase{true, false, false}, TCase{true, true, true}}) {
        TCommandInput in;
        in.SampleLoaded = c.sample;
        in.Data[AnalysisKind::FCS] = c.data;
        EXPECT_EQ(CommandStates(in).GenerateFCS, c.expected) << c.sample << c.data;
        // With only FCS data, FCCS stays off, and the reverse below, so each command reads only
        // its own kind's data.
        EXPECT_FALSE(CommandStates(in).GenerateFCCS);
        // FCS data is cleared before FCCS's is set, so the second half checks FCCS alone.
        in.Data[AnalysisKind::FCS] = false;
        in.Data[AnalysisKind::FCCS] = c.data;
        EXPECT_EQ(CommandStates(in).GenerateFCCS, c.expected) << c.sample << c.data;
        EXPECT_FALSE(CommandStates(in).GenerateFCS);
    }
}

TEST(CommandStates, AfterAFailedSampleLoadNoGenerationIsEnabled)
{
    // The import filled every data list, but the sample reader failed.
    TCommandInput in = Loaded(AnalysisKind::Fluorescence, 0, false);
    // Loaded sets SampleLoaded; clearing it keeps data in every list, so what follows shows that
    // the sample alone gates generation and export.
    in.SampleLoaded = false;
    const TCommandStates s = CommandStates(in);
    for (AnalysisKind kind : SlidingGenerationKinds) EXPECT_EQ(s.Generation[kind], TGenerationStates{});
    EXPECT_FALSE(s.GenerateFCS);
    EXPECT_FALSE(s.GenerateFCCS);
    EXPECT_FALSE(s.ExportData);
    EXPECT_FALSE(s.ExportMacroTraces);
    EXPECT_FALSE(s.CI);
    EXPECT_FALSE(s.ShiftDetection);
    EXPECT_FALSE(s.FrameSelection);
    // Import does not depend on the sample.
    EXPECT_TRUE(s.Import);
}

TEST(CommandStates, SlidingCommandsNeedAnAnalysedInitialUnitAndASecondUnit)
{
    struct TCase {
        int units;
        bool initialAnalysed;
        bool selected;  // selected analysis and guesses, analysis info
        bool sliding;   // sliding analysis and guesses
    };
    // Selected commands need one unit. Sliding ones need at least two units and an analysed
    // initial unit: {2, false} enables only the selected commands, {2, true} enables both.
    // InitialAnalysed never matters to the selected ones.
    const TCase cases[] = {
        {0, false, false, false}, {0, true, false, false}, {1, false, true, false}, {1, true, true, false},
        {2, false, true, false},  {2, true, true, true},   {7, true, true, true},
    };
    // Every kind but IATD, which has its own rule in the next test.
    for (AnalysisKind kind : {AnalysisKind::Fluorescence, AnalysisKind::Anisotropy, AnalysisKind::Autocorrelation,
                              AnalysisKind::FCS, AnalysisKind::Crosscorrelation, AnalysisKind::FCCS}) {
        for (const TCase& c : cases) {
            const TCommandStates s = CommandStates(Loaded(kind, c.units, c.initialAnalysed));
            EXPECT_EQ(s.SelectedAnalysis, c.selected) << AnalysisTypeName(kind) << " " << c.units << c.initialAnalysed;
            EXPECT_EQ(s.SelectedInitialGuesses, c.selected) << AnalysisTypeName(kind) << " " << c.units;
            EXPECT_EQ(s.AnalysisInfo, c.selected) << AnalysisTypeName(kind) << " " << c.units;
            EXPECT_EQ(s.SlidingAnalysis, c.sliding) << AnalysisTypeName(kind) << " " << c.units << c.initialAnalysed;
            EXPECT_EQ(s.SlidingInitialGuesses, c.sliding)
                << AnalysisTypeName(kind) << " " << c.units << c.initialAnalysed;
        }
    }
}

TEST(CommandStates, TheIatdPageAnalysesNothingButKeepsItsGuesses)
{
    // On IATD, analysis stays off for any unit count, while the guesses keep the usual thresholds:
    // with 1 unit, selected guesses and info are on and sliding guesses are off.
    for (int units : {0, 1, 2, 9}) {
        const TCommandStates s = CommandStates(Loaded(AnalysisKind::IATD, units, true));
        EXPECT_FALSE(s.SelectedAnalysis);
        EXPECT_FALSE(s.SlidingAnalysis);
        EXPECT_EQ(s.SelectedInitialGuesses, units > 0);
        EXPECT_EQ(s.SlidingInitialGuesses, units > 1);
        EXPECT_EQ(s.AnalysisInfo, units > 0);
    }
}

TEST(CommandStates, TheActivePageDecidesOnlyByItsOwnUnits)
{
    // Units on the fluorescence page do not enable analysis on an empty page.
    TCommandInput in = Loaded(AnalysisKind::Anisotropy, 0, false);
    // Four units on another page, while the active Anisotropy page has none.
    in.Units[AnalysisKind::Fluorescence] = 4;
    const TCommandStates s = CommandStates(in);
    EXPECT_FALSE(s.SelectedAnalysis);
    EXPECT_FALSE(s.AnalysisInfo);
    // Generation reads each kind's own units, not the page's: Fluorescence's sliding generation
    // sees its four units while Anisotropy's stays off.
    EXPECT_TRUE(s.Generation[AnalysisKind::Fluorescence].Sliding);
    EXPECT_FALSE(s.Generation[AnalysisKind::Anisotropy].Sliding);
    // No page at all.
    EXPECT_FALSE(CommandStates(Loaded(std::nullopt)).SelectedAnalysis);
}

TEST(CommandStates, ExportOfAutocorrelationsOnCorrelationPagesWithUnits)
{
    for (AnalysisKind kind : AllAnalysisKinds) {
        // The four correlation kinds; Fluorescence, Anisotropy and IATD must give false.
        const bool correlation = kind == AnalysisKind::Autocorrelation || kind == AnalysisKind::FCS ||
                                 kind == AnalysisKind::Crosscorrelation || kind == AnalysisKind::FCCS;
        EXPECT_EQ(CommandStates(Loaded(kind, 1)).ExportAutocorrelations, correlation) << AnalysisTypeName(kind);
        // Zero units, or no sample, turns the export off even on a correlation page.
        EXPECT_FALSE(CommandStates(Loaded(kind, 0)).ExportAutocorrelations) << AnalysisTypeName(kind);
        TCommandInput noSample = Loaded(kind, 1);
        noSample.SampleLoaded = false;
        EXPECT_FALSE(CommandStates(noSample).ExportAutocorrelations) << AnalysisTypeName(kind);
    }
}

TEST(CommandStates, ShiftDetectionNeedsAScatterMeasurement)
{
    TCommandInput in = Loaded(AnalysisKind::Fluorescence);
    EXPECT_TRUE(CommandStates(in).ShiftDetection);
    // Only IsConvolution changes between the two calls.
    in.IsConvolution = false;
    EXPECT_FALSE(CommandStates(in).ShiftDetection);
}

TEST(CommandStates, TheDependencePageFollowsTheDataUnitsPage)
{
    struct TCase {
        std::optional<AnalysisKind> kind;
        TDependencePage page;
        const char* caption;
        bool cpVisible;
    };
    // Only IATD and Crosscorrelation move the dependence page and hide the CP chart; every other
    // kind, and no page at all, keeps the fluorescence-and-correlation page with the CP chart
    // visible.
    const TCase cases[] = {
        {std::nullopt, TDependencePage::FluorAndCorr, "Fluorescence parameters chart", true},
        {AnalysisKind::Fluorescence, TDependencePage::FluorAndCorr, "Fluorescence parameters chart", true},
        {AnalysisKind::Anisotropy, TDependencePage::FluorAndCorr, "Fluorescence parameters chart", true},
        {AnalysisKind::Autocorrelation, TDependencePage::FluorAndCorr, "Fluorescence parameters chart", true},
        {AnalysisKind::FCS, TDependencePage::FluorAndCorr, "Fluorescence parameters chart", true},
        {AnalysisKind::IATD, TDependencePage::IATD, "IATD Coincidence chart", false},
        {AnalysisKind::Crosscorrelation, TDependencePage::Crosscorr, "Crosscorrelation parameters chart", false},
        {AnalysisKind::FCCS, TDependencePage::FluorAndCorr, "Fluorescence parameters chart", true},
    };
    for (const TCase& c : cases) {
        const TCommandStates s = CommandStates(Loaded(c.kind));
        EXPECT_EQ(s.DependencePage, c.page) << AnalysisTypeName(c.kind);
        EXPECT_EQ(s.FPChartCaption, c.caption) << AnalysisTypeName(c.kind);
        EXPECT_EQ(s.CPChartVisible, c.cpVisible) << AnalysisTypeName(c.kind);
    }
}

TEST(CommandStates, ADropDownButtonFallsBackFromSlidingOnlyWhenSlidingIsDisabledAndIdle)
{
    using M = TGenerationMode;
    struct TCase {
        M current;
        bool busy;
        bool slidingEnabled;
        M expected;
    };
    // Only an idle Sliding with sliding disabled falls back to Initial; while busy the current
    // mode stays even if sliding is disabled, and Initial stays Initial in every case.
    const TCase cases[] = {
        {M::Sliding, false, false, M::Initial}, {M::Sliding, false, true, M::Sliding},
        {M::Sliding, true, false, M::Sliding},  {M::Sliding, true, true, M::Sliding},
        {M::Initial, false, false, M::Initial}, {M::Initial, false, true, M::Initial},
        {M::Initial, true, false, M::Initial},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(DropDownMode(c.current, c.busy, c.slidingEnabled), c.expected)
            << static_cast<int>(c.current) << c.busy << c.slidingEnabled;
}
