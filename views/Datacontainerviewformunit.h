#pragma once
// The analysis-info window: one data container of the data unit selected in
// the main window, with its measured, scatter, background and model curves,
// the residuals and their autocorrelation, the criterion value, the model's
// properties and the fit parameters. It keeps the analysis window (first
// and last fitted channel) of every pair of analysis kind and container
// name, shows the shown container's window as an interval under the curve
// chart and lets the user drag it. Editing a parameter, a property or the
// window drops the container's result.
//
// The rules (tables, channel <-> point, curve placement, row texts, edit
// checks, pane sizes) live in Analysiswindow.h; this form wires widgets to
// them. What it needs of the main window comes through
// TDataContainerViewHost, so that a test can stand in for the window.

#include <QWidget>

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "views/rules/Analysiswindow.h"
#include "views/Chartsettings.h"

class QAction;
class QButtonGroup;
class QGroupBox;
class QLineEdit;
class QMenu;
class QObject;
class QSplitter;
class QStackedWidget;
class QToolButton;
class TDataContainer;
class TDataUnit;
class TExperiment;
class TFluorDataSet;
class TInterval;
class TIntervalManager;
class TParameterBase;
class TTheoreticalModel;

namespace gui {
class TChart;
class TChartSeries;
class TChartZooming;
class TMoxStringGrid;
class TAdvStringGrid;
}  // namespace gui

// What the view asks of the main window. The "list" of a kind is the main
// window's data-unit list of that kind: item i holds a unit (item 0 the
// initial unit) and one item may be selected. The units' state (analysed
// flags, parameters, the confidence-interval switch) is the experiment's:
// the view changes it through the experiment, which tells the lists and the
// dependence charts.
class TDataContainerViewHost {
public:
    virtual ~TDataContainerViewHost() = default;
    virtual TExperiment* ViewExperiment() = 0;
    // The kind of the active data-units page; none when no page is active.
    virtual std::optional<AnalysisKind> ActiveAnalysisType() const = 0;
    // -1 when no item is selected.
    virtual int SelectedUnitItem(AnalysisKind kind) const = 0;
    // Null when the item holds no unit.
    virtual TDataUnit* UnitOfItem(AnalysisKind kind, int item) const = 0;
    virtual void UpdateCommandStates(bool busy) = 0;
    virtual void UpdateDependenceCharts(AnalysisKind kind, TDataUnit* unit) = 0;
    // Marks the points of the selected unit of the kind's list.
    virtual void MarkSelectedUnit(AnalysisKind kind) = 0;
    virtual void BuildDependenceSeries(AnalysisKind kind) = 0;
    virtual void ClearProgressList() = 0;
    virtual int AddProgressMessage(const std::string& text, int line) = 0;
};

class TDataContainerViewForm : public QWidget {
    Q_OBJECT
public:
    explicit TDataContainerViewForm(TDataContainerViewHost* host, QWidget* owner = nullptr);
    ~TDataContainerViewForm() override;

    // --- What the main window calls ---
    void ShowSelectedUnit();
    void ClearView();
    // The analysis window of a pair; other container names raise (see
    // Analysiswindow.h).
    int GetStartChannel(AnalysisKind kind, const std::string& containerName) const;
    int GetEndChannel(AnalysisKind kind, const std::string& containerName) const;
    void SetStartChannel(AnalysisKind kind, const std::string& containerName, int channel);
    void SetEndChannel(AnalysisKind kind, const std::string& containerName, int channel);

    // --- What the view shows (see the class comment) ---
    // The shown unit and container; null (and an empty name) while nothing
    // is shown.
    const TDataUnit* CurrentUnit() const { return FCurrentUnit; }
    const std::string& ContainerName() const { return FContainerName; }
    const TDataContainer* CurrentContainer() const { return FCurrentContainer; }
    // The model holds the shown container of the initial unit.
    bool Attached() const { return FAttached; }
    // A property edit changed the model's parameters: the sliding units
    // take the initial unit's again when the container is left.
    bool SlidingParametersStale() const { return FSlidingParametersStale; }
    // What "Norm" scales the scatter curve by (1 without a scatter curve).
    double ScatterFactor() const { return FScatterFactor; }
    // The series of the measured curve the analysis window is placed on.
    const gui::TChartSeries* MainSeries() const { return FMainSeries; }

    // --- Drawing ---
    // The shown container's data set when its unit has curves; null for a
    // unit marked as having none (TDataUnit::CurvesMissing).
    const TFluorDataSet* ShownCurves() const;
    void ShowCurves();
    void DrawCurves();

    // --- Analysis window and results ---
    double PointX(int point) const;
    int PointOfX(double x, bool upper) const;
    void ShowAnalysisWindow(int start, int end);
    void AnalysisWindowChange(QObject* sender, bool isMin);
    void AnalysisWindowAfterChange(QObject* sender, bool isMin);
    // The shown container's result is dropped (ShowResultDropped with it).
    void InvalidateResults();
    // Every container of the shown kind is marked not analysed.
    void ClearAnalyzedFlags();
    void LeaveContainer();
    void RegenerateSlidingParameters();
    void FillParametersGrid();
    void FillPropertiesGrid();

    // The parameters shown: the model's own for the initial unit (attached
    // while shown), the container's stored results for any other unit.
    int ShownParameterCount() const;
    TParameterBase* ShownParameter(int i) const;
    TParameterBase* ShownParameterWithName(const std::string& name) const;

    // --- Handlers ---
    void TotalBtnClick();
    void ParallelBtnClick();
    void PerpendicularBtnClick();
    void LogModeBtnClick();
    void LogXModeBtnClick();
    void CompoundViewBtnClick();
    void PlaneShowBtnClick();
    void PlaneAutoBtnClick();
    void MainPanelResize();
    void ParametersGridCellValidate(gui::TAdvStringGrid* sender, int col, int row, QString& value, bool& valid);
    void PropertiesGridCellValidate(gui::TAdvStringGrid* sender, int col, int row, QString& value, bool& valid);
    void PropertiesGridEllipsClick(gui::TAdvStringGrid* sender, int col, int row);

    // The pane sizes for the main panel's height (all shown boxes).
    void ArrangePanes();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    void CreateCharts(QWidget* parent);
    // Axis titles of the three charts for the kind shown.
    void TitleAxes(AnalysisKind kind, bool logX, bool logY);
    // The kind of the shown unit: only called while a unit is shown, when
    // the kind is known (a missing kind fails loudly).
    AnalysisKind ShownKind() const { return AnalysisType.value(); }
    // The kind the curves, titles and markers are laid out for; a view that
    // never showed a unit is laid out as a decay view.
    AnalysisKind CurveKind() const { return AnalysisType.value_or(AnalysisKind::Fluorescence); }
    void CreatePopup();
    void ContainerButtonClick(int index);
    void DrawScatter(const double* xs, const views::TCurveLayout& layout, bool logX, bool logY);
    void RangeCharts();
    // The residual autocorrelation's scale from its lowest point to 1.
    void KeepCorrelationScale();
    void FinishGridEdits();
    // What the view shows of a container whose result was dropped: no
    // deviations, no model curves, no criterion value, and the main window
    // told.
    void ShowResultDropped();
    void WidenLeftPanelForParameters();
    // Tints and explains the value and margin cells of a parameter that an
    // analysed fit left on one of its margins; clears them otherwise.
    void MarkMargin(const TParameterBase& parameter, int row, bool analysed);

    TDataContainerViewHost* Host;
    views::TAnalysisWindowTable Windows;

    // --- State (see the class comment) ---
    // The host's experiment, taken when a unit is shown.
    TExperiment* CurrentExperiment = nullptr;
    // The kind of the page the shown unit came from; none before the first
    // unit is shown or when no page is active.
    std::optional<AnalysisKind> AnalysisType;
    int UnitItem = -1;
    TDataUnit* FCurrentUnit = nullptr;
    std::string FContainerName;
    TDataContainer* FCurrentContainer = nullptr;
    TFluorDataSet* CurrentDataSet = nullptr;
    TTheoreticalModel* CurrentModel = nullptr;
    bool IsInitialUnit = false;
    bool FAttached = false;
    bool FSlidingParametersStale = false;
    int DeltaRow = -1;
    double FScatterFactor = 1.0;
    TInterval* AnalysisWindow = nullptr;
    std::unique_ptr<gui::TChartZooming> Zooming;
    gui::TChartSeries* FMainSeries = nullptr;

    // --- Controls, named as the handlers know them ---
    std::array<QToolButton*, 3> ContainerButtons{};
    QToolButton* TotalBtn = nullptr;
    QToolButton* ParallelBtn = nullptr;
    QToolButton* PerpendicularBtn = nullptr;
    QWidget* LeftPanel = nullptr;
    QWidget* RightPanel = nullptr;
    QWidget* MainPanel = nullptr;
    gui::TMoxStringGrid* PropertiesGrid = nullptr;
    gui::TMoxStringGrid* ParametersGrid = nullptr;
    QStackedWidget* PropertiesStack = nullptr;
    QStackedWidget* ParametersStack = nullptr;
    QLineEdit* FitCriterionMemo = nullptr;
    QGroupBox* DecaysBox = nullptr;
    QGroupBox* ResidualsBox = nullptr;
    QGroupBox* CorrelationBox = nullptr;
    QSplitter* PanesSplitter = nullptr;
    // Between the left panel and the charts.
    QSplitter* PanelsSplitter = nullptr;
    gui::TChart* IntensityPlaneWindow = nullptr;
    gui::TChart* ResidualsPlaneWindow = nullptr;
    gui::TChart* CorrelationPlaneWindow = nullptr;
    gui::TChartSeries* MeasuredSeries = nullptr;
    gui::TChartSeries* ThSeries = nullptr;
    gui::TChartSeries* ConvSeries = nullptr;
    gui::TChartSeries* BgSeries = nullptr;
    gui::TChartSeries* SeriesIATD = nullptr;
    gui::TChartSeries* RSeries = nullptr;
    gui::TChartSeries* ACSeries = nullptr;
    QToolButton* PlaneAutoBtn = nullptr;
    QToolButton* PlaneDShowBtn = nullptr;
    QToolButton* PlaneRShowBtn = nullptr;
    QToolButton* PlaneCShowBtn = nullptr;
    QToolButton* CompoundViewBtn = nullptr;
    QToolButton* LogXModeBtn = nullptr;
    QToolButton* LogModeBtn = nullptr;
    TIntervalManager* IntervalManager = nullptr;
    QMenu* ChartsPopupMenu = nullptr;
    QAction* CustomizeMarkersItem = nullptr;
    QAction* DefaultViewItem = nullptr;
    QAction* ExportItem = nullptr;
    QAction* CopyItem = nullptr;
    QAction* SaveBitmapItem = nullptr;
    views::TChartPopupItems ChartPopupItems;
    // The chart the popup was opened on.
    gui::TChart* PopupChart = nullptr;
};
