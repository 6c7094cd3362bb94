#pragma once
// Which of the chart panels of the main window are shown, and how high: the
// macro-time charts above the page of dependence charts, and on the
// fluorescence-and-correlation page the two dependence charts one above the
// other. A pure rule from the options' visibility flags, the active
// data-units page and what is shown now; the window applies the plan.

#include <optional>

#include "framework/Analysiskinds.h"

class TOptionsInfo;

struct TChartVisibility {
    bool MacroTime = true;         // MacroTimeChartsVisibility
    bool Fluorescence = true;      // FluorLifeTimeDependenceChartVisibility
    bool Correlation = true;       // TripletLifeTimeDependenceChartVisibility
    bool IATD = true;              // IATDDependenceChartVisibility
    bool Crosscorrelation = true;  // CrosscorrDependenceChartVisibility
};

struct TChartPanelsState {
    bool MacroVisible = true;
    bool PageVisible = true;
    bool FluorVisible = true;
    bool CorrVisible = true;
    bool operator==(const TChartPanelsState&) const = default;
};

struct TChartPanelsPlan {
    // False: leave everything as it is (the user's splitter positions too).
    bool Change = false;
    TChartPanelsState State;
    // Height of the dependence page below the macro-time charts; -1 when the
    // two do not share the panel.
    int PageHeight = -1;
    // Height of the fluorescence chart above the correlation chart; -1 when
    // they do not share the page.
    int FluorHeight = -1;
    bool operator==(const TChartPanelsPlan&) const = default;
};

// The dependence page's height for a charts panel of that height.
int DependencePageHeightOf(int chartsPanelHeight);

TChartPanelsPlan ArrangeChartPanels(std::optional<AnalysisKind> activeKind, const TChartVisibility& flags,
                                    const TChartPanelsState& now, int chartsPanelHeight);

// The options' visibility flags of the panels.
TChartVisibility ChartVisibilityOf(const TOptionsInfo& options);
// The flag the View menu's second chart item stands for on the active
// page: the IATD chart's, the crosscorrelation chart's, else the
// fluorescence chart's.
bool& SecondChartFlag(TOptionsInfo& options, std::optional<AnalysisKind> activeKind);
