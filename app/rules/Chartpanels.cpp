/*
 * Pure rules for the main window's chart panels. ArrangeChartPanels turns the active page, the
 * flags from ChartVisibilityOf, the state shown now and the panel's height into a plan, which the
 * caller applies only when Change is set. SecondChartFlag hands out the option flag that a View
 * toggle writes.
 */
#include "app/rules/Chartpanels.h"

#include <cmath>

#include "session/Optionsinfo.h"
#include "framework/Analysiskinds.h"

int DependencePageHeightOf(int chartsPanelHeight)
{
    // The result is truncated toward zero: a 568 panel gives (568 - 68) * 0.4 = 200, and a panel
    // under 68 gives a negative height.
    return static_cast<int>(std::trunc((chartsPanelHeight - 68) * 2.0 * 0.2));
}

TChartPanelsPlan ArrangeChartPanels(std::optional<AnalysisKind> activeKind, const TChartVisibility& flags,
                                    const TChartPanelsState& now, int chartsPanelHeight)
{
    TChartPanelsPlan plan;
    plan.State = now;
    const int h = DependencePageHeightOf(chartsPanelHeight);
    const bool mt = flags.MacroTime;

    // On the IATD and crosscorrelation pages a change is planned only when the shown page differs
    // from that kind's flag. The fluorescence and correlation states are carried over from now
    // untouched.
    if (activeKind == AnalysisKind::IATD || activeKind == AnalysisKind::Crosscorrelation) {
        // The page holds the one chart of the kind.
        const bool d = activeKind == AnalysisKind::IATD ? flags.IATD : flags.Crosscorrelation;
        if (now.PageVisible == d) return plan;
        plan.Change = true;
        plan.State.MacroVisible = mt;
        plan.State.PageVisible = d;
        if (mt && d) plan.PageHeight = h;
        return plan;
    }

    const bool fl = flags.Fluorescence;
    const bool tr = flags.Correlation;
    const bool changed = now.FluorVisible != fl || now.CorrVisible != tr;
    // The plan returns unchanged, with Change false, when neither the macro-time flag nor either
    // chart flag differs from what is shown.
    if (now.MacroVisible == mt && !changed) return plan;
    plan.Change = true;
    plan.State.MacroVisible = mt;
    plan.State.PageVisible = fl || tr;
    if (!plan.State.PageVisible) {
        plan.State.FluorVisible = false;
        plan.State.CorrVisible = false;
        return plan;
    }
    if (mt) plan.PageHeight = h;
    if (changed) {
        plan.State.FluorVisible = fl;
        plan.State.CorrVisible = tr;
    }
    if (plan.State.FluorVisible && plan.State.CorrVisible) {
        const int page = mt ? h : chartsPanelHeight;
        // The fluorescence chart gets half the page less 7. With the macro charts on a 568 panel
        // the page is 200, so the chart is 93; without them it is 568 / 2 - 7 = 277.
        plan.FluorHeight = page / 2 - 7;
    }
    return plan;
}

TChartVisibility ChartVisibilityOf(const TOptionsInfo& options)
{
    TChartVisibility flags;
    flags.MacroTime = options.MacroTimeChartsVisibility;
    flags.Fluorescence = options.FluorLifeTimeDependenceChartVisibility;
    flags.Correlation = options.TripletLifeTimeDependenceChartVisibility;
    flags.IATD = options.IATDDependenceChartVisibility;
    flags.Crosscorrelation = options.CrosscorrDependenceChartVisibility;
    return flags;
}

bool& SecondChartFlag(TOptionsInfo& options, std::optional<AnalysisKind> activeKind)
{
    if (activeKind == AnalysisKind::IATD) return options.IATDDependenceChartVisibility;
    if (activeKind == AnalysisKind::Crosscorrelation) return options.CrosscorrDependenceChartVisibility;
    return options.FluorLifeTimeDependenceChartVisibility;
}
