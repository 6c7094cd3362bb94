/*
 * Builds the frame's three tabs (sample, scatter and background). Each tab has a tool row above a
 * splitter of chart boxes: the channels' macro-time traces, their total and, on the sample tab
 * only, the two derived traces. A redraw runs the tab's bound flow calculator once, with one
 * Intensity characteristic per trace router, then fills the channel series and, for two or four
 * detectors, the combined traces; progress goes to the binding's message callback while the event
 * queue is pumped, so the Redrawing flag keeps a second pass out. The bins-number and bin-time
 * edits describe one binning through the tab's duration, which each pass stores. Interval managers
 * on the channels and total charts hold the ranges: a dragged interval is copied to its coupled
 * partner, and the range accessors go through the master place of each range kind. Chart popup
 * commands act on FPopupChart, which a chart's popup sets before the menu opens.
 */
#include "views/Teskdatasetframe.h"

#include <QAction>
#include <QEvent>
#include <QFocusEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QScrollArea>
#include <QSplitter>
#include <QSplitterHandle>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <utility>
#include <vector>

#include "views/Chartconfig.h"
#include "views/Chartsettings.h"
#include "views/Passcharacteristics.h"
#include "views/Progresshook.h"
#include "SysLib/Conversions.h"
#include "flow/Flowcalculator.h"
#include "flow/Flowintensity.h"
#include "components/Intervalmanager.h"
#include "session/Tdsinfo.h"
#include "gui/Chart.h"
#include "gui/Chartexport.h"
#include "gui/Chartzooming.h"
#include "gui/Hourglass.h"
#include "gui/Mdspinedit.h"
#include "gui/Qtmessagebox.h"
#include "rtl/Hooks.h"
#include "rtl/Messagebox.h"
#include "rtl/Passguard.h"

using views::TFrameChart;
using views::TFrameTab;
using views::TIntervalPlace;
using views::TRangeKind;

namespace {

// The colours the traces have always had.
const QColor clLime(0x00, 0xFF, 0x00);
const QColor clBlue(0x00, 0x00, 0xFF);
const QColor clRed(0xFF, 0x00, 0x00);
const QColor clNavy(0x00, 0x00, 0x80);
const QColor clPurple(0x80, 0x00, 0x80);
const QColor clFuchsia(0xFF, 0x00, 0xFF);
const QColor clYellow(0xFF, 0xFF, 0x00);
const QColor clGreen(0x00, 0x80, 0x00);
const QColor clWhite(0xFF, 0xFF, 0xFF);

// Colours of the channel traces by the number drawn.
std::vector<QColor> ChannelColors(int count)
{
    // CalculateTraces indexes this by router, so every count other than 1 and 2 gets four colours:
    // with 3 routers the traces are blue, navy and red.
    switch (count) {
    case 1: return {clLime};
    case 2: return {clBlue, clRed};
    default: return {clBlue, clNavy, clRed, clPurple};
    }
}

double FlowDuration(TFlowSource* source)
{
    double duration = 0;
    for (int channel = 0; channel < source->RoutingChannelsCount; ++channel)
        duration = std::max(duration, source->GetDuration(channel));
    return duration;
}

// A tab's tool row: the controls at the left and the show buttons at the
// right end on one line where the width allows, the show buttons on a line
// of their own below where it does not. So a narrow window (a laptop's
// screen beside a widened progress list) keeps every control in reach
// without the row forcing the window wider than its screen.
class TToolRow : public QWidget {
public:
    // A fixed vertical policy with height-for-width lets the parent layout ask heightForWidth, so
    // the row grows to two lines rather than widening the window.
    explicit TToolRow(QWidget* parent) : QWidget(parent)
    {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    // The two parts, children of the row.
    void SetParts(QWidget* controls, QWidget* buttons)
    {
        Controls = controls;
        Buttons = buttons;
        updateGeometry();
    }

    // The preferred size is the one-line arrangement: controls of 400x24 and buttons of 100x22
    // give 504x24.
    QSize sizeHint() const override
    {
        const QSize controls = Controls->sizeHint();
        if (!ButtonsShown()) return controls;
        const QSize buttons = Buttons->sizeHint();
        return {controls.width() + Gap + buttons.width(), std::max(controls.height(), buttons.height())};
    }
    // The minimum width only has to hold the wider of the controls' minimum and the buttons' own
    // hint, because the buttons can take a line of their own; the height at that width is usually
    // the two-line one.
    QSize minimumSizeHint() const override
    {
        int width = Controls->minimumSizeHint().width();
        if (ButtonsShown()) width = std::max(width, Buttons->sizeHint().width());
        return {width, heightForWidth(width)};
    }
    bool hasHeightForWidth() const override { return true; }
    // With the parts above (400x24 and 100x22), a width of 504 or more gives 24, while a width of
    // 450 gives 24 + 4 + 22 = 50.
    int heightForWidth(int width) const override
    {
        const int controls = Controls->sizeHint().height();
        if (!ButtonsShown()) return controls;
        const int buttons = Buttons->sizeHint().height();
        return OneLine(width) ? std::max(controls, buttons) : controls + Gap + buttons;
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        Place();
    }
    bool event(QEvent* event) override
    {
        // A part's size hint changed (a button shown or hidden, a longer
        // text): the row asks its own layout again and places the parts.
        if (event->type() == QEvent::LayoutRequest) {
            updateGeometry();
            Place();
        }
        return QWidget::event(event);
    }

private:
    static constexpr int Gap = 4;
    QWidget* Controls = nullptr;
    QWidget* Buttons = nullptr;

    // isHidden counts only an explicit hide, so the buttons still count while the row itself is
    // not yet shown; ApplyDataSetLayout hides the whole panel when the layout has no total.
    bool ButtonsShown() const { return Buttons != nullptr && !Buttons->isHidden(); }
    // Both this test and heightForWidth use the size hints rather than the current widths, so the
    // line count Place picks matches the height the layout reserved.
    bool OneLine(int width) const { return width >= Controls->sizeHint().width() + Gap + Buttons->sizeHint().width(); }
    // Place lays the parts out to match heightForWidth at the current width, and resizeEvent and
    // LayoutRequest call it again.
    void Place()
    {
        if (Controls == nullptr) return;
        const int controlsHeight = Controls->sizeHint().height();
        if (!ButtonsShown()) {
            Controls->setGeometry(0, 0, width(), controlsHeight);
            return;
        }
        const QSize buttons = Buttons->sizeHint();
        if (OneLine(width())) {
            const int line = std::max(controlsHeight, buttons.height());
            // On one line the controls take all the width left of the buttons, and both parts are
            // centred in the taller line: a 22-high button in a 24-high line sits at y = 1.
            Controls->setGeometry(0, (line - controlsHeight) / 2, width() - Gap - buttons.width(), controlsHeight);
            Buttons->setGeometry(width() - buttons.width(), (line - buttons.height()) / 2, buttons.width(),
                                 buttons.height());
        } else {
            Controls->setGeometry(0, 0, width(), controlsHeight);
            // On two lines the buttons stay right-aligned below the controls, Gap pixels under
            // them.
            Buttons->setGeometry(width() - buttons.width(), controlsHeight + Gap, buttons.width(), buttons.height());
        }
    }
};

// The hint serves as both tooltip and status tip; auto-raise is off, so each button keeps its
// frame.
QToolButton* NewToolButton(const QString& caption, const QString& hint, bool checkable, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(caption);
    button->setToolTip(hint);
    button->setStatusTip(hint);
    button->setCheckable(checkable);
    button->setAutoRaise(false);
    return button;
}

}  // namespace

// The popup menu is built before the tabs because NewChart hands it to every chart it creates.
TTeskDataSetFrame::TTeskDataSetFrame(QWidget* parent) : QWidget(parent), FSelectedBursts(new rtl::TStringList)
{
    setObjectName(QStringLiteral("TeskDataSetFrame"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    TeskDataTypesPageControl = new QTabWidget(this);
    TeskDataTypesPageControl->setObjectName(QStringLiteral("TeskDataTypesPageControl"));
    layout->addWidget(TeskDataTypesPageControl);

    ChartsPopupMenu = new QMenu(this);
    ChartsPopupMenu->setObjectName(QStringLiteral("ChartsPopupMenu"));
    // These lambdas read FPopupChart when the menu is used, so the common chart items act on the
    // chart whose popup opened the menu.
    ChartsPopupMenu->addAction(QStringLiteral("Default view"), this, [this] { Defaultview1Click(); });
    views::AddChartPopupItems(ChartsPopupMenu, [this] { return FPopupChart; });
    ChartsPopupMenu->addSeparator();
    CustomizeMarkers1 =
        ChartsPopupMenu->addAction(QStringLiteral("Customize Markers..."), this, [this] { CustomizeMarkers1Click(); });
    CalculatePhotonsCount = ChartsPopupMenu->addAction(QStringLiteral("Calculate Photons Count..."), this,
                                                       [this] { CalculatePhotonsCountClick(); });
    ApplystoredSelection1 = ChartsPopupMenu->addAction(QStringLiteral("Apply stored Selection"), this,
                                                       [this] { ApplystoredSelection1Click(); });
    ApplystoredSelection1->setStatusTip(QStringLiteral("Apply Selection stored in ini-fail"));
    ApplystoredSelection1->setToolTip(QStringLiteral("Apply Selection stored in ini-fail"));
    ClearBurstsSelection2 = ChartsPopupMenu->addAction(QStringLiteral("Clear Bursts Selection"), this,
                                                       [this] { ClearBurstsSelection2Click(); });
    ChartsPopupMenu->addSeparator();
    gui::AddChartExportItems(ChartsPopupMenu, [this] { return FPopupChart; });

    // Tabs are built in index order: 0 sample, 1 scatter, 2 background. CalculatorOf, prefixes and
    // captions all rely on that order.
    for (int tab = 0; tab < 3; ++tab) BuildTab(tab);

    // This is connected only after the tabs exist, so adding the first tab does not run the change
    // handler half-built. The tab row stays hidden until ApplyDataSetLayout decides.
    connect(TeskDataTypesPageControl, &QTabWidget::currentChanged, this, [this] { TeskDataTypesPageControlChange(); });
    TeskDataTypesPageControl->tabBar()->setVisible(false);
    ArrangeTab(0);
}

TTeskDataSetFrame::~TTeskDataSetFrame()
{
    // The selection list is emptied before the members are destroyed.
    FSelectedBursts->Clear();
    // The zooming groups hand the charts their own handlers back while the
    // charts still exist.
    for (auto& tab : Tabs) tab->Zooming.reset();
}

gui::TChart* TTeskDataSetFrame::NewChart(const QString& name, QWidget* parent)
{
    auto* chart = new gui::TChart(parent);
    chart->SetName(name);
    // The traces are named beside the plot: a low chart has no room above
    // or below them.
    chart->SetLegendVisible(true);
    chart->SetLegendAtRight(true);
    chart->BottomAxis()->SetTitle(QStringLiteral("Time, s"));
    chart->LeftAxis()->SetLabelFormat(QStringLiteral("#0.###"));
    chart->LeftAxis()->SetMinMax(0, 0);
    chart->SetPopupMenu(ChartsPopupMenu);
    // Every menu handler reads FPopupChart, so it is set here, before ChartsPopupMenuPopup adjusts
    // the items for that chart.
    chart->OnPopup = [this](gui::TChart* sender, const QPoint&) {
        FPopupChart = sender;
        ChartsPopupMenuPopup();
    };
    // Never so low that the counts lose their scale or their title: a low
    // window scrolls the stack of charts instead.
    chart->SetKeepReadable(true);
    return chart;
}

// The parts are pushed into Tabs before they are filled. The handlers connected below capture only
// the index and look the parts up again through Tab(tab).
void TTeskDataSetFrame::BuildTab(int tab)
{
    auto parts = std::make_unique<TTabParts>();
    TTabParts& t = *parts;
    Tabs.push_back(std::move(parts));
    t.Index = tab;
    static const char* const prefixes[3] = {"", "Conv", "Backgr"};
    // The sample tab's object names have no prefix. A scatter tab's log button, for example, is
    // named "ConvLogModeBtn".
    const QString prefix = QString::fromLatin1(prefixes[tab]);
    t.Stream = tab == 0   ? views::TTraceStream::Sample
               : tab == 1 ? views::TTraceStream::Scatter
                          : views::TTraceStream::Background;
    static const char* const captions[3] = {" Sample ", " Scatter ", " Background "};
    static const char* const sheets[3] = {"SampleTabSheet", "ConvTabSheet", "BackgrTabSheet"};

    t.Sheet = new QWidget;
    t.Sheet->setObjectName(QString::fromLatin1(sheets[tab]));
    TeskDataTypesPageControl->addTab(t.Sheet, QString::fromLatin1(captions[tab]));
    auto* sheetLayout = new QVBoxLayout(t.Sheet);
    sheetLayout->setContentsMargins(2, 2, 2, 2);
    sheetLayout->setSpacing(2);

    // Tool row: Log, Redraw, (Tesk), bins number and bin time, then the
    // Auto and show buttons at the right (below them in a narrow window).
    auto* row = new TToolRow(t.Sheet);
    auto* toolRow = new QWidget(row);
    auto* toolLayout = new QHBoxLayout(toolRow);
    toolLayout->setContentsMargins(0, 0, 0, 0);
    toolLayout->setSpacing(4);
    t.LogBtn = NewToolButton(QStringLiteral("Log"), QStringLiteral("Logarithmic scale"), true, toolRow);
    t.LogBtn->setObjectName(prefix + "LogModeBtn");
    t.RedrawBtn = NewToolButton(QStringLiteral("Redraw"), QStringLiteral("Redraw Charts"), false, toolRow);
    t.RedrawBtn->setObjectName(prefix + "RedrawBtn");
    toolLayout->addWidget(t.LogBtn);
    toolLayout->addWidget(t.RedrawBtn);
    if (tab == 0) {
        t.TeskSelectionBtn = NewToolButton(QStringLiteral("Tesk"), QStringLiteral("Tesk Selection"), false, toolRow);
        t.TeskSelectionBtn->setObjectName(QStringLiteral("TeskSelectionBtn"));
        t.TeskSelectionBtn->setEnabled(false);
        toolLayout->addWidget(t.TeskSelectionBtn);
        connect(t.TeskSelectionBtn, &QToolButton::clicked, this, [this] { TeskSelectionBtnClick(); });
    }
    toolLayout->addSpacing(6);
    t.BinsRadio = new QRadioButton(QStringLiteral("Bins Number:"), toolRow);
    t.BinsRadio->setObjectName(tab == 0 ? QStringLiteral("ChannelsRadioButton") : prefix + "NBinsRadioButton");
    t.BinsRadio->setChecked(true);
    t.BinsEdit = new gui::TMDSpinEdit(toolRow);
    t.BinsEdit->setObjectName(prefix + "BinsNumberEdit");
    // Bins go in steps of 2 from a minimum of 2, starting at 1000. Update later lowers the maximum
    // to what the flow's clock allows.
    t.BinsEdit->SetIncrement(2);
    t.BinsEdit->SetMinValue(2);
    t.BinsEdit->SetMaxValue(views::MaximumTraceBins);
    t.BinsEdit->SetValue(1000);
    t.BinTimeRadio = new QRadioButton(QStringLiteral("Bin Time:"), toolRow);
    t.BinTimeRadio->setObjectName(prefix + "BinTimeRadioButton");
    t.BinTimeEdit = new QLineEdit(QStringLiteral("0"), toolRow);
    t.BinTimeEdit->setObjectName(prefix + "BinTimeEdit");
    // Wide enough for every text FormatNumber3 writes ("1.234E-05"), so a
    // narrow window never cuts the bin time to a different number.
    const int numberWidth = t.BinTimeEdit->fontMetrics().horizontalAdvance(QStringLiteral("-8.888E-88")) + 12;
    t.BinTimeEdit->setMinimumWidth(numberWidth);
    t.BinTimeEdit->setMaximumWidth(numberWidth + 20);
    t.BinsEdit->setMinimumWidth(numberWidth);
    t.BinsEdit->setMaximumWidth(numberWidth + 30);
    // The filter ticks the Bin Time radio when the edit takes focus and applies the typed time
    // when focus leaves it within the window.
    t.BinTimeEdit->installEventFilter(this);
    toolLayout->addWidget(t.BinsRadio);
    toolLayout->addWidget(t.BinsEdit);
    toolLayout->addWidget(t.BinTimeRadio);
    toolLayout->addWidget(t.BinTimeEdit);
    toolLayout->addWidget(new QLabel(QStringLiteral("s"), toolRow));
    toolLayout->addStretch(1);

    t.ButtonPanel = new QWidget(row);
    auto* buttonLayout = new QHBoxLayout(t.ButtonPanel);
    buttonLayout->setContentsMargins(0, 0, 0, 0);
    buttonLayout->setSpacing(2);
    t.AutoBtn = NewToolButton(QStringLiteral("Auto"), QStringLiteral("AutoSize"), true, t.ButtonPanel);
    t.AutoBtn->setObjectName(prefix + "AutoBtn");
    t.AutoBtn->setChecked(true);
    t.ChannelsShowBtn =
        NewToolButton(QStringLiteral("Ch"), QStringLiteral("Show Channels Macro Time"), true, t.ButtonPanel);
    t.ChannelsShowBtn->setObjectName(prefix + "ChannelsMTShowBtn");
    t.ChannelsShowBtn->setChecked(true);
    t.TotalShowBtn = NewToolButton(QStringLiteral("T"), QStringLiteral("Show Total MacroTime"), true, t.ButtonPanel);
    t.TotalShowBtn->setObjectName(prefix + "TotalMTShowBtn");
    t.TotalShowBtn->setChecked(true);
    buttonLayout->addWidget(t.AutoBtn);
    buttonLayout->addSpacing(4);
    buttonLayout->addWidget(t.ChannelsShowBtn);
    buttonLayout->addWidget(t.TotalShowBtn);
    if (tab == 0) {
        t.CalculatedShowBtn = NewToolButton(QStringLiteral("AP"), QStringLiteral("Show Anisotropy and Polarization"),
                                            true, t.ButtonPanel);
        t.CalculatedShowBtn->setObjectName(QStringLiteral("CalculatedMTShowBtn"));
        t.CalculatedShowBtn->setChecked(true);
        buttonLayout->addWidget(t.CalculatedShowBtn);
    }
    // Both parts must exist before SetParts, since the row's size hints read them.
    row->SetParts(toolRow, t.ButtonPanel);
    sheetLayout->addWidget(row);

    // The chart boxes, one above the other; the splitter's handles move
    // only while Auto is up.
    t.Splitter = new QSplitter(Qt::Vertical, t.Sheet);
    t.Splitter->setObjectName(tab == 0 ? QStringLiteral("ChTotalSplitter") : prefix + "Splitter");
    t.Splitter->setChildrenCollapsible(false);
    t.Splitter->setHandleWidth(3);
    // The splitter's resizes reach eventFilter, which re-splits the boxes while Auto is down.
    t.Splitter->installEventFilter(this);
    // The boxes fill the tab; a window too low for the charts' readable
    // heights scrolls them below the tool row.
    auto* scroll = new QScrollArea(t.Sheet);
    scroll->setObjectName(prefix + "ChartsScrollBox");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(t.Splitter);
    sheetLayout->addWidget(scroll, 1);

    auto newBox = [&](const QString& name, const QString& caption) {
        auto* box = new QGroupBox(caption, t.Splitter);
        box->setObjectName(name);
        auto* boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(2, 2, 2, 2);
        t.Splitter->addWidget(box);
        return box;
    };
    t.ChannelsBox = newBox(prefix + "ChannelsMTGroupBox", QStringLiteral(" Channels Macro Time: "));
    t.ChannelsChart = NewChart(prefix + "ChannelsMTChart", t.ChannelsBox);
    t.ChannelsBox->layout()->addWidget(t.ChannelsChart);
    // These are only the first colours. Each pass recolours the traces through ChannelColors by
    // router count.
    static const QColor designColors[4] = {clRed, clYellow, clGreen, clBlue};
    for (int i = 0; i < 4; ++i) {
        gui::TChartSeries* series = t.ChannelsChart->AddSeries(gui::TSeriesKind::Line);
        series->SetTitle(QStringLiteral("Channel %1 Macro Time").arg(i + 1));
        series->SetColor(designColors[i]);
        series->SetPointerVisible(false);
        // All four channel series always exist, and a pass clears the ones its layout does not
        // draw.
        t.ChannelSeries[static_cast<std::size_t>(i)] = series;
    }
    t.TotalBox = newBox(prefix + "TotalMTGroupBox", QStringLiteral("Total Macro Time:"));
    t.TotalChart = NewChart(prefix + "TotalMTChart", t.TotalBox);
    t.TotalBox->layout()->addWidget(t.TotalChart);
    t.TotalSeries = t.TotalChart->AddSeries(gui::TSeriesKind::Line);
    t.TotalSeries->SetTitle(QStringLiteral("Total Macro Time"));
    t.TotalSeries->SetColor(clLime);
    t.TotalSeries->SetPointerVisible(false);
    if (tab == 0) {
        t.CalculatedBox =
            newBox(QStringLiteral("CalculatedMTGroupBox"), QStringLiteral(" Anisotropy and Polarization: "));
        t.CalculatedChart = NewChart(QStringLiteral("CalculatedMTChart"), t.CalculatedBox);
        t.CalculatedBox->layout()->addWidget(t.CalculatedChart);
        t.Calc1Series = t.CalculatedChart->AddSeries(gui::TSeriesKind::Line);
        t.Calc1Series->SetTitle(QStringLiteral("Anisotropy"));
        t.Calc1Series->SetColor(clFuchsia);
        t.Calc1Series->SetPointerVisible(false);
        t.Calc2Series = t.CalculatedChart->AddSeries(gui::TSeriesKind::Line);
        t.Calc2Series->SetTitle(QStringLiteral("Polarization"));
        t.Calc2Series->SetColor(clYellow);
        t.Calc2Series->SetPointerVisible(false);
    }

    // Only the channels and total charts get interval managers. The calculated chart has none, so
    // ManagerOfChart returns null for it and its popup hides the interval items.
    t.ChannelsManager = new TIntervalManager(this);
    t.ChannelsManager->SetAssociate(t.ChannelsChart);
    t.ChannelsManager->SetLineDashInterval(6);
    t.TotalManager = new TIntervalManager(this);
    t.TotalManager->SetAssociate(t.TotalChart);
    t.TotalManager->SetLineDashInterval(6);

    TitleTraceAxes(t, false);
    // The zooming group ties the tab's charts together; RangeTab and RecalculateCombinedTraces
    // drive its axes.
    t.Zooming = std::make_unique<gui::TChartZooming>();
    t.Zooming->AddChart(t.ChannelsChart, false);
    t.Zooming->AddChart(t.TotalChart, false);
    if (t.CalculatedChart) t.Zooming->AddChart(t.CalculatedChart, false);

    // Handlers.
    connect(t.RedrawBtn, &QToolButton::clicked, this, [this, tab] { RedrawTab(tab); });
    connect(t.LogBtn, &QToolButton::clicked, this, [this, tab] {
        // The button says how the trace is drawn: a refused redraw leaves both.
        if (!RedrawTab(tab)) Tab(tab).LogBtn->setChecked(!Tab(tab).LogBtn->isChecked());
    });
    // The spin edit's inner line edit carries the typing. Each change rewrites the bin time from
    // the bins number.
    if (QLineEdit* binsText = t.BinsEdit->findChild<QLineEdit*>())
        connect(binsText, &QLineEdit::textChanged, this, [this, tab] { BinsNumberEditChange(tab); });
    // Entering a bins number ticks its radio, matching what the focus-in filter does for the
    // bin-time edit.
    t.BinsEdit->OnEnter = [this, tab](gui::TMDSpinEdit*) {
        if (!Tab(tab).BinsRadio->isChecked()) Tab(tab).BinsRadio->setChecked(true);
    };
    connect(t.BinTimeEdit, &QLineEdit::returnPressed, this, [this, tab] { ApplyBinTime(tab, true); });
    connect(t.BinsRadio, &QRadioButton::clicked, this, [this, tab] { Tab(tab).BinsEdit->setFocus(); });
    connect(t.BinTimeRadio, &QRadioButton::clicked, this, [this, tab] { Tab(tab).BinTimeEdit->setFocus(); });
    connect(t.AutoBtn, &QToolButton::clicked, this, [this, tab] { AutoBtnClick(tab); });
    connect(t.ChannelsShowBtn, &QToolButton::clicked, this, [this, tab] { ShowBtnClick(tab); });
    connect(t.TotalShowBtn, &QToolButton::clicked, this, [this, tab] { ShowBtnClick(tab); });
    if (t.CalculatedShowBtn)
        connect(t.CalculatedShowBtn, &QToolButton::clicked, this, [this, tab] { ShowBtnClick(tab); });

    // Auto mode: the handles stay where the frame puts them.
    for (int i = 0; i < t.Splitter->count(); ++i) t.Splitter->handle(i)->setEnabled(false);
}

// A focus loss caused by switching windows or opening a popup does not count as leaving the edit,
// so a half-typed time raises no error box then.
bool LeftWithinWindow(const QFocusEvent& event)
{
    return event.reason() != Qt::ActiveWindowFocusReason && event.reason() != Qt::PopupFocusReason;
}

// With afterEdit, the edit is registered with TPostedBoxes while the box shows; ApplyBinTime
// checks Pending so it does not ask about the same text again. A refused text gets the edit's
// focus back after the box.
void SayAboutBinTime(QLineEdit* edit, const std::string& text, const std::string& caption, bool refused, bool afterEdit)
{
    std::optional<gui::TPostedBoxes> posted;
    if (afterEdit) posted.emplace(edit);
    rtl::MessageBox(text, caption, rtl::TMsgIcon::Warning, rtl::TMsgButtons::Ok);
    if (refused) gui::TPostedBoxes::FocusAfterBox(edit);
}

// Every tab is checked because each tab's bin-time edit and splitter install this filter. The
// event always continues to its target.
bool TTeskDataSetFrame::eventFilter(QObject* watched, QEvent* event)
{
    for (int tab = 0; tab < static_cast<int>(Tabs.size()); ++tab) {
        TTabParts& t = Tab(tab);
        if (watched == t.BinTimeEdit) {
            if (event->type() == QEvent::FocusIn && !t.BinTimeRadio->isChecked())
                t.BinTimeRadio->setChecked(true);
            else if (event->type() == QEvent::FocusOut && LeftWithinWindow(*static_cast<QFocusEvent*>(event)))
                ApplyBinTime(tab, true);
        } else if (watched == t.Splitter && event->type() == QEvent::Resize) {
            // A splitter of zero height belongs to a tab not yet laid out, so arranging it would
            // give each box only a pixel.
            if (t.AutoBtn->isChecked() && t.Splitter->height() != 0) ArrangeTab(tab);
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- layout

void TTeskDataSetFrame::TitleTraceAxes(TTabParts& t, bool logarithmic)
{
    // The counts charts share one title. The calculated chart uses DerivedAxisTitle, which
    // ApplyDataSetLayout sets from the data set's captions.
    const QString counts = QString::fromStdString(views::TraceAxisTitle("Counts", logarithmic));
    t.ChannelsChart->LeftAxis()->SetTitle(counts);
    t.TotalChart->LeftAxis()->SetTitle(counts);
    if (t.CalculatedChart)
        t.CalculatedChart->LeftAxis()->SetTitle(
            QString::fromStdString(views::TraceAxisTitle(DerivedAxisTitle, logarithmic)));
}

// Does nothing until data set info is bound. The layout decides which show buttons, boxes and tabs
// exist, and the view returns to the sample tab.
void TTeskDataSetFrame::ApplyDataSetLayout()
{
    if (!FBinding.DataSetInfo) return;
    const views::TFrameLayout layout = views::FrameLayoutOf(*FBinding.DataSetInfo);
    for (int tab = 0; tab < 3; ++tab) {
        TTabParts& t = Tab(tab);
        t.TotalShowBtn->setVisible(layout.TotalVisible);
        // Without a total the whole button panel goes, and ShowTabBoxes then keeps the channels
        // box shown whatever its button says.
        t.ButtonPanel->setVisible(layout.TotalVisible);
        if (t.CalculatedShowBtn) t.CalculatedShowBtn->setVisible(layout.CalculatedVisible);
        ShowTabBoxes(t, layout);
    }
    TeskDataTypesPageControl->setTabVisible(1, layout.ScatterTabVisible);
    TeskDataTypesPageControl->setTabVisible(2, layout.BackgroundTabVisible);
    TeskDataTypesPageControl->tabBar()->setVisible(layout.TabRowVisible);
    TeskDataTypesPageControl->setCurrentIndex(0);

    // Only the sample tab has the calculated series, box and button, so the derived captions apply
    // there alone.
    if (layout.CaptionsApply) {
        const views::TDerivedCaptions captions = views::DerivedCaptions(layout.PolarizationCaptions);
        TTabParts& sample = Tab(0);
        sample.Calc1Series->SetTitle(QString::fromLatin1(captions.Calc1Title));
        sample.Calc2Series->SetTitle(QString::fromLatin1(captions.Calc2Title));
        sample.CalculatedShowBtn->setText(QString::fromLatin1(captions.ButtonCaption));
        sample.CalculatedBox->setTitle(QString::fromLatin1(captions.BoxCaption));
        sample.CalculatedShowBtn->setToolTip(QString::fromLatin1(captions.ButtonHint));
        sample.CalculatedShowBtn->setStatusTip(QString::fromLatin1(captions.ButtonHint));
        DerivedAxisTitle = captions.AxisTitle;
        TitleTraceAxes(sample, sample.LogBtn->isChecked());
    }
    // Arranging comes last so the height is shared among the boxes that the lines above left
    // visible.
    for (int tab = 0; tab < 3; ++tab)
        if (Tab(tab).AutoBtn->isChecked()) ArrangeTab(tab);
}

void TTeskDataSetFrame::AutoBtnClick(int tab)
{
    TTabParts& t = Tab(tab);
    // The handles move only in manual mode. Pressing Auto again re-splits the boxes equally,
    // unless the splitter has no height yet; the resize filter does it later.
    const bool manual = !t.AutoBtn->isChecked();
    for (int i = 0; i < t.Splitter->count(); ++i) t.Splitter->handle(i)->setEnabled(manual);
    if (!manual && t.Splitter->height() != 0) ArrangeTab(tab);
}

void TTeskDataSetFrame::ShowTabBoxes(TTabParts& t, const views::TFrameLayout& layout)
{
    // When the layout has no total the Ch button is hidden with its panel, so the channels box
    // must show regardless of it.
    t.ChannelsBox->setVisible(!layout.TotalVisible || t.ChannelsShowBtn->isChecked());
    t.TotalBox->setVisible(layout.TotalVisible && t.TotalShowBtn->isChecked());
    if (t.CalculatedBox) t.CalculatedBox->setVisible(layout.CalculatedVisible && t.CalculatedShowBtn->isChecked());
}

void TTeskDataSetFrame::ShowBtnClick(int tab)
{
    // Nothing bound yet: every chart may show.
    views::TFrameLayout layout;
    layout.TotalVisible = layout.CalculatedVisible = true;
    if (FBinding.DataSetInfo) layout = views::FrameLayoutOf(*FBinding.DataSetInfo);
    ShowTabBoxes(Tab(tab), layout);
    // ArrangeTab returns at once while Auto is up, leaving the user's splitter positions.
    ArrangeTab(tab);
}

void TTeskDataSetFrame::ArrangeTab(int tab)
{
    // The visible boxes share the height equally (with Auto up the user's
    // splitter positions stay).
    TTabParts& t = Tab(tab);
    if (!t.AutoBtn->isChecked()) return;
    QList<int> sizes;
    int visible = 0;
    for (int i = 0; i < t.Splitter->count(); ++i)
        if (!t.Splitter->widget(i)->isHidden()) ++visible;
    if (visible == 0) return;
    // Each visible box gets an equal integer share and hidden boxes get 0. A height of 601 over 3
    // boxes gives 200 each; a height of 0 is raised to the box count, giving 1 each.
    const int height = std::max(t.Splitter->height(), visible);
    for (int i = 0; i < t.Splitter->count(); ++i)
        sizes.push_back(t.Splitter->widget(i)->isHidden() ? 0 : height / visible);
    t.Splitter->setSizes(sizes);
}

// Switching tabs arranges the new tab and puts its edits back to the bins actually drawn. A bins
// number typed without a redraw, say 500 over 1000 drawn, returns to 1000 with its bin time.
void TTeskDataSetFrame::TeskDataTypesPageControlChange()
{
    const int tab = TeskDataTypesPageControl->currentIndex();
    if (tab < 0 || tab >= 3) return;
    TTabParts& t = Tab(tab);
    if (t.AutoBtn->isChecked()) ArrangeTab(tab);
    TFlowCalculator* calculator = CalculatorOf(tab);
    const int drawn = t.ChannelSeries[0]->Count();
    // The edits describe what is drawn; a tab never drawn keeps its value.
    if (calculator && calculator->GetFlowSource() && drawn > 0 && t.BinsEdit->Value() != drawn) {
        t.BinsEdit->SetValue(drawn);
        RefreshBinTimeText(tab);
    }
}

// ---------------------------------------------------------------- traces

TFlowCalculator* TTeskDataSetFrame::CalculatorOf(int tab) const
{
    // Any index other than 0 and 1 gives the background calculator. Each calculator may be null
    // until bound.
    return tab == 0 ? FBinding.SampleCalculator : tab == 1 ? FBinding.ScatterCalculator : FBinding.BackgroundCalculator;
}

// Returns the message's line: -1 asks for a new line, and the progress code adds to the returned
// index. Without a callback, -1 gives 0 and any other line comes back unchanged.
int TTeskDataSetFrame::WriteMessage(const std::string& text, int line)
{
    if (FBinding.OnMessage) return FBinding.OnMessage(text, line);
    return line < 0 ? 0 : line;
}

// A line is written only when the percentage changes, but the queue is pumped on every call. That
// pumping is why RedrawTab refuses nested redraws.
void TTeskDataSetFrame::ReportProgress(int percent)
{
    if (percent != LastPercent) {
        WriteMessage(std::to_string(percent) + "%", ProgressLine);
        LastPercent = percent;
    }
    rtl::ProcessMessages();
}

// A null chart is ignored; the zoom is undone before the series go.
void TTeskDataSetFrame::ClearChart(gui::TChart* chart)
{
    if (!chart) return;
    chart->UndoZoom();
    chart->ClearSeries();
}

void TTeskDataSetFrame::FillTraceSeries(gui::TChartSeries* series, const std::vector<double>& x,
                                        const std::vector<double>& y, bool logarithmic)
{
    // The shorter of the two vectors sets the bin count. In log mode each count goes through
    // TraceValue into a copy, and the caller's vector is left unchanged.
    const std::size_t bins = std::min(x.size(), y.size());
    // In one change, into the series' own storage: point colours (burst
    // marking) stay on the same bins when the count does. The chart draws
    // at its next paint, once for all its series and the ranges the redraw
    // gives them.
    if (!logarithmic) {
        series->SetValues(x.data(), y.data(), bins);
        return;
    }
    std::vector<double> values(bins);
    for (std::size_t k = 0; k < bins; ++k) values[k] = views::TraceValue(y[k], true);
    series->SetValues(x.data(), values.data(), bins);
}

// RedrawTab calls this only with a calculator, a flow source and bound data set info, all of which
// this uses unchecked. It returns false, having cleared the charts, when the pass reports a
// failure.
bool TTeskDataSetFrame::CalculateTraces(int tab, bool logarithmic)
{
    TTabParts& t = Tab(tab);
    TFlowCalculator* calculator = CalculatorOf(tab);
    TFlowSource* source = calculator->GetFlowSource();
    // Bins stay at least 1 even if the edit reports 0, so the vectors are never empty.
    const int bins = std::max(1, t.BinsEdit->Value());
    std::vector<double> x(static_cast<std::size_t>(bins));
    // The series keep their points: a redraw with the same bin count
    // overwrites the values and keeps the marking of the bursts.
    std::vector<gui::TChart*> charts = {t.ChannelsChart, t.TotalChart};
    if (t.CalculatedChart) charts.push_back(t.CalculatedChart);
    for (gui::TChart* chart : charts) chart->UndoZoom();

    calculator->ClearCharacteristics();
    const double duration = FlowDuration(source);
    // The stored duration sets the bottom axis range in RangeTab and the bin time shown in
    // RefreshBinTimeText.
    SetDuration(tab, duration);
    const std::string name = views::StreamName(*FBinding.DataSetInfo, t.Stream);
    ProgressLine = WriteMessage("Loading " + name + " Total ...", -1);
    LastPercent = 0;
    // The hook returns false, so it never asks the reader to stop. The hook reads ProgressLine
    // when it runs, after the increment below.
    views::TProgressHookScope hook(*source, [this](int percent) {
        ReportProgress(percent);
        return false;
    });
    ProgressLine += 1;

    const std::vector<int> routers = views::TraceRouters(*FBinding.DataSetInfo);
    // Each router gets its own count vector, while all the characteristics write the same time
    // axis into x.
    std::vector<std::vector<double>> channels(routers.size(), std::vector<double>(static_cast<std::size_t>(bins)));
    // The characteristics write into x and channels.
    const views::TPassCharacteristics lent(*calculator);
    for (std::size_t i = 0; i < routers.size(); ++i) {
        // A characteristic that is not an intensity is skipped, and its channel stays all zeros.
        auto* intensity = dynamic_cast<TFlowIntensity*>(calculator->AddCharacteristic("Intensity"));
        if (!intensity) continue;
        intensity->X = x.data();
        intensity->Y = channels[i].data();
        intensity->BinsCount = bins;
        // Each trace covers the whole flow, from 0 to the duration, for one selected router
        // channel.
        intensity->AddInterval(0, duration);
        intensity->SelectChannel(routers[i], true);
    }
    calculator->Calculate();

    // A failed pass must not be reported as done with empty traces drawn.
    const std::string failure = calculator->FailureMessage();
    if (!failure.empty()) {
        for (gui::TChart* chart : charts) ClearChart(chart);
        WriteMessage(name + ": " + failure, ProgressLine);
        ProgressLine += 1;
        WriteMessage("", ProgressLine);
        return false;
    }
    WriteMessage("Done", ProgressLine);
    ProgressLine += 1;
    WriteMessage("", ProgressLine);

    // The combined traces (with their progress lines) before any series
    // changes: a progress line draws the list at once, and with it every
    // chart of the window that waits to be drawn; a chart half refilled,
    // its old ranges still on, would be drawn for nothing.
    const bool combined = FBinding.DataSetInfo->NumberOfDetectors == 2 || FBinding.DataSetInfo->NumberOfDetectors == 4;
    views::TCombinedTraces traces;
    if (combined)
        traces = CalculateCombinedTraces(tab, channels, views::StreamFactors(*FBinding.DataSetInfo, t.Stream), name);
    TitleTraceAxes(t, logarithmic);
    const std::vector<QColor> colors = ChannelColors(static_cast<int>(routers.size()));
    // At most four series exist, and each is coloured by how many routers this layout draws.
    for (std::size_t i = 0; i < routers.size() && i < 4; ++i) {
        gui::TChartSeries* series = t.ChannelSeries[i];
        series->SetColor(colors[i]);
        FillTraceSeries(series, x, channels[i], logarithmic);
    }
    // What this layout does not draw must not stay from an earlier one.
    for (std::size_t i = routers.size(); i < t.ChannelSeries.size(); ++i) t.ChannelSeries[i]->Clear();
    if (combined)
        FillCombinedTraces(tab, x, traces, logarithmic);
    else {
        t.TotalChart->ClearSeries();
        if (t.CalculatedChart) t.CalculatedChart->ClearSeries();
    }
    return true;
}

// The combined traces get their own title line, with "Done" on the line below. The last argument
// to CombineTraces is true only for the sample tab.
views::TCombinedTraces TTeskDataSetFrame::CalculateCombinedTraces(int tab,
                                                                  const std::vector<std::vector<double>>& channels,
                                                                  const views::TTraceFactors& factors,
                                                                  const std::string& name)
{
    ProgressLine = WriteMessage("Calculating " + name + " Total ...", -1) + 1;
    views::TCombinedTraces traces = views::CombineTraces(*FBinding.DataSetInfo, channels, factors, tab == 0);
    WriteMessage("Done", ProgressLine);
    ProgressLine += 1;
    WriteMessage("", ProgressLine);
    return traces;
}

void TTeskDataSetFrame::FillCombinedTraces(int tab, const std::vector<double>& x, const views::TCombinedTraces& traces,
                                           bool logarithmic)
{
    TTabParts& t = Tab(tab);
    // An empty result leaves that series as it was. The calculated pair exists only on the sample
    // tab.
    if (!traces.Total.empty()) FillTraceSeries(t.TotalSeries, x, traces.Total, logarithmic);
    if (tab == 0 && !traces.Calc1.empty()) {
        FillTraceSeries(t.Calc1Series, x, traces.Calc1, logarithmic);
        FillTraceSeries(t.Calc2Series, x, traces.Calc2, logarithmic);
    }
}

// Recomputes the combined traces from what the channels chart already holds, using the given
// factors, without a new pass. A chart outside this frame, unbound data set info, fewer than two
// series or an empty first series make it return at once.
void TTeskDataSetFrame::RecalculateCombinedTraces(gui::TChart* channelChart, gui::TChart* totalChart, double g12,
                                                  double g34, double d, gui::TChartZooming* zooming,
                                                  const std::string& name)
{
    const int tab = TabOfChart(channelChart);
    if (tab < 0 || !FBinding.DataSetInfo || channelChart->SeriesCount() < 2 || channelChart->Series(0)->Count() == 0)
        return;
    (void)totalChart;
    gui::THourglassCursor hourglass;
    // Four channel series are combined only for four detectors without polarization; every other
    // case takes the first two.
    const bool fourColours = FBinding.DataSetInfo->NumberOfDetectors == 4 && !FBinding.DataSetInfo->IsPolarization;
    const int count = fourColours ? 4 : 2;
    std::vector<std::vector<double>> channels;
    for (int i = 0; i < count && i < channelChart->SeriesCount(); ++i)
        channels.push_back(channelChart->Series(i)->YValues());
    const views::TCombinedTraces traces = CalculateCombinedTraces(tab, channels, {g12, g34, d}, name);
    FillCombinedTraces(tab, channelChart->Series(0)->XValues(), traces, false);
    if (zooming) {
        zooming->AutoRangeLeftAxes();
        zooming->ApplyBottomAxisRange();
        zooming->AlignLeftAxisLabels();
    }
}

void TTeskDataSetFrame::RangeTab(int tab)
{
    gui::TChartZooming* zooming = Tab(tab).Zooming.get();
    // The bottom axis spans the stored duration, with a negative one treated as 0; the left axes
    // then fit the data.
    zooming->SetBottomAxisRange(0, std::max(0.0, Duration(tab)));
    zooming->AutoRangeLeftAxes();
    zooming->ApplyBottomAxisRange();
    zooming->AlignLeftAxisLabels();
}

// Returns false only when the redraw is refused, because a pass already runs on this calculator or
// this frame is redrawing; the Log handler then undoes its toggle. Nothing to draw still counts as
// true.
bool TTeskDataSetFrame::RedrawTab(int tab)
{
    TTabParts& t = Tab(tab);
    TFlowCalculator* calculator = CalculatorOf(tab);
    // A generation or import pass on the same reader pumps the queue too.
    if (calculator && calculator->IsRunning()) {
        WriteMessage(std::string("Redraw: ") + TFlowCalculator::BusyMessage, -1);
        return false;
    }
    // The pass pumps the event queue: a second redraw must not start
    // inside it and clear the calculator under the running pass.
    if (Redrawing) return false;
    // A bin time still being typed is applied first, so the pass uses the binning the edit shows.
    if (t.BinTimeEdit->hasFocus()) ApplyBinTime(tab);
    if (!calculator || !calculator->GetFlowSource() || !FBinding.DataSetInfo) return true;
    gui::THourglassCursor hourglass;
    QToolButton* button = t.RedrawBtn;
    // The callback undoes what the next two lines do: it raises the Redraw button and notifies
    // OnPassRunningChange again.
    const rtl::TPassGuard pass(Redrawing, [this, button] {
        button->setDown(false);
        if (FBinding.OnPassRunningChange) FBinding.OnPassRunningChange();
    });
    button->setDown(true);
    if (FBinding.OnPassRunningChange) FBinding.OnPassRunningChange();
    CalculateTraces(tab, t.LogBtn->isChecked());
    RangeTab(tab);
    return true;
}

void TTeskDataSetFrame::RefreshBinTimeText(int tab)
{
    TTabParts& t = Tab(tab);
    const int bins = t.BinsEdit->Value();
    // The bin time is duration over bins: 12 s over 1000 bins gives 0.012 s. A bins value of 0 or
    // less shows 0.
    const double binTime = bins > 0 ? Duration(tab) / bins : 0.0;
    t.BinTimeEdit->setText(QString::fromStdString(FormatNumber3(binTime)));
}

void TTeskDataSetFrame::BinsNumberEditChange(int tab)
{
    RefreshBinTimeText(tab);
}

void TTeskDataSetFrame::ApplyBinTime(int tab, bool afterEdit)
{
    TTabParts& t = Tab(tab);
    // While its box is pending the refused text is not asked about again
    // (the box itself takes the focus from the edit).
    if (!t.BinTimeEdit->isModified() || t.ApplyingBinTime || gui::TPostedBoxes::Pending(t.BinTimeEdit)) return;
    t.ApplyingBinTime = true;
    const auto say = [&](const std::string& text, const std::string& caption, bool refused) {
        SayAboutBinTime(t.BinTimeEdit, text, caption, refused, afterEdit);
    };
    // Conversion errors come first, then range errors, then a bins count that TraceBinsFault
    // rejects. Each refusal returns the focus to the edit.
    const views::TBinTimeResult result = views::BinsForBinTime(t.BinTimeEdit->text().toStdString(), Duration(tab));
    if (!result.ConvertError.empty())
        say(result.ConvertError, "Convert Error", true);
    else if (!result.Error.empty())
        say(result.Error, "Error", true);
    else if (const std::string fault = views::TraceBinsFault(result.Bins.value_or(0)); !fault.empty())
        say(fault, "Error", true);
    else if (result.Bins) {
        // The count is cut to INT_MAX for the spin edit, which then clamps it to its own limits. A
        // result of 5e9 bins, for example, ends at the edit's maximum.
        t.BinsEdit->SetValue(static_cast<int>(std::min<long long>(*result.Bins, INT_MAX)));
        // The spin edit clamps; the text then shows the bin time drawn, and
        // a bin time other than the typed one is said, with the reason.
        RefreshBinTimeText(tab);
        const std::string replaced =
            views::BinTimeReplaced(*result.Bins, t.BinsEdit->Value(), t.BinsEdit->MinValue(), Duration(tab));
        if (!replaced.empty()) say(replaced, "Warning", false);
    }
    // Every path above reaches this reset, so the guard never stays set.
    t.ApplyingBinTime = false;
}

void TTeskDataSetFrame::Update()
{
    // New data drops the burst selection, its highlight and the Tesk selection before the limits
    // are recomputed.
    FSelectedBursts->Clear();
    ClearBurstHighlight();
    if (FBinding.OnResetTeskSelection) FBinding.OnResetTeskSelection();
    for (int tab = 0; tab < 3; ++tab) {
        TFlowCalculator* calculator = CalculatorOf(tab);
        const double duration = Duration(tab);
        if (calculator && calculator->GetFlowSource() && duration > 0) {
            const std::optional<int> maximum = views::MaximumBinsCount(duration, calculator->GetFlowSource()->MTClock);
            if (maximum)
                Tab(tab).BinsEdit->SetMaxValue(
                    std::max(std::min(*maximum, views::MaximumTraceBins), Tab(tab).BinsEdit->MinValue() + 1));
        }
    }
    for (int tab = 0; tab < 3; ++tab) RefreshBinTimeText(tab);
}

void TTeskDataSetFrame::CopySeries(gui::TChartSeries* source, gui::TChartSeries* destination)
{
    destination->SetColor(source->Color());
    // Only the values: the destination's own point colours stay when its
    // count does.
    destination->SetValues(source->XValues(), source->YValues());
    destination->Repaint();
}

// ---------------------------------------------------------------- setup and intervals

void TTeskDataSetFrame::SetupTab(int tab)
{
    TTabParts& t = Tab(tab);
    while (t.ChannelsManager->GetIntervalCount() > 0) t.ChannelsManager->DeleteInterval(0);
    while (t.TotalManager->GetIntervalCount() > 0) t.TotalManager->DeleteInterval(0);
    if (tab == 2 && FBinding.DataSetInfo && FBinding.DataSetInfo->UseSampleAsBackground) {
        // The sample is the background: its traces, no second pass.
        SetDuration(2, Duration(0));
        TTabParts& sample = Tab(0);
        const int detectors = FBinding.DataSetInfo->NumberOfDetectors;
        // Detector counts other than 1 and 2 copy all four series. The total is copied unless
        // there is a single detector.
        const int copies = detectors == 1 ? 1 : detectors == 2 ? 2 : 4;
        for (int i = 0; i < copies; ++i)
            CopySeries(sample.ChannelSeries[static_cast<std::size_t>(i)], t.ChannelSeries[static_cast<std::size_t>(i)]);
        if (detectors != 1) CopySeries(sample.TotalSeries, t.TotalSeries);
        RangeTab(2);
        RefreshBinTimeText(2);
    } else
        RedrawTab(tab);
    AddTabIntervals(tab);
}

void TTeskDataSetFrame::SetupSampleTab()
{
    SetupTab(0);
}

void TTeskDataSetFrame::SetupScatterTab()
{
    SetupTab(1);
}

void TTeskDataSetFrame::SetupBackgroundTab()
{
    SetupTab(2);
}

void TTeskDataSetFrame::AddTabIntervals(int tab)
{
    TTabParts& t = Tab(tab);
    // The total chart gets its intervals wherever it shows.
    const bool several = !FBinding.DataSetInfo || views::FrameLayoutOf(*FBinding.DataSetInfo).TotalVisible;
    if (tab == 0) {
        // The sample tab gets two ranges per chart: a dashed one and a dash-dot one named
        // "Initial".
        auto addRangeIntervals = [](TIntervalManager* manager, const QString& name, const QColor& color) {
            manager->AddInterval(name, lsDash, 6, color);
            manager->AddInterval(name + " Initial", lsDashDot, 18, color);
        };
        addRangeIntervals(t.ChannelsManager, QStringLiteral("Channels"), clWhite);
        if (several) addRangeIntervals(t.TotalManager, QStringLiteral("Total"), clWhite);
    } else {
        t.ChannelsManager->AddInterval();
        if (several) t.TotalManager->AddInterval();
    }
    // Coupling is set only when the total chart has intervals to couple with.
    if (several) CoupleIntervals(tab);
}

void TTeskDataSetFrame::CoupleIntervals(int tab)
{
    TTabParts& t = Tab(tab);
    // Every interval of both managers reports its changes to IntervalChanged, which copies them to
    // the partner.
    for (TIntervalManager* manager : {t.ChannelsManager, t.TotalManager})
        for (int i = 0; i < manager->GetIntervalCount(); ++i)
            manager->GetInterval(i)->SetOnChange(
                [this](QObject* sender, bool isMin) { IntervalChanged(sender, isMin); });
}

TIntervalManager* TTeskDataSetFrame::ManagerAt(const TIntervalPlace& place) const
{
    const TTabParts& t = Tab(static_cast<int>(place.Tab));
    switch (place.Chart) {
    case TFrameChart::Channels: return t.ChannelsManager;
    case TFrameChart::Total: return t.TotalManager;
    // Any chart other than channels or total has no manager.
    default: return nullptr;
    }
}

TInterval* TTeskDataSetFrame::IntervalAt(const TIntervalPlace& place) const
{
    TIntervalManager* manager = ManagerAt(place);
    if (!manager || place.Index < 0 || place.Index >= manager->GetIntervalCount()) return nullptr;
    return manager->GetInterval(place.Index);
}

void TTeskDataSetFrame::IntervalChanged(QObject* sender, bool isMin)
{
    // The sender is found by searching every manager of every tab. Only the dragged side, begin or
    // end, is copied to the partner; a programmatic move raises no change, so the copy does not
    // bounce back.
    for (int tab = 0; tab < 3; ++tab)
        for (TFrameChart chart : {TFrameChart::Channels, TFrameChart::Total}) {
            TIntervalManager* manager = ManagerAt({static_cast<TFrameTab>(tab), chart, 0});
            for (int i = 0; i < manager->GetIntervalCount(); ++i) {
                TInterval* dragged = manager->GetInterval(i);
                if (dragged != sender) continue;
                // Only a drag the user can see is copied.
                if (!manager->Associate() || !manager->Associate()->isVisibleTo(this)) return;
                const std::optional<TIntervalPlace> partner =
                    views::CouplingPartner({static_cast<TFrameTab>(tab), chart, i});
                TInterval* other = partner ? IntervalAt(*partner) : nullptr;
                if (!other) return;
                if (isMin)
                    other->SetMin(dragged->GetMin());
                else
                    other->SetMax(dragged->GetMax());
                return;
            }
        }
}

void TTeskDataSetFrame::SetIntervalLimits(TIntervalManager* channelsManager, TIntervalManager* totalManager,
                                          double duration)
{
    // A null manager is skipped. Each interval is limited to 0 through the duration.
    for (TIntervalManager* manager : {channelsManager, totalManager}) {
        if (!manager) continue;
        for (int i = 0; i < manager->GetIntervalCount(); ++i) manager->GetInterval(i)->SetLimits(0, duration, true);
    }
}

// ---------------------------------------------------------------- ranges

bool TTeskDataSetFrame::HoldsRange(TRangeKind kind) const
{
    // Each range kind is read from its master place. A kind without an interval there reads as 0
    // at both ends.
    return IntervalAt(views::MasterOf(kind)) != nullptr;
}

double TTeskDataSetFrame::RangeBegin(TRangeKind kind) const
{
    const TInterval* interval = IntervalAt(views::MasterOf(kind));
    return interval ? interval->GetMin() : 0.0;
}

double TTeskDataSetFrame::RangeEnd(TRangeKind kind) const
{
    const TInterval* interval = IntervalAt(views::MasterOf(kind));
    return interval ? interval->GetMax() : 0.0;
}

void TTeskDataSetFrame::SetRangeSide(TRangeKind kind, double value, bool begin)
{
    const TIntervalPlace master = views::MasterOf(kind);
    // Nothing is set when the master interval is missing; a missing partner is just skipped.
    TInterval* interval = IntervalAt(master);
    if (!interval) return;
    // Programmatic moves fire no coupling, so both charts are set here.
    TInterval* partner = nullptr;
    if (const std::optional<TIntervalPlace> place = views::CouplingPartner(master)) partner = IntervalAt(*place);
    for (TInterval* target : {interval, partner}) {
        if (!target) continue;
        if (begin)
            target->SetMin(value);
        else
            target->SetMax(value);
    }
}

void TTeskDataSetFrame::SetRange(TRangeKind kind, double begin, double end)
{
    const TIntervalPlace master = views::MasterOf(kind);
    TInterval* partner = nullptr;
    if (const std::optional<TIntervalPlace> place = views::CouplingPartner(master)) partner = IntervalAt(*place);
    // Both ends are set in one call on the master and on its partner.
    for (TInterval* target : {IntervalAt(master), partner})
        if (target) target->SetInterval(begin, end);
}

void TTeskDataSetFrame::SetRangeBegin(TRangeKind kind, double value)
{
    SetRangeSide(kind, value, true);
}

void TTeskDataSetFrame::SetRangeEnd(TRangeKind kind, double value)
{
    SetRangeSide(kind, value, false);
}

double TTeskDataSetFrame::GetSlidingRangeBegin() const
{
    return RangeBegin(TRangeKind::Sliding);
}
double TTeskDataSetFrame::GetSlidingRangeEnd() const
{
    return RangeEnd(TRangeKind::Sliding);
}
double TTeskDataSetFrame::GetInitialRangeBegin() const
{
    return RangeBegin(TRangeKind::Initial);
}
double TTeskDataSetFrame::GetInitialRangeEnd() const
{
    return RangeEnd(TRangeKind::Initial);
}
double TTeskDataSetFrame::GetCompoundRangeBegin() const
{
    return RangeBegin(TRangeKind::Compound);
}
double TTeskDataSetFrame::GetCompoundRangeEnd() const
{
    return RangeEnd(TRangeKind::Compound);
}
double TTeskDataSetFrame::GetBackgroundRangeBegin() const
{
    return RangeBegin(TRangeKind::Background);
}
double TTeskDataSetFrame::GetBackgroundRangeEnd() const
{
    return RangeEnd(TRangeKind::Background);
}
void TTeskDataSetFrame::SetSlidingRangeBegin(double value)
{
    SetRangeBegin(TRangeKind::Sliding, value);
}
void TTeskDataSetFrame::SetSlidingRangeEnd(double value)
{
    SetRangeEnd(TRangeKind::Sliding, value);
}
void TTeskDataSetFrame::SetInitialRangeBegin(double value)
{
    SetRangeBegin(TRangeKind::Initial, value);
}
void TTeskDataSetFrame::SetInitialRangeEnd(double value)
{
    SetRangeEnd(TRangeKind::Initial, value);
}
void TTeskDataSetFrame::SetCompoundRangeBegin(double value)
{
    SetRangeBegin(TRangeKind::Compound, value);
}
void TTeskDataSetFrame::SetCompoundRangeEnd(double value)
{
    SetRangeEnd(TRangeKind::Compound, value);
}
void TTeskDataSetFrame::SetBackgroundRangeBegin(double value)
{
    SetRangeBegin(TRangeKind::Background, value);
}
void TTeskDataSetFrame::SetBackgroundRangeEnd(double value)
{
    SetRangeEnd(TRangeKind::Background, value);
}

// ---------------------------------------------------------------- bursts

void TTeskDataSetFrame::HighlightBursts()
{
    // Each series is first reset to the default colour, then every selected burst line that
    // BurstOfLine can read marks its points yellow. Only the sample tab's non-empty channel series
    // and its total take part.
    const TTabParts& sample = Tab(0);
    std::vector<gui::TChartSeries*> targets;
    for (int i = 0; i < sample.ChannelsChart->SeriesCount(); ++i)
        if (sample.ChannelsChart->Series(i)->Count() > 0) targets.push_back(sample.ChannelsChart->Series(i));
    targets.push_back(sample.TotalSeries);
    for (gui::TChartSeries* series : targets) {
        for (int k = 0; k < series->Count(); ++k) series->SetValueColor(k, gui::clDefaultPointColor);
        const std::vector<double>& times = series->XValues();
        for (int line = 0; line < FSelectedBursts->Count(); ++line) {
            const auto burst = views::BurstOfLine(FSelectedBursts->Strings(line));
            if (!burst) continue;
            const views::TPointRange range =
                views::ColorRange(times.data(), series->Count(), burst->first, burst->second);
            // ColorRange gives a half-open range, so Last itself stays uncoloured.
            for (int k = range.First; k < range.Last; ++k) series->SetValueColor(k, clYellow);
        }
        series->Repaint();
    }
}

void TTeskDataSetFrame::ClearBurstHighlight()
{
    // Only the sample tab's channels and total charts carry burst colours, so only their series
    // are reset.
    for (gui::TChart* chart : {Tab(0).ChannelsChart, Tab(0).TotalChart})
        for (int i = 0; i < chart->SeriesCount(); ++i) {
            gui::TChartSeries* series = chart->Series(i);
            for (int k = 0; k < series->Count(); ++k) series->SetValueColor(k, gui::clDefaultPointColor);
            series->Repaint();
        }
}

// ---------------------------------------------------------------- chart commands

int TTeskDataSetFrame::TabOfChart(const gui::TChart* chart) const
{
    // A null chart, or one from outside this frame, gives -1.
    if (!chart) return -1;
    for (int tab = 0; tab < static_cast<int>(Tabs.size()); ++tab) {
        const TTabParts& t = Tab(tab);
        if (chart == t.ChannelsChart || chart == t.TotalChart || (t.CalculatedChart && chart == t.CalculatedChart))
            return tab;
    }
    return -1;
}

TIntervalManager* TTeskDataSetFrame::ManagerOfChart(const gui::TChart* chart) const
{
    const int tab = TabOfChart(chart);
    if (tab < 0) return nullptr;
    const TTabParts& t = Tab(tab);
    return chart == t.ChannelsChart ? t.ChannelsManager : chart == t.TotalChart ? t.TotalManager : nullptr;
}

TFlowCalculator* TTeskDataSetFrame::CalculatorOfChart(const gui::TChart* chart) const
{
    const int tab = TabOfChart(chart);
    return tab < 0 ? nullptr : CalculatorOf(tab);
}

void TTeskDataSetFrame::ChartsPopupMenuPopup()
{
    // On the calculated chart the interval items are hidden. Elsewhere they are enabled only when
    // the chart's manager holds intervals.
    const bool derived = FPopupChart && FPopupChart == Tab(0).CalculatedChart;
    TIntervalManager* manager = ManagerOfChart(FPopupChart);
    const bool hasIntervals = manager && manager->GetIntervalCount() > 0;
    for (QAction* action : {CustomizeMarkers1, CalculatePhotonsCount, ApplystoredSelection1}) {
        action->setVisible(!derived);
        action->setEnabled(hasIntervals);
    }
    // Calculate Photons Count also stays off while pass commands are disabled; Clear Bursts
    // Selection is never changed here.
    if (!PassCommandsEnabled) CalculatePhotonsCount->setEnabled(false);
}

void TTeskDataSetFrame::SetPassCommandsEnabled(bool enabled)
{
    PassCommandsEnabled = enabled;
    for (const auto& t : Tabs) {
        t->LogBtn->setEnabled(enabled);
        t->RedrawBtn->setEnabled(enabled);
    }
    // Enabling does not turn Calculate Photons Count back on; the next popup decides that from the
    // chart's intervals.
    if (!enabled) CalculatePhotonsCount->setEnabled(false);
}

void TTeskDataSetFrame::SetTeskSelectionEnabled(bool enabled)
{
    Tab(0).TeskSelectionBtn->setEnabled(enabled);
}

bool TTeskDataSetFrame::IsLogarithmic(int tab) const
{
    return Tab(tab).LogBtn->isChecked();
}

gui::TChart* TTeskDataSetFrame::ChannelsChart(int tab) const
{
    return Tab(tab).ChannelsChart;
}

gui::TChart* TTeskDataSetFrame::TotalChart(int tab) const
{
    return Tab(tab).TotalChart;
}

gui::TChart* TTeskDataSetFrame::CalculatedChart() const
{
    return Tab(0).CalculatedChart;
}

gui::TChartZooming* TTeskDataSetFrame::Zooming(int tab) const
{
    return Tab(tab).Zooming.get();
}

void TTeskDataSetFrame::Defaultview1Click()
{
    if (FPopupChart) FPopupChart->UndoZoom();
}

void TTeskDataSetFrame::CustomizeChartClick()
{
    if (FPopupChart) views::ShowChartConfigDialog(FPopupChart, views::ccAllPages);
}

void TTeskDataSetFrame::CustomizeMarkers1Click()
{
    TIntervalManager* manager = ManagerOfChart(FPopupChart);
    if (!manager) return;
    manager->EditIntervalLine();
    // After an edit the same intervals are copied to the tab's other chart. The sample tab copies
    // only when the partner holds exactly two intervals, the other tabs when it holds at least
    // one.
    const int tab = TabOfChart(FPopupChart);
    const TTabParts& t = Tab(tab);
    TIntervalManager* partner = manager == t.ChannelsManager ? t.TotalManager : t.ChannelsManager;
    const int count = views::IntervalsOfTab(static_cast<TFrameTab>(tab));
    const bool copy = tab == 0 ? partner->GetIntervalCount() == 2 : partner->GetIntervalCount() >= 1;
    if (!copy) return;
    for (int i = 0; i < count && i < manager->GetIntervalCount(); ++i) {
        const TInterval* edited = manager->GetInterval(i);
        partner->GetInterval(i)->SetInterval(edited->GetMin(), edited->GetMax());
    }
}

void TTeskDataSetFrame::ApplystoredSelection1Click()
{
    const int tab = TabOfChart(FPopupChart);
    TIntervalManager* manager = ManagerOfChart(FPopupChart);
    // Nothing happens for a chart outside the frame, a chart without intervals, or when no reader
    // of stored ranges is bound.
    if (tab < 0 || !manager || manager->GetIntervalCount() == 0 || !FBinding.OnReadStoredRanges) return;
    const std::vector<views::TRangeKey> table = views::StoredRangeKeyTable(static_cast<TFrameTab>(tab));
    const std::vector<std::string> keys = views::StoredRangeKeys(static_cast<TFrameTab>(tab));
    std::vector<std::optional<double>> values;
    if (!FBinding.OnReadStoredRanges(keys, values)) return;
    // Missing values become empty optionals, so every key has an entry. Table entries i and i + 1
    // are the begin and end of one range kind.
    values.resize(keys.size());
    // Both ends of a range are applied together, in the order that lets
    // the stored range replace the current one whatever their positions.
    for (std::size_t i = 0; i + 1 < table.size(); i += 2) {
        const TRangeKind kind = table[i].Kind;
        for (const views::TRangeStep& step :
             views::StoredRangeSteps(RangeBegin(kind), RangeEnd(kind), values[i], values[i + 1])) {
            if (step.Begin)
                SetRangeBegin(kind, step.Value);
            else
                SetRangeEnd(kind, step.Value);
        }
    }
}

void TTeskDataSetFrame::ClearBurstsSelection2Click()
{
    ClearBurstHighlight();
}

void TTeskDataSetFrame::CalculatePhotonsCountClick()
{
    TIntervalManager* manager = ManagerOfChart(FPopupChart);
    // The handler gets the chart's manager and the calculator of its tab, which may be null.
    if (manager && FBinding.OnCalculatePhotonsCount)
        FBinding.OnCalculatePhotonsCount(manager, FPopupChart, CalculatorOfChart(FPopupChart));
}

void TTeskDataSetFrame::TeskSelectionBtnClick()
{
    // The Tesk button stays disabled until SetTeskSelectionEnabled turns it on.
    if (FBinding.OnTeskSelection) FBinding.OnTeskSelection();
}
