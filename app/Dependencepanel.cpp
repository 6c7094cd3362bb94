/*
 * Builds the stacked pages of dependence charts and connects them to the experiment, the options'
 * curves and the unit lists. The constructor makes the three pages and four charts, then wraps
 * each chart of DependenceRebuildOrder in a TChartCurveChart and hooks the shared popup to it.
 * Bind must come before the build, rebuild, reset, clear and mark routines, since they dereference
 * the experiment, options and lists. JoinZooming supplies the zoom group that
 * RangeDependenceCharts needs; without it, ranging is skipped. Most curve-changing routines run
 * through DrawingStep, that is, through the command runner's window step with kNoMemoryForCharts
 * as their message.
 */
#include "app/Dependencepanel.h"

#include <QAction>
#include <QGroupBox>
#include <QMenu>
#include <QScrollArea>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>

#include "app/Curvechart.h"
#include "app/rules/Dependencecharts.h"
#include "app/Commandrunner.h"
#include "app/Sessiondialogs.h"
#include "app/Unitlists.h"
#include "session/Optionsinfo.h"
#include "experiment/Experiment.h"
#include "framework/Analysiskinds.h"
#include "gui/Chart.h"
#include "gui/Chartexport.h"
#include "gui/Chartzooming.h"
#include "gui/Dialogs.h"
#include "views/Chartconfig.h"
#include "views/Histogrampreview.h"

namespace {
// What the charts say when memory ran out while they were drawn, in place
// of the standard library's words.
const char* const kNoMemoryForCharts = "Not enough memory to draw the parameter-dependence charts.";

// A step that draws the charts ends as the window's steps do: the charts
// keep what they show, and inside a command the failure is one of its.
template <typename TStep>
void DrawingStep(TStep&& step) noexcept
{
    TCommandRunner::Current().RunWindowStep(kNoMemoryForCharts, step);
}

// A chart in its group box: fixed left axis; the curves' view (TChartCurveChart)
// titles its axes and names the curves in a legend.
gui::TChart* ChartIn(QGroupBox* group, const QString& name)
{
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* chart = new gui::TChart(group);
    chart->SetName(name);
    chart->SetLegendVisible(false);
    chart->LeftAxis()->SetLabelFormat(QStringLiteral("#0.###"));
    chart->LeftAxis()->SetMinMax(0, 0);
    // Never so low that the values lose their scale or their title.
    chart->SetKeepReadable(true);
    layout->addWidget(chart);
    return chart;
}

// The content of a page in a box that scrolls when the page is lower than
// its charts can be read at.
QScrollArea* Scrolling(QWidget* page, QWidget* content)
{
    auto* scroll = new QScrollArea(page);
    scroll->setFrameShape(QFrame::NoFrame);
    // The area is resizable and has no horizontal bar, so the content follows the viewport's width
    // and scrolls only vertically.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    return scroll;
}

// A page holding one group box.
QGroupBox* SinglePage(QWidget* page, const QString& pageName, const QString& caption, const QString& groupName)
{
    page->setObjectName(pageName);
    auto* group = new QGroupBox(caption);
    group->setObjectName(groupName);
    (new QVBoxLayout(page))->addWidget(Scrolling(page, group));
    page->layout()->setContentsMargins(0, 0, 0, 0);
    return group;
}

}  // namespace

TDependencePanel::TDependencePanel(QWidget* parent) : QStackedWidget(parent)
{
    setObjectName(QStringLiteral("ParametersDependencePageControl"));

    FluorAndcorrDependenciesTabSheet = new QWidget;
    FluorAndcorrDependenciesTabSheet->setObjectName(QStringLiteral("FluorAndcorrDependenciesTabSheet"));
    auto* fluorAndCorrLayout = new QVBoxLayout(FluorAndcorrDependenciesTabSheet);
    fluorAndCorrLayout->setContentsMargins(0, 0, 0, 0);
    auto* fluorAndCorrSplitter = new QSplitter(Qt::Vertical);
    fluorAndCorrSplitter->setObjectName(QStringLiteral("FluorAndCorrSplitter"));
    // Neither chart box can be dragged shut. SetFluorHeight finds this splitter as the
    // fluorescence box's parent.
    fluorAndCorrSplitter->setChildrenCollapsible(false);
    FluorDependenceGroupBox =
        new QGroupBox(QStringLiteral(" Fluorescence Parameters Dependencies Chart: "), fluorAndCorrSplitter);
    FluorDependenceGroupBox->setObjectName(QStringLiteral("FluorDependenceGroupBox"));
    CorrDependenceGroupBox =
        new QGroupBox(QStringLiteral(" Correlation Parameters Dependencies Chart: "), fluorAndCorrSplitter);
    CorrDependenceGroupBox->setObjectName(QStringLiteral("CorrDependenceGroupBox"));
    // The splitter itself scrolls, so both charts keep their readable heights on a low page.
    fluorAndCorrLayout->addWidget(Scrolling(FluorAndcorrDependenciesTabSheet, fluorAndCorrSplitter));

    IATDParameterDependenceTabSheet = new QWidget;
    QGroupBox* iatdGroup =
        SinglePage(IATDParameterDependenceTabSheet, QStringLiteral("IATDParameterDependenceTabSheet"),
                   QStringLiteral(" IATD Coincidence Chart: "), QStringLiteral("IATDDependenceGroupBox"));
    CrosscorrDependenciesTabSheet = new QWidget;
    QGroupBox* crossGroup = SinglePage(CrosscorrDependenciesTabSheet, QStringLiteral("CrosscorrDependenciesTabSheet"),
                                       QStringLiteral(" Crosscorrelation Parameters Dependencies Chart: "),
                                       QStringLiteral("CrosscorrDependenceGroupBox"));

    FluorLifeTimeDependenceChart = ChartIn(FluorDependenceGroupBox, QStringLiteral("FluorLifeTimeDependenceChart"));
    TripletLifeTimeDependenceChart = ChartIn(CorrDependenceGroupBox, QStringLiteral("TripletLifeTimeDependenceChart"));
    IATDChart = ChartIn(iatdGroup, QStringLiteral("IATDChart"));
    CrossCorrChart = ChartIn(crossGroup, QStringLiteral("CrossCorrChart"));

    // The pages are stacked as fluorescence-and-correlation, IATD, crosscorrelation. ShowPage
    // picks pages by widget, not by index.
    addWidget(FluorAndcorrDependenciesTabSheet);
    addWidget(IATDParameterDependenceTabSheet);
    addWidget(CrosscorrDependenciesTabSheet);

    // These are made after the charts exist. Each TChartCurveChart turns on the legend that
    // ChartIn turned off and titles the axes, so this order decides the charts' final settings.
    for (AnalysisKind kind : DependenceRebuildOrder)
        CurveCharts[kind] = std::make_unique<TChartCurveChart>(DependenceChartOfKind(kind));
    CreatePopup();
}

TDependencePanel::~TDependencePanel()
{
    // Keeps the experiment from calling back into a destroyed panel.
    if (Experiment != nullptr) Experiment->RemoveObserver(this);
}

void TDependencePanel::Bind(TExperiment* experiment, TOptionsInfo* options, const TUnitLists* lists)
{
    // The old experiment is left before the new one is joined, so only the bound experiment
    // notifies the panel; binding null simply detaches it.
    if (Experiment != nullptr) Experiment->RemoveObserver(this);
    Experiment = experiment;
    if (Experiment != nullptr) Experiment->AddObserver(this);
    Options = options;
    Lists = lists;
}

void TDependencePanel::JoinZooming(gui::TChartZooming* zooming)
{
    Zooming = zooming;
    // The order of the zoom group is the order of the kinds' charts.
    for (gui::TChart* chart : {FluorLifeTimeDependenceChart, TripletLifeTimeDependenceChart, IATDChart, CrossCorrChart})
        Zooming->AddChart(chart, false);
}

gui::TChart* TDependencePanel::DependenceChartOfKind(AnalysisKind kind) const
{
    switch (kind) {
    case AnalysisKind::Fluorescence: return FluorLifeTimeDependenceChart;
    case AnalysisKind::Autocorrelation: return TripletLifeTimeDependenceChart;
    case AnalysisKind::IATD: return IATDChart;
    case AnalysisKind::Crosscorrelation: return CrossCorrChart;
    case AnalysisKind::Anisotropy:
    case AnalysisKind::FCS:
    case AnalysisKind::FCCS: break;
    }
    // Anisotropy, FCS and FCCS have no dependence chart.
    return nullptr;
}

void TDependencePanel::ShowPage(TDependencePage page)
{
    switch (page) {
    case TDependencePage::IATD: setCurrentWidget(IATDParameterDependenceTabSheet); break;
    case TDependencePage::Crosscorr: setCurrentWidget(CrosscorrDependenciesTabSheet); break;
    case TDependencePage::FluorAndCorr: setCurrentWidget(FluorAndcorrDependenciesTabSheet); break;
    }
}

void TDependencePanel::SetFluorHeight(int fluorHeight, int pageHeight)
{
    // Each size is at least 1: a fluorHeight of 300 on a page 200 high gives 300 and 1. If the box
    // is not in a splitter, nothing changes.
    if (auto* splitter = qobject_cast<QSplitter*>(FluorDependenceGroupBox->parentWidget()))
        splitter->setSizes({std::max(fluorHeight, 1), std::max(pageHeight - fluorHeight, 1)});
}

void TDependencePanel::CreatePopup()
{
    DependChartsPopupMenu = new QMenu(this);
    DependChartsPopupMenu->setObjectName(QStringLiteral("DependChartsPopupMenu"));
    Defaultview1 = DependChartsPopupMenu->addAction(QStringLiteral("Default view"));
    Defaultview1->setObjectName(QStringLiteral("Defaultview1"));
    connect(Defaultview1, &QAction::triggered, this, &TDependencePanel::Defaultview1Click);
    DependChartsPopupMenu->addSeparator();
    // The items receive a getter rather than a chart, so they act on whichever chart the menu was
    // last opened on.
    DependChartsPopupItems = views::AddChartPopupItems(DependChartsPopupMenu, [this] { return PopupChart; });
    DependChartsPopupMenu->addSeparator();
    gui::AddChartExportItems(DependChartsPopupMenu, [this] { return PopupChart; });
    DependChartsPopupMenu->addSeparator();
    FitParsHistogram = DependChartsPopupMenu->addAction(QStringLiteral("Histogram"));
    FitParsHistogram->setObjectName(QStringLiteral("FitParsHistogram"));
    FitParsHistogram->setStatusTip(QStringLiteral("Plot histogram of fit parameters"));
    connect(FitParsHistogram, &QAction::triggered, this, &TDependencePanel::FitParsHistogramClick);
    // Each kind here must have a chart, because the result is used without a null check.
    for (AnalysisKind kind : DependenceRebuildOrder) {
        gui::TChart* chart = DependenceChartOfKind(kind);
        chart->SetPopupMenu(DependChartsPopupMenu);
        // Records the chart the popup opened on; the menu's handlers read PopupChart.
        chart->OnPopup = [this](gui::TChart* sender, const QPoint&) { PopupChart = sender; };
        chart->OnDblClick = [this](gui::TChart* sender) { ParametersDependenceChartDblClick(sender); };
    }
}

void TDependencePanel::FitParsHistogramClick()
{
    TPreviewHistogramForm& form = SessionDialog<TPreviewHistogramForm>(window());
    gui::TChart* source = nullptr;
    for (AnalysisKind kind : DependenceRebuildOrder)
        if (PopupChart != nullptr && PopupChart == DependenceChartOfKind(kind)) source = PopupChart;
    form.Bind(source);
    gui::ExecDialog(form);
}

void TDependencePanel::Defaultview1Click()
{
    // Nothing happens until the popup has been opened on a chart.
    if (PopupChart != nullptr) PopupChart->UndoZoom();
}

void TDependencePanel::ParametersDependenceChartDblClick(gui::TChart* chart)
{
    if (chart != nullptr) views::ShowChartConfigDialog(chart, views::ccAllPages);
}

void TDependencePanel::RangeDependenceCharts()
{
    // Without a zoom group from JoinZooming, the charts keep their ranges.
    if (Zooming == nullptr) return;
    Zooming->AutoRangeLeftAxes();
    Zooming->ApplyBottomAxisRange();
    Zooming->AlignLeftAxisLabels();
}

void TDependencePanel::BuildDependenceSeries(AnalysisKind kind)
{
    if (!HasDependenceChart(kind)) return;
    // Passes the kind's curve chart, made in the constructor, to the global BuildDependenceSeries
    // together with the experiment and options.
    DrawingStep([&] { ::BuildDependenceSeries(*Experiment, *Options, kind, CurveCharts[kind].get()); });
}

void TDependencePanel::UpdateDependenceCharts(AnalysisKind kind, TDataUnit* unit)
{
    if (!HasDependenceChart(kind)) return;
    DrawingStep([&] {
        // A null unit only re-ranges the charts.
        if (unit != nullptr) AddUnitToDependenceChart(*Options, kind, *unit);
        // A new or moved point may lie outside the ranges drawn so far.
        RangeDependenceCharts();
    });
}

void TDependencePanel::RebuildDependenceChart(AnalysisKind kind)
{
    // Kinds without a list view, or without a chart, are left as they are; otherwise the curves
    // are rebuilt from the list's sliding units.
    if (Lists->ListViewOfAnalysisType(kind) == nullptr || !HasDependenceChart(kind)) return;
    DrawingStep([&] { RebuildDependenceCurves(*Options, kind, Lists->SlidingUnits(kind)); });
}

void TDependencePanel::RebuildAllDependenceCharts()
{
    bool rebuilt = false;
    for (AnalysisKind kind : DependenceRebuildOrder) {
        // Kinds with no units are skipped entirely, old curves included. The ranges are set once
        // at the end, and only if some kind was rebuilt.
        if (Experiment->GetDataUnitsCount(kind) == 0) continue;
        RebuildDependenceChart(kind);
        MarkSelectedUnit(kind);
        rebuilt = true;
    }
    if (rebuilt) RangeDependenceCharts();
}

void TDependencePanel::ResetDependenceCharts(AnalysisKind kind)
{
    DrawingStep([&] {
        // Only the options' curves are cleared here; the chart's zoom and label format stay,
        // unlike in ClearDependenceChart.
        Options->ClearDependenceCurves(kind);
        RangeDependenceCharts();
    });
}

void TDependencePanel::ResetAllDependenceCharts()
{
    DrawingStep([&] {
        for (AnalysisKind kind : DependenceRebuildOrder) Options->ClearDependenceCurves(kind);
        RangeDependenceCharts();
    });
}

void TDependencePanel::ClearDependenceChart(AnalysisKind kind)
{
    gui::TChart* chart = DependenceChartOfKind(kind);
    if (chart == nullptr) return;
    // The zoom is undone before the series go. The label format is then reset to the one ChartIn
    // gave.
    chart->UndoZoom();
    // The container lists go with the points: the units they named are
    // rebuilt by the generation.
    Options->ClearDependenceCurves(kind);
    chart->ClearSeries();
    chart->LeftAxis()->SetLabelFormat(QStringLiteral("#0.###"));
}

void TDependencePanel::BringChartIntoView(AnalysisKind kind)
{
    gui::TChart* chart = DependenceChartOfKind(kind);
    if (chart == nullptr || !chart->isVisibleTo(this)) return;
    bool filled = false;
    // An empty chart is not scrolled to; any series with a point counts as filled.
    for (int i = 0; i < chart->SeriesCount() && !filled; ++i) filled = chart->Series(i)->Count() > 0;
    if (!filled) return;
    QScrollArea* scroll = nullptr;
    // Finds the nearest scroll area between the chart and this panel. The IATD and
    // crosscorrelation pages hold their box in one, and the other page holds its splitter in one.
    for (QWidget* w = chart->parentWidget(); w != nullptr && w != this && scroll == nullptr; w = w->parentWidget())
        scroll = qobject_cast<QScrollArea*>(w);
    if (scroll == nullptr) return;
    // Its box with the caption where the page is high enough, else the
    // chart itself.
    scroll->ensureWidgetVisible(chart->parentWidget(), 0, 0);
    // The chart comes second so that, when the box is taller than the view, the chart itself is
    // what ends up shown.
    scroll->ensureWidgetVisible(chart, 0, 0);
}

void TDependencePanel::MarkSelectedUnit(AnalysisKind kind)
{
    // Nothing is marked when the kind's list has at most one unit or no selected unit.
    if (Lists->Count(kind) <= 1 || !Lists->HasSelection(kind)) return;
    // The unit is looked up in the experiment by the name selected in the list.
    DrawingStep([&] { MarkUnitPoints(*Options, kind, Experiment->FindDataUnit(kind, Lists->SelectedName(kind))); });
}

void TDependencePanel::MarkSelectedUnits()
{
    // IATD is not among the kinds marked here.
    for (AnalysisKind kind :
         {AnalysisKind::Fluorescence, AnalysisKind::Autocorrelation, AnalysisKind::Crosscorrelation})
        MarkSelectedUnit(kind);
}
