#pragma once
// The parameter-dependence charts of the main window: a page control whose
// tabs are hidden, with the fluorescence and correlation charts on one page
// and the IATD and crosscorrelation charts on a page each, the popup they
// share, and the routines that fill, clear and mark their curves (the
// curves themselves are the options record's, see Dependencecharts.h).

#include <QStackedWidget>

#include <array>
#include <memory>

#include "app/rules/Commandstates.h"
#include "experiment/Experimentobserver.h"
#include "views/Chartsettings.h"

class QAction;
class QGroupBox;
class QMenu;
class TChartCurveChart;
class TDataUnit;
class TExperiment;
class TOptionsInfo;
class TUnitLists;

namespace gui {
class TChart;
class TChartZooming;
}  // namespace gui

class TDependencePanel : public QStackedWidget, public TExperimentObserver {
    Q_OBJECT
public:
    explicit TDependencePanel(QWidget* parent);
    ~TDependencePanel() override;

    // What the curves are made of: the experiment's units, the options'
    // curves, the units the lists show. The charts follow the experiment
    // (a null one before it goes).
    void Bind(TExperiment* experiment, TOptionsInfo* options, const TUnitLists* lists);
    // The zoom group of the sample traces the charts follow along time;
    // the charts join it here.
    void JoinZooming(gui::TChartZooming* zooming);

    // The chart of a kind with one (see DependenceRebuildOrder); null for the others.
    gui::TChart* DependenceChartOfKind(AnalysisKind kind) const;
    void ShowPage(TDependencePage page);
    QGroupBox* FluorGroupBox() const { return FluorDependenceGroupBox; }
    QGroupBox* CorrGroupBox() const { return CorrDependenceGroupBox; }
    // Heights of the fluorescence and correlation charts on their page.
    void SetFluorHeight(int fluorHeight, int pageHeight);

    void BuildDependenceSeries(AnalysisKind kind);
    // Adds, moves or removes the unit's points on its kind's chart.
    void UpdateDependenceCharts(AnalysisKind kind, TDataUnit* unit);
    // Refills the kind's curves from the units of its list.
    void RebuildDependenceChart(AnalysisKind kind);
    void RebuildAllDependenceCharts();
    // Empties the curves of the kind, or of all four kinds with a chart.
    void ResetDependenceCharts(AnalysisKind kind);
    void ResetAllDependenceCharts();
    // What a Sliding generation does to its kind's chart: undo the zoom and
    // empty every series with the curves' container lists.
    void ClearDependenceChart(AnalysisKind kind);
    // After an analysis of the kind: its chart, when it has points, is
    // scrolled into view on its page. On a low screen the page cannot show
    // both charts of the fluorescence-and-correlation page at their
    // readable heights and scrolls; the correlation chart, the lower one,
    // would stay scrolled away under the empty fluorescence chart. The
    // charts keep their sizes.
    void BringChartIntoView(AnalysisKind kind);
    // Marks the points of the selected unit of the kind's list.
    void MarkSelectedUnit(AnalysisKind kind);
    // The same for the fluorescence, autocorrelation and crosscorrelation
    // charts, after a unit of any kind changed.
    void MarkSelectedUnits();

    // The popup's handlers: the chart it was opened on.
    void Defaultview1Click();
    void FitParsHistogramClick();
    void ParametersDependenceChartDblClick(gui::TChart* chart);

    // The experiment reset every unit of a kind: its chart is emptied.
    void UnitsReset(AnalysisKind kind) override { ResetDependenceCharts(kind); }

private:
    // The zoom-group steps after the dependence curves changed.
    void RangeDependenceCharts();
    void CreatePopup();

    TExperiment* Experiment = nullptr;
    TOptionsInfo* Options = nullptr;
    const TUnitLists* Lists = nullptr;
    gui::TChartZooming* Zooming = nullptr;

    QWidget* FluorAndcorrDependenciesTabSheet = nullptr;
    QWidget* IATDParameterDependenceTabSheet = nullptr;
    QWidget* CrosscorrDependenciesTabSheet = nullptr;
    QGroupBox* FluorDependenceGroupBox = nullptr;
    QGroupBox* CorrDependenceGroupBox = nullptr;
    gui::TChart* FluorLifeTimeDependenceChart = nullptr;
    gui::TChart* TripletLifeTimeDependenceChart = nullptr;
    gui::TChart* IATDChart = nullptr;
    gui::TChart* CrossCorrChart = nullptr;
    PerKind<std::unique_ptr<TChartCurveChart>> CurveCharts;
    // The popup of the four charts and the chart it was opened on.
    QMenu* DependChartsPopupMenu = nullptr;
    QAction* Defaultview1 = nullptr;
    QAction* FitParsHistogram = nullptr;
    views::TChartPopupItems DependChartsPopupItems;
    gui::TChart* PopupChart = nullptr;
};
