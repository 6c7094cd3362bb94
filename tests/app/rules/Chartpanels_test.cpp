// The rule that shows, hides and sizes the chart panels of the main window.

#include <gtest/gtest.h>

#include "framework/Analysiskinds.h"
#include "app/rules/Chartpanels.h"

namespace {

// Builds the flags in the order macro-time, fluorescence, correlation, IATD, crosscorrelation;
// IATD and crosscorrelation default to shown, so most cases name only the first three.
TChartVisibility Flags(bool mt, bool fl, bool tr, bool ia = true, bool cc = true)
{
    TChartVisibility f;
    f.MacroTime = mt;
    f.Fluorescence = fl;
    f.Correlation = tr;
    f.IATD = ia;
    f.Crosscorrelation = cc;
    return f;
}

// The four booleans go to the aggregate initializer in this order, so they must match the field
// order of TChartPanelsState: macro-time panel, dependence page, fluorescence chart, correlation
// chart.
TChartPanelsState State(bool macro, bool page, bool fluor, bool corr)
{
    return TChartPanelsState{macro, page, fluor, corr};
}

}  // namespace

TEST(ChartPanels, PageHeightIsTwoFifthsOfThePanelBelowItsFrames)
{
    // These fit two fifths of what is left after 68 pixels: (568 - 68) * 2 / 5 = 200, (570 - 68) *
    // 2 / 5 = 200.8 truncated to 200, and 68 leaves 0.
    EXPECT_EQ(DependencePageHeightOf(568), 200);
    EXPECT_EQ(DependencePageHeightOf(570), 200);  // 200.8 truncated
    EXPECT_EQ(DependencePageHeightOf(68), 0);
}

TEST(ChartPanels, ArrangementTable)
{
    const TChartPanelsState all = State(true, true, true, true);
    constexpr int Panel = 568;  // page 200, fluorescence box 93
    struct TCase {
        const char* what;
        AnalysisKind kind;
        TChartVisibility flags;
        TChartPanelsState now;
        TChartPanelsPlan plan;
    };
    // A plan is compared whole: a change flag, the target state and two sizes, with -1 for a size
    // left alone. Here the first size is the page height 200 or -1. The second is the box 93,
    // Panel / 2 - 7 = 277 when the macro-time charts go, or -1.
    const TCase cases[] = {
        {"everything shown already", AnalysisKind::Fluorescence, Flags(true, true, true), all, {false, all, -1, -1}},
        {"fluorescence chart off",
         AnalysisKind::Fluorescence,
         Flags(true, false, true),
         all,
         {true, State(true, true, false, true), 200, -1}},
        {"both dependence charts off",
         AnalysisKind::Autocorrelation,
         Flags(true, false, false),
         all,
         {true, State(true, false, false, false), -1, -1}},
        {"macro-time charts off",
         AnalysisKind::Fluorescence,
         Flags(false, true, true),
         all,
         {true, State(false, true, true, true), -1, Panel / 2 - 7}},
        {"both back on after both off",
         AnalysisKind::Fluorescence,
         Flags(true, true, true),
         State(true, false, false, false),
         {true, all, 200, 93}},
        {"IATD page, its chart off",
         AnalysisKind::IATD,
         Flags(true, true, true, false),
         all,
         {true, State(true, false, true, true), -1, -1}},
        {"IATD page, its chart on and shown",
         AnalysisKind::IATD,
         Flags(false, true, true, true),
         all,
         {false, all, -1, -1}},
        // Crosscorrelation off with macro-time charts on: they fill the panel.
        {"crosscorrelation page, its chart off",
         AnalysisKind::Crosscorrelation,
         Flags(true, true, true, true, false),
         all,
         {true, State(true, false, true, true), -1, -1}},
        {"crosscorrelation page, chart back",
         AnalysisKind::Crosscorrelation,
         Flags(true, true, true, true, true),
         State(true, false, true, true),
         {true, all, 200, -1}},
    };
    // The case name goes into the failure message, so a mismatch names its row.
    for (const TCase& c : cases) EXPECT_EQ(ArrangeChartPanels(c.kind, c.flags, c.now, Panel), c.plan) << c.what;
}
