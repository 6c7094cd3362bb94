#pragma once
// The macro-time frame the main window embeds: photon counts per time bin
// of every detector channel, their total and two derived traces, on one tab
// per measurement (sample, scatter or reference, background), computed by
// one pass of the experiment's calculator of that measurement. Over the
// channel and total charts sit the intervals that select the ranges
// generation uses; the frame also keeps the list of selected bursts.
//
// Embedding: create it on the main window's place, Bind its collaborators
// (the import configuration record, the three calculators, the progress
// writer, ...), add the dependence charts to SampleZooming. After a
// measurement was loaded and scanned run the tab's Setup operation and
// SetIntervalLimits with the tab's duration; after loading, Update.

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
class QFocusEvent;
class QLineEdit;

// Whether losing the focus leaves an edit: another window or a popup (the
// edit's own menu) taking it leaves the edit where it is.
bool LeftWithinWindow(const QFocusEvent& event);
// Shows a box about a bin time edit; a refused text gets the focus back, to
// be mended. When the edit has just been left (`afterEdit`: Return, the
// focus moved on) the box waits until that event is over (gui::TPostedBoxes):
// a modal box run from inside it takes the focus in the middle of it, and
// the edit, left once more by the box, would ask again. Nothing is shown
// then when the edit's window has closed meanwhile.
void SayAboutBinTime(QLineEdit* edit, const std::string& text, const std::string& caption, bool refused,
                     bool afterEdit);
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

// What the frame works with, bound once (TTeskDataSetFrame::Bind).
struct TFrameBinding {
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
    // live elsewhere (InstallTeskSelection); the frame hands them what they
    // work on.
    std::function<void()> OnTeskSelection;
    // Update resets the burst selection form, once one exists, through this.
    std::function<void()> OnResetTeskSelection;
    std::function<void(TIntervalManager* manager, gui::TChart* chart, TFlowCalculator* calculator)>
        OnCalculatePhotonsCount;
    // A redraw pass of a tab starts or ends (IsPassRunning tells which):
    // the window keeps the commands that would change the readers under it
    // off meanwhile. Called also when the pass raises; it must not raise.
    std::function<void()> OnPassRunningChange;
};

class TTeskDataSetFrame : public QWidget {
    Q_OBJECT
public:
    explicit TTeskDataSetFrame(QWidget* parent = nullptr);
    ~TTeskDataSetFrame() override;

    // --- Collaborators ---
    void Bind(const TFrameBinding& binding) { FBinding = binding; }
    const TFrameBinding& Binding() const { return FBinding; }
    bool IsPassRunning() const { return Redrawing; }

    // --- Durations of the measurements, seconds (0 until drawn); tab 0
    // sample, 1 scatter, 2 background ---
    double Duration(int tab) const { return Durations[static_cast<std::size_t>(tab)]; }
    double SampleDuration() const { return Duration(0); }
    double ScatterDuration() const { return Duration(1); }
    double BackgroundDuration() const { return Duration(2); }
    // A measurement that failed to load has none; the burst form measures
    // the sample again on its own passes.
    void SetDuration(int tab, double seconds) { Durations[static_cast<std::size_t>(tab)] = seconds; }

    // --- Operations of the main window ---
    // The commands that run a pass over a measurement (each tab's log-mode
    // and redraw buttons, the charts' "Calculate Photons Count...") are off
    // while the window runs a long command.
    void SetPassCommandsEnabled(bool enabled);
    // The "Tesk" button (the burst selection form).
    void SetTeskSelectionEnabled(bool enabled);
    void ApplyDataSetLayout();
    void SetupSampleTab();
    void SetupScatterTab();
    void SetupBackgroundTab();
    void SetIntervalLimits(TIntervalManager* channelsManager, TIntervalManager* totalManager, double duration);
    // The tab's traces are drawn in decades (its Log button is down).
    bool IsLogarithmic(int tab) const;
    // Recomputes a tab's total (and on the sample tab its derived traces)
    // from the channel traces drawn, with new factors; only valid while the
    // tab's Log button is up (the drawn values are then counts).
    void RecalculateCombinedTraces(gui::TChart* channelChart, gui::TChart* totalChart, double g12, double g34, double d,
                                   gui::TChartZooming* zooming, const std::string& name);
    void ClearChart(gui::TChart* chart);
    // After loading: empties the bursts, restores the point colours, sets
    // the bin-count limits and refreshes the bin-time texts.
    void Update();

    // --- The charts of a tab and their zoom group (tab as above); the
    // derived chart is the sample tab's only ---
    gui::TChart* ChannelsChart(int tab) const;
    gui::TChart* TotalChart(int tab) const;
    gui::TChart* CalculatedChart() const;
    gui::TChartZooming* Zooming(int tab) const;
    gui::TChartZooming* SampleZooming() const { return Zooming(0); }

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
    // Both ends at once, on both charts that show the range.
    void SetRange(views::TRangeKind kind, double begin, double end);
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
    // Takes the typed bin time. When the edit has just been left (Return,
    // the focus moved on) its boxes wait until that event is over.
    void ApplyBinTime(int tab, bool afterEdit = false);
    void BinsNumberEditChange(int tab);
    void AutoBtnClick(int tab);
    void ShowBtnClick(int tab);
    void ArrangeTab(int tab);
    void TeskDataTypesPageControlChange();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The parts of one tab. The three tabs are built alike (BuildTab), their
    // widgets named with the tab's prefix ("", "Conv", "Backgr"); the
    // derived chart and the "Tesk" button exist on the sample tab only.
    struct TTabParts {
        int Index = 0;
        views::TTraceStream Stream = views::TTraceStream::Sample;
        QWidget* Sheet = nullptr;
        QWidget* ButtonPanel = nullptr;
        QSplitter* Splitter = nullptr;
        QGroupBox* ChannelsBox = nullptr;
        QGroupBox* TotalBox = nullptr;
        QGroupBox* CalculatedBox = nullptr;
        gui::TChart* ChannelsChart = nullptr;
        gui::TChart* TotalChart = nullptr;
        gui::TChart* CalculatedChart = nullptr;
        std::array<gui::TChartSeries*, 4> ChannelSeries{};
        gui::TChartSeries* TotalSeries = nullptr;
        gui::TChartSeries* Calc1Series = nullptr;
        gui::TChartSeries* Calc2Series = nullptr;
        QToolButton* LogBtn = nullptr;
        QToolButton* RedrawBtn = nullptr;
        QToolButton* TeskSelectionBtn = nullptr;
        QToolButton* AutoBtn = nullptr;
        QToolButton* ChannelsShowBtn = nullptr;
        QToolButton* TotalShowBtn = nullptr;
        QToolButton* CalculatedShowBtn = nullptr;
        QRadioButton* BinsRadio = nullptr;
        QRadioButton* BinTimeRadio = nullptr;
        gui::TMDSpinEdit* BinsEdit = nullptr;
        QLineEdit* BinTimeEdit = nullptr;
        TIntervalManager* ChannelsManager = nullptr;
        TIntervalManager* TotalManager = nullptr;
        std::unique_ptr<gui::TChartZooming> Zooming;
        bool ApplyingBinTime = false;
    };
    TTabParts& Tab(int tab) const { return *Tabs[static_cast<std::size_t>(tab)]; }

    void BuildTab(int tab);
    gui::TChart* NewChart(const QString& name, QWidget* parent);
    TFlowCalculator* CalculatorOf(int tab) const;
    // One pass of the tab's calculator: the channel traces, then the total
    // and derived ones; false (the reader's message in the progress list)
    // when the pass failed.
    bool CalculateTraces(int tab, bool logarithmic);
    // The total and derived traces of the channel counts, with their
    // progress lines; FillCombinedTraces draws them.
    views::TCombinedTraces CalculateCombinedTraces(int tab, const std::vector<std::vector<double>>& channels,
                                                   const views::TTraceFactors& factors, const std::string& name);
    void FillCombinedTraces(int tab, const std::vector<double>& x, const views::TCombinedTraces& traces,
                            bool logarithmic);
    void FillTraceSeries(gui::TChartSeries* series, const std::vector<double>& x, const std::vector<double>& y,
                         bool logarithmic);
    void RangeTab(int tab);
    // Value-axis titles of a tab's charts, in decades when logarithmic.
    void TitleTraceAxes(TTabParts& t, bool logarithmic);
    // Which of a tab's chart boxes show, by the layout and the show buttons.
    void ShowTabBoxes(TTabParts& t, const views::TFrameLayout& layout);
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

    TFrameBinding FBinding;
    QTabWidget* TeskDataTypesPageControl = nullptr;
    std::vector<std::unique_ptr<TTabParts>> Tabs;
    QMenu* ChartsPopupMenu = nullptr;
    QAction* CustomizeMarkers1 = nullptr;
    QAction* CalculatePhotonsCount = nullptr;
    QAction* ApplystoredSelection1 = nullptr;
    QAction* ClearBurstsSelection2 = nullptr;
    std::array<double, 3> Durations{};
    std::string DerivedAxisTitle = views::DerivedCaptions(true).AxisTitle;
    std::unique_ptr<rtl::TStringList> FSelectedBursts;
    gui::TChart* FPopupChart = nullptr;
    bool PassCommandsEnabled = true;
    int ProgressLine = 0;
    int LastPercent = 0;
    // A pass is running (it pumps the event queue).
    bool Redrawing = false;
};
