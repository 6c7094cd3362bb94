#pragma once
// The macro-time frame the main window embeds: photon counts per time bin
// of every detector channel, their total and two derived traces, on one tab
// per measurement (sample, scatter or reference, background), computed by
// one pass of the experiment's calculator of that measurement. Over the
// channel and total charts sit the intervals that select the ranges
// generation uses; the frame also keeps the list of selected bursts.
//
// Embedding: create it on the main window's place, bind the import
// configuration record (SetDataSetInfo), the three calculators and the
// progress writer (OnMessage), add the dependence charts to SampleZooming.
// After a measurement was loaded and scanned run the tab's Setup operation
// and SetIntervalLimits with the tab's duration; after loading, Update.

#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "views/rules/Frameselection.h"
#include "views/rules/Teskdatasetframetraces.h"
#include "rtl/Stringlist.h"

class QAction;
class QGroupBox;
class QLineEdit;
class QMenu;
class QRadioButton;
class QSplitter;
class QTabWidget;
class QToolButton;
class TFlowCalculator;
class TInterval;
class TIntervalManager;
class TTeskDataSetInfo;

namespace gui {
class TChart;
class TChartSeries;
class TChartZooming;
class TMDSpinEdit;
}  // namespace gui

class TTeskDataSetFrame : public QWidget {
    Q_OBJECT
public:
    explicit TTeskDataSetFrame(QWidget* parent = nullptr);
    ~TTeskDataSetFrame() override;

    // --- Collaborators, bound by the main window ---
    void SetDataSetInfo(TTeskDataSetInfo* info) { DataSetInfo = info; }
    TTeskDataSetInfo* DataSetInfo = nullptr;
    TFlowCalculator* SampleCalculator = nullptr;
    TFlowCalculator* ScatterCalculator = nullptr;
    TFlowCalculator* BackgroundCalculator = nullptr;
    // The progress list writer: (text, line) -> line; line -1 appends.
    std::function<int(const std::string& text, int line)> OnMessage;
    // "Apply stored Selection" reads the stored ranges through this (the
    // configuration file's reader); unset, the command does nothing.
    views::TStoredRangesReader OnReadStoredRanges;
    // The "Tesk" button and "Calculate Photons Count..." open forms that
    // live elsewhere; the frame hands them what they work on.
    std::function<void()> OnTeskSelection;
    // Update resets the burst selection form, once one exists, through this.
    std::function<void()> OnResetTeskSelection;
    std::function<void(TIntervalManager* manager, gui::TChart* chart, TFlowCalculator* calculator)>
        OnCalculatePhotonsCount;
    // A redraw pass of a tab starts or ends (IsPassRunning tells which):
    // the window keeps the commands that would change the readers under it
    // off meanwhile. Called also when the pass raises; it must not raise.
    std::function<void()> OnPassRunningChange;
    bool IsPassRunning() const { return Redrawing; }

    // --- Durations of the measurements, seconds (0 until drawn) ---
    double SampleDuration = 0;
    double ScatterDuration = 0;
    double BackgroundDuration = 0;

    // --- Operations of the main window ---
    // The commands that run a pass over a measurement (each tab's log-mode
    // and redraw buttons, the charts' "Calculate Photons Count...") are off
    // while the window runs a long command.
    void SetPassCommandsEnabled(bool enabled);
    void ApplyDataSetLayout();
    void SetupSampleTab();
    void SetupScatterTab();
    void SetupBackgroundTab();
    void SetIntervalLimits(TIntervalManager* channelsManager, TIntervalManager* totalManager, double duration);
    // Recomputes a tab's total (and on the sample tab its derived traces)
    // from the channel traces drawn, with new factors; only valid while the
    // tab's Log button is up (the drawn values are then counts).
    void RecalculateCombinedTraces(gui::TChart* channelChart, gui::TChart* totalChart, double g12, double g34, double d,
                                   gui::TChartZooming* zooming, const std::string& name);
    void ClearChart(gui::TChart* chart);
    // After loading: empties the bursts, restores the point colours, sets
    // the bin-count limits and refreshes the bin-time texts.
    void Update();

    // --- Ranges (seconds); 0 when the range's interval does not exist ---
    double GetSlidingRangeBegin() const;
    double GetSlidingRangeEnd() const;
    double GetInitialRangeBegin() const;
    double GetInitialRangeEnd() const;
    double GetCompoundRangeBegin() const;
    double GetCompoundRangeEnd() const;
    double GetBackgroundRangeBegin() const;
    double GetBackgroundRangeEnd() const;
    void SetSlidingRangeBegin(double value);
    void SetSlidingRangeEnd(double value);
    void SetInitialRangeBegin(double value);
    void SetInitialRangeEnd(double value);
    void SetCompoundRangeBegin(double value);
    void SetCompoundRangeEnd(double value);
    void SetBackgroundRangeBegin(double value);
    void SetBackgroundRangeEnd(double value);
    // The same by kind; HoldsRange tells whether the frame has that range
    // at all (a writer of the configuration keeps a stored value for a
    // range the frame does not hold instead of writing 0).
    double RangeBegin(views::TRangeKind kind) const;
    double RangeEnd(views::TRangeKind kind) const;
    void SetRangeBegin(views::TRangeKind kind, double value);
    void SetRangeEnd(views::TRangeKind kind, double value);
    bool HoldsRange(views::TRangeKind kind) const;

    // --- Bursts: lines "begin=end", seconds, ascending ---
    rtl::TStringList* SelectedBursts() const { return FSelectedBursts.get(); }
    void HighlightBursts();
    void ClearBurstHighlight();

    // --- Chart commands (the popup acts on PopupChart) ---
    gui::TChart* PopupChart() const { return FPopupChart; }
    void SetPopupChart(gui::TChart* chart) { FPopupChart = chart; }
    void ChartsPopupMenuPopup();
    void Defaultview1Click();
    void CustomizeChartClick();
    void CustomizeMarkers1Click();
    void ApplystoredSelection1Click();
    void ClearBurstsSelection2Click();
    void CalculatePhotonsCountClick();
    void TeskSelectionBtnClick();
    // The interval manager of a chart; null for the derived chart.
    TIntervalManager* ManagerOfChart(const gui::TChart* chart) const;
    TFlowCalculator* CalculatorOfChart(const gui::TChart* chart) const;

    // --- Tab handlers (tab 0 sample, 1 scatter, 2 background) ---
    // False when refused because a pass runs (the trace stays as drawn).
    bool RedrawTab(int tab);
    void ApplyBinTime(int tab);
    void BinsNumberEditChange(int tab);
    void AutoBtnClick(int tab);
    void ShowBtnClick(int tab);
    void ArrangeTab(int tab);
    void TeskDataTypesPageControlChange();

    // --- Components, named as the handlers know them ---
    QTabWidget* TeskDataTypesPageControl = nullptr;
    QWidget* SampleTabSheet = nullptr;
    QWidget* ConvTabSheet = nullptr;
    QWidget* BackgrTabSheet = nullptr;
    gui::TChart* ChannelsMTChart = nullptr;
    gui::TChart* TotalMTChart = nullptr;
    gui::TChart* CalculatedMTChart = nullptr;
    gui::TChart* ConvChannelsMTChart = nullptr;
    gui::TChart* ConvTotalMTChart = nullptr;
    gui::TChart* BackgrChannelsMTChart = nullptr;
    gui::TChart* BackgrTotalMTChart = nullptr;
    std::array<gui::TChartSeries*, 4> ChannelMTSeries{};
    gui::TChartSeries* TotalMTSeries = nullptr;
    gui::TChartSeries* Calc1MTSeries = nullptr;
    gui::TChartSeries* Calc2MTSeries = nullptr;
    std::array<gui::TChartSeries*, 4> ConvChannelMTSeries{};
    gui::TChartSeries* ConvTotalMTSeries = nullptr;
    std::array<gui::TChartSeries*, 4> BackgrChannelMTSeries{};
    gui::TChartSeries* BackgrTotalMTSeries = nullptr;
    QGroupBox* ChannelsMTGroupBox = nullptr;
    QGroupBox* TotalMTGroupBox = nullptr;
    QGroupBox* CalculatedMTGroupBox = nullptr;
    QToolButton* LogModeBtn = nullptr;
    QToolButton* RedrawBtn = nullptr;
    QToolButton* TeskSelectionBtn = nullptr;
    QRadioButton* ChannelsRadioButton = nullptr;
    QRadioButton* BinTimeRadioButton = nullptr;
    gui::TMDSpinEdit* BinsNumberEdit = nullptr;
    QLineEdit* BinTimeEdit = nullptr;
    QToolButton* AutoBtn = nullptr;
    QToolButton* ChannelsMTShowBtn = nullptr;
    QToolButton* TotalMTShowBtn = nullptr;
    QToolButton* CalculatedMTShowBtn = nullptr;
    QToolButton* ConvLogModeBtn = nullptr;
    QToolButton* ConvRedrawBtn = nullptr;
    gui::TMDSpinEdit* ConvBinsNumberEdit = nullptr;
    QLineEdit* ConvBinTimeEdit = nullptr;
    QToolButton* BackgrLogModeBtn = nullptr;
    QToolButton* BackgrRedrawBtn = nullptr;
    gui::TMDSpinEdit* BackgrBinsNumberEdit = nullptr;
    QLineEdit* BackgrBinTimeEdit = nullptr;
    TIntervalManager* ChannelsIntervalManager = nullptr;
    TIntervalManager* TotalIntervalManager = nullptr;
    TIntervalManager* ConvChannelsIntervalManager = nullptr;
    TIntervalManager* ConvTotalIntervalManager = nullptr;
    TIntervalManager* BackgrChannelsIntervalManager = nullptr;
    TIntervalManager* BackgrTotalIntervalManager = nullptr;
    gui::TChartZooming* SampleZooming = nullptr;
    gui::TChartZooming* ScatterZooming = nullptr;
    gui::TChartZooming* BackgroundZooming = nullptr;
    QMenu* ChartsPopupMenu = nullptr;
    QAction* CustomizeMarkers1 = nullptr;
    QAction* CalculatePhotonsCount = nullptr;
    QAction* ApplystoredSelection1 = nullptr;
    QAction* ClearBurstsSelection2 = nullptr;

    // The parts of one tab, for the handlers the three tabs share.
    struct TTabParts;
    TTabParts& Tab(int tab) const { return *Tabs[static_cast<std::size_t>(tab)]; }
    bool PassCommandsEnabled = true;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildTab(int tab);
    gui::TChart* NewChart(const QString& name, QWidget* parent);
    double* DurationOf(int tab);
    // One pass of the tab's calculator: the channel traces, then the total
    // and derived ones; false (the reader's message in the progress list)
    // when the pass failed.
    bool CalculateTraces(int tab, bool logarithmic);
    void CalculateCombinedTraces(int tab, const std::vector<double>& x,
                                 const std::vector<std::vector<double>>& channels, bool logarithmic,
                                 const views::TTraceFactors& factors, const std::string& name);
    void FillTraceSeries(gui::TChartSeries* series, const std::vector<double>& x, const std::vector<double>& y,
                         bool logarithmic);
    void RangeTab(int tab);
    // Value-axis titles of a tab's charts, in decades when logarithmic.
    void TitleTraceAxes(TTabParts& t, bool logarithmic);
    void RefreshBinTimeText(int tab);
    void SetupTab(int tab);
    void AddTabIntervals(int tab);
    void CoupleIntervals(int tab);
    void IntervalChanged(QObject* sender, bool isMin);
    TIntervalManager* ManagerAt(const views::TIntervalPlace& place) const;
    TInterval* IntervalAt(const views::TIntervalPlace& place) const;
    void SetRangeSide(views::TRangeKind kind, double value, bool begin);
    void CopySeries(gui::TChartSeries* source, gui::TChartSeries* destination);
    int WriteMessage(const std::string& text, int line);
    void ReportProgress(int percent);
    int TabOfChart(const gui::TChart* chart) const;

    std::vector<std::unique_ptr<TTabParts>> Tabs;
    std::string DerivedAxisTitle = views::DerivedCaptions(true).AxisTitle;
    std::unique_ptr<rtl::TStringList> FSelectedBursts;
    gui::TChart* FPopupChart = nullptr;
    int ProgressLine = 0;
    int LastPercent = 0;
    // A pass is running (it pumps the event queue).
    bool Redrawing = false;
};
