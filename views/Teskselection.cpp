/*
 * Lets the user mark bursts, which are time ranges of high or low signal, on a sample's trace and
 * hands them to the owning frame. A redraw runs the frame's shared flow calculator once, building
 * either an intensity trace (photons per bin) or a time-lag trace (points of a fixed photon
 * count). It then draws the trace as bars and clamps three interval markers (selection, burst,
 * background) and a level band to it. Automatic selection searches the trace inside the selection
 * range and level band, while Add and Update count the photons inside the burst marker with a
 * separate calculator pass. The grid is the only store of bursts; Apply writes them to the frame
 * as "begin=end" strings, sorted by begin. InstallTeskSelection makes one form per frame, created
 * and Reset on first use and reused afterwards.
 */
#include "views/Teskselection.h"

#include <QAction>
#include <QEvent>
#include <QFocusEvent>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

#include "views/rules/Burstroutines.h"
#include "views/Chartsettings.h"
#include "views/Passcharacteristics.h"
#include "views/Progresshook.h"
#include "SysLib/Conversions.h"
#include "flow/Flowcalculator.h"
#include "flow/Flowintensity.h"
#include "views/rules/Frameselection.h"
#include "components/Intervalmanager.h"
#include "views/Photonscount.h"
#include "session/Tdsinfo.h"
#include "views/Teskdatasetframe.h"
#include "views/rules/Teskdatasetframetraces.h"
#include "gui/Chart.h"
#include "gui/Chartexport.h"
#include "gui/Dialogs.h"
#include "gui/Hourglass.h"
#include "gui/Mdspinedit.h"
#include "gui/Objectnames.h"
#include "gui/Qtmessagebox.h"
#include "gui/Stringgrid.h"
#include "rtl/Memoryfailure.h"
#include "rtl/Exceptions.h"
#include "rtl/Filepaths.h"
#include "rtl/Hooks.h"
#include "rtl/Messagebox.h"
#include "rtl/Numbertext.h"
#include "rtl/Passguard.h"

namespace {

// Marker colours: white for the selection range, yellow for the burst range and aqua for the
// background range. Red marks the bars inside a listed burst, and lime is the trace's own bar
// colour.
const QColor clWhite(0xFF, 0xFF, 0xFF);
const QColor clYellow(0xFF, 0xFF, 0x00);
const QColor clAqua(0x00, 0xFF, 0xFF);
const QColor clLime(0x00, 0xFF, 0x00);
const QColor clRed(0xFF, 0x00, 0x00);

// Indices into TeskIntervalManager, valid only because the constructor adds the three intervals in
// exactly this order.
constexpr int SelectionRange = 0;
constexpr int BurstRange = 1;
constexpr int BackgroundRange = 2;

QToolButton* NewToolButton(const QString& caption, const QString& hint, bool checkable, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(caption);
    button->setToolTip(hint);
    button->setCheckable(checkable);
    return button;
}

QPushButton* NewButton(const QString& caption, const QString& hint, QWidget* parent)
{
    auto* button = new QPushButton(caption, parent);
    button->setToolTip(hint);
    return button;
}

// The longest duration over all routing channels, or 0 when the source has no channels.
double FlowDuration(TFlowSource* source)
{
    double duration = 0;
    for (int channel = 0; channel < source->RoutingChannelsCount; ++channel)
        duration = std::max(duration, source->GetDuration(channel));
    return duration;
}

// Text for the hidden grid columns 4 and 5. Later code parses it back with TryStrToFloat and
// Floats, unlike the visible columns, which are rounded to 6 decimals.
QString FloatText(double value)
{
    return QString::fromStdString(rtl::FloatToStr(value));
}

}  // namespace

// ---------------------------------------------------------------- construction

TTeskSelectionForm::TTeskSelectionForm(QWidget* owner, TTeskDataSetFrame* frame) : QDialog(owner), Frame(frame)
{
    setObjectName(QStringLiteral("TeskSelectionForm"));
    setWindowTitle(QStringLiteral("Bursts Selection"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMaximizeButtonHint);
    resize(900, 620);

    // Left column: selection groups and the grid.
    AutoGroupBox = new QGroupBox(QStringLiteral(" Automatic Burst Selection "), this);
    // Enabled only after a redraw yields at least two trace points, since AutoBtnClick needs a
    // step to the trace's end.
    AutoBtn =
        NewButton(QStringLiteral("Select"), QStringLiteral("Perform automatical selection of bursts"), AutoGroupBox);
    // The least photon count a found burst must hold. Reset raises its maximum to the total photon
    // count.
    MinPhCountEdit = new gui::TMDSpinEdit(AutoGroupBox);
    MinPhCountEdit->SetIncrement(2);
    MinPhCountEdit->SetMinValue(1);
    MinPhCountEdit->SetMaxValue(1000000000);
    MinPhCountEdit->SetValue(1000);
    {
        auto* layout = new QHBoxLayout(AutoGroupBox);
        layout->addWidget(AutoBtn);
        layout->addSpacing(8);
        layout->addWidget(new QLabel(QStringLiteral("Min Photon Count:"), AutoGroupBox));
        layout->addWidget(MinPhCountEdit, 1);
    }
    auto* manualBox = new QGroupBox(QStringLiteral(" Manual Bursts Selection "), this);
    AddBtn = NewButton(QStringLiteral("Add"), QStringLiteral("Add burst"), manualBox);
    DeleteBtn = NewButton(QStringLiteral("Delete"), QStringLiteral("Delete selected (in the grid) burst"), manualBox);
    UpdateBtn = NewButton(QStringLiteral("Update"), QStringLiteral("Update selected (in the grid) burst"), manualBox);
    ClearBtn = NewButton(QStringLiteral("Clear"), QStringLiteral("Clear all selected bursts"), manualBox);
    {
        auto* layout = new QHBoxLayout(manualBox);
        for (QPushButton* button : {AddBtn, DeleteBtn, UpdateBtn, ClearBtn}) layout->addWidget(button);
    }
    auto* burstsBox = new QGroupBox(QStringLiteral(" Bursts "), this);
    BurstsStringGrid = new gui::TAdvStringGrid(burstsBox);
    BurstsStringGrid->setObjectName(QStringLiteral("BurstsStringGrid"));
    // Columns 0 to 3 are shown: number, begin, end and photons. Columns 4 and 5 are hidden and
    // hold begin and end as FloatText; every method that needs a burst's limits reads these, never
    // the rounded visible text.
    BurstsStringGrid->SetColCount(6);
    // One header row plus one data row, which is never removed. An empty row 1 means there are no
    // bursts (see GridHoldsBursts).
    BurstsStringGrid->SetRowCount(2);
    BurstsStringGrid->SetFixedRows(1);
    BurstsStringGrid->SetFixedCols(0);
    BurstsStringGrid->ColumnHeaders = {QStringLiteral("#"),
                                       QStringLiteral("Begin, sec"),
                                       QStringLiteral("End, sec"),
                                       QStringLiteral("Photons"),
                                       QString(),
                                       QString()};
    BurstsStringGrid->ShowColumnHeaders();
    BurstsStringGrid->HideColumn(4);
    BurstsStringGrid->HideColumn(5);
    BurstsStringGrid->setColumnWidth(0, 36);
    BurstsStringGrid->setColumnWidth(1, 90);
    BurstsStringGrid->setColumnWidth(2, 90);
    BurstsStringGrid->setColumnWidth(3, 80);
    BurstsStringGrid->horizontalHeader()->setStretchLastSection(true);
    // The list is written by the form only.
    BurstsStringGrid->OnCanEditCell = [](gui::TAdvStringGrid*, int, int, bool& canEdit) { canEdit = false; };
    // The right-click menu lists the widget's own actions, which are the two exports added below.
    BurstsStringGrid->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* exportCsv = new QAction(QStringLiteral("Export to CSV file"), BurstsStringGrid);
    auto* exportAscii = new QAction(QStringLiteral("Export to ASCII file"), BurstsStringGrid);
    connect(exportCsv, &QAction::triggered, this, [this] { ExportBursts(true); });
    connect(exportAscii, &QAction::triggered, this, [this] { ExportBursts(false); });
    BurstsStringGrid->addAction(exportCsv);
    BurstsStringGrid->addAction(exportAscii);
    // Driven from 0 to 100 by ReportProgress during each calculator pass, and put back to 0 when a
    // pass ends.
    ProgressBar = new QProgressBar(burstsBox);
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);
    ProgressBar->setMaximumHeight(12);
    {
        auto* layout = new QVBoxLayout(burstsBox);
        layout->addWidget(BurstsStringGrid, 1);
        layout->addWidget(ProgressBar);
    }

    // Right: the trace.
    auto* chartBox = new QGroupBox(QStringLiteral(" Sample Total Macro Time "), this);
    TeskRedrawBtn = NewToolButton(QStringLiteral("Redraw"), QStringLiteral("Redraw Charts"), false, chartBox);
    TeskLogModeBtn =
        NewToolButton(QStringLiteral("Log"), QStringLiteral("Logarithmic scale of Y axis"), true, chartBox);
    FilterBtn = NewToolButton(QStringLiteral("Lee Filter"), QStringLiteral("Apply Lee Filter"), true, chartBox);
    // Half width of the Lee filter in points. Each redraw lowers its maximum to half the drawn
    // points.
    FilterWidthUpDown = new QSpinBox(chartBox);
    FilterWidthUpDown->setRange(1, 1000000000);
    FilterWidthUpDown->setValue(20);
    IntensityRadioButton = new QRadioButton(QStringLiteral("Intensity"), chartBox);
    TimeLagRadioButton = new QRadioButton(QStringLiteral("Time Lag"), chartBox);
    // Time lag is the starting mode. IntensityPanel is hidden below to match, and
    // IntensityRadioButtonClick keeps the two panels in step afterwards.
    TimeLagRadioButton->setChecked(true);
    IntensityPanel = new QWidget(chartBox);
    TeskChannelsRadioButton = new QRadioButton(QStringLiteral("Bins Number:"), IntensityPanel);
    TeskChannelsRadioButton->setChecked(true);
    TeskBinsNumberEdit = new gui::TMDSpinEdit(IntensityPanel);
    TeskBinsNumberEdit->SetIncrement(2);
    TeskBinsNumberEdit->SetMinValue(2);
    // Capped by the trace limit here; FormShow narrows the cap further by what the sample's clock
    // allows.
    TeskBinsNumberEdit->SetMaxValue(views::MaximumTraceBins);
    TeskBinsNumberEdit->SetValue(1000);
    TeskBinTimeRadioButton = new QRadioButton(QStringLiteral("Bin Time:"), IntensityPanel);
    // Shows the sample duration divided by the bin count. Text typed here is turned back into a
    // bin count by TeskBinTimeEditExit.
    TeskBinTimeEdit = new QLineEdit(QStringLiteral("0"), IntensityPanel);
    {
        auto* layout = new QHBoxLayout(IntensityPanel);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(TeskChannelsRadioButton);
        layout->addWidget(TeskBinsNumberEdit);
        layout->addWidget(TeskBinTimeRadioButton);
        layout->addWidget(TeskBinTimeEdit);
        layout->addStretch(1);
    }
    TimeLagPanel = new QWidget(chartBox);
    AvgPhotonCountUpDown = new QSpinBox(TimeLagPanel);
    // BoundPhotonsPerPoint later narrows this range by the sample's photon count.
    AvgPhotonCountUpDown->setRange(LeastAvgPhotonCount, MostAvgPhotonCount);
    AvgPhotonCountUpDown->setValue(200);
    {
        auto* layout = new QHBoxLayout(TimeLagPanel);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new QLabel(QStringLiteral("Photons count for averaging:"), TimeLagPanel));
        layout->addWidget(AvgPhotonCountUpDown);
        layout->addStretch(1);
    }
    IntensityPanel->setVisible(false);

    TeskChart = new gui::TChart(chartBox);
    TeskChart->SetName(QStringLiteral("TeskChart"));
    TeskChart->SetLegendVisible(false);
    TeskChart->setMinimumHeight(200);
    // Its X values are the trace times that ColorBurst matches against burst limits.
    TeskSeries = TeskChart->AddSeries(gui::TSeriesKind::Bar);
    TeskSeries->SetTitle(QStringLiteral("Sample Total Macro Time"));
    TeskSeries->SetBarWidthPercent(100);
    TeskSeries->SetOutlineColor(QColor());
    TeskSeries->SetColor(clLime);
    {
        auto* tools = new QHBoxLayout;
        tools->addWidget(TeskRedrawBtn);
        tools->addWidget(TeskLogModeBtn);
        tools->addSpacing(8);
        tools->addWidget(FilterBtn);
        tools->addWidget(new QLabel(QStringLiteral("Filter half width:"), chartBox));
        tools->addWidget(FilterWidthUpDown);
        tools->addSpacing(12);
        tools->addWidget(IntensityRadioButton);
        tools->addWidget(TimeLagRadioButton);
        tools->addStretch(1);
        auto* layout = new QVBoxLayout(chartBox);
        layout->addLayout(tools);
        layout->addWidget(IntensityPanel);
        layout->addWidget(TimeLagPanel);
        layout->addWidget(TeskChart, 1);
    }

    // The default button, so Return anywhere in the form presses Apply unless eventFilter stops
    // the key first.
    ApplyButton = NewButton(QStringLiteral("Apply"), QString(), this);
    ApplyButton->setDefault(true);
    CloseBtn = NewButton(QStringLiteral("Close"), QString(), this);

    auto* left = new QWidget(this);
    {
        auto* layout = new QVBoxLayout(left);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(AutoGroupBox);
        layout->addWidget(manualBox);
        layout->addWidget(burstsBox, 1);
    }
    // The bursts' columns need 330 pixels; set on the column itself, that
    // minimum would replace the layout's own, and the splitter could squeeze
    // the automatic selection's row below its label in a larger font.
    burstsBox->setMinimumWidth(330);
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(left);
    splitter->addWidget(chartBox);
    // Extra width from resizing goes to the chart column, not the grid column.
    splitter->setStretchFactor(1, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(ApplyButton);
    bottom->addWidget(CloseBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter, 1);
    layout->addLayout(bottom);

    // Intervals and the level band.
    TeskIntervalManager = new TIntervalManager(this);
    TeskIntervalManager->SetAssociate(TeskChart);
    TeskIntervalManager->AddInterval(QStringLiteral("Selection range"), lsDash, 6, clWhite);
    TeskIntervalManager->AddInterval(QStringLiteral("Burst range"), lsDashDot, 18, clYellow);
    TeskIntervalManager->AddInterval(QStringLiteral("Background range"), lsDash, 12, clAqua);
    // Vertical band giving the level range used by automatic selection. It is clamped to the left
    // axis on every redraw.
    LevelBand = TeskIntervalManager->AddVInterval();

    // Popup.
    ChartsPopupMenu = new QMenu(this);
    ChartsPopupMenu->addAction(QStringLiteral("Customize Markers..."), this, [this] { CustomizeMarkers1Click(); });
    ChartsPopupMenu->addAction(QStringLiteral("Calculate Photons Count..."), this,
                               [this] { CalculatePhotonsCountClick(); });
    ChartsPopupMenu->addAction(QStringLiteral("Default view"), this, [this] { TeskChart->UndoZoom(); });
    views::AddCustomizeChartItem(ChartsPopupMenu, [this] { return TeskChart; });
    ChartsPopupMenu->addSeparator();
    ChartsPopupMenu->addAction(QStringLiteral("Export to ASCII file"), this, [this] { ExportChartToText(); });
    ChartsPopupMenu->addAction(QStringLiteral("Copy to Clipboard"), this,
                               [this] { gui::CopyChartPicture(*TeskChart); });
    ChartsPopupMenu->addAction(QStringLiteral("Save to BMP file"), this, [this] { SaveChartPicture(); });
    ChartsPopupMenu->addSeparator();
    // The settings items are held by a shared pointer, so the copied OnPopup lambda keeps them
    // alive; the lambda refreshes their state just before the menu opens.
    auto items = std::make_shared<views::TChartPopupItems>(
        views::AddChartSettingsItems(ChartsPopupMenu, [this] { return TeskChart; }));
    TeskChart->SetPopupMenu(ChartsPopupMenu);
    TeskChart->OnPopup = [this, items](gui::TChart*, const QPoint&) {
        views::UpdateChartSettingsItems(*items, TeskChart);
    };

    // The parts are found by their names, as a user's tools find them.
    gui::SetObjectNames({
        {AutoGroupBox, "AutoGroupBox"},
        {AutoBtn, "AutoBtn"},
        {MinPhCountEdit, "MinPhCountEdit"},
        {AddBtn, "AddBtn"},
        {DeleteBtn, "DeleteBtn"},
        {UpdateBtn, "UpdateBtn"},
        {ClearBtn, "ClearBtn"},
        {ProgressBar, "ProgressBar"},
        {TeskIntervalManager, "TeskIntervalManager"},
        {TeskRedrawBtn, "TeskRedrawBtn"},
        {TeskLogModeBtn, "TeskLogModeBtn"},
        {FilterBtn, "FilterBtn"},
        {FilterWidthUpDown, "FilterWidthUpDown"},
        {IntensityRadioButton, "IntensityRadioButton"},
        {TimeLagRadioButton, "TimeLagRadioButton"},
        {IntensityPanel, "IntensityPanel"},
        {TimeLagPanel, "TimeLagPanel"},
        {TeskChannelsRadioButton, "TeskChannelsRadioButton"},
        {TeskBinsNumberEdit, "TeskBinsNumberEdit"},
        {TeskBinTimeRadioButton, "TeskBinTimeRadioButton"},
        {TeskBinTimeEdit, "TeskBinTimeEdit"},
        {AvgPhotonCountUpDown, "AvgPhotonCountUpDown"},
        {ApplyButton, "ApplyButton"},
        {CloseBtn, "CloseBtn"},
        {ChartsPopupMenu, "ChartsPopupMenu"},
    });

    // Handlers.
    connect(TeskRedrawBtn, &QToolButton::clicked, this, [this] { TeskRedrawBtnClick(); });
    // Toggling log scale or the filter recomputes the whole trace, because filtering rewrites
    // TraceY in place and the unfiltered values are gone.
    connect(TeskLogModeBtn, &QToolButton::clicked, this, [this] { TeskRedrawBtnClick(); });
    connect(FilterBtn, &QToolButton::clicked, this, [this] { TeskRedrawBtnClick(); });
    connect(IntensityRadioButton, &QRadioButton::toggled, this, [this] { IntensityRadioButtonClick(); });
    // Keeps the bin time text in step with the bin count as it is typed. If the spin edit holds no
    // line edit, the text follows only through RefreshBinTimeText calls elsewhere.
    if (QLineEdit* binsText = TeskBinsNumberEdit->findChild<QLineEdit*>())
        connect(binsText, &QLineEdit::textChanged, this, [this] { TeskBinsNumberEditChange(); });
    // Entering the bin count chooses the bins-number way of binning, just as focusing the bin time
    // edit chooses the other way.
    TeskBinsNumberEdit->OnEnter = [this](gui::TMDSpinEdit*) { TeskChannelsRadioButton->setChecked(true); };
    // Left by Return or by the focus moving on within the window (see eventFilter).
    TeskBinTimeEdit->installEventFilter(this);
    connect(TeskChannelsRadioButton, &QRadioButton::clicked, this, [this] { TeskBinsNumberEdit->setFocus(); });
    connect(TeskBinTimeRadioButton, &QRadioButton::clicked, this, [this] { TeskBinTimeEdit->setFocus(); });
    connect(AutoBtn, &QPushButton::clicked, this, [this] { AutoBtnClick(); });
    connect(AddBtn, &QPushButton::clicked, this, [this] { AddBtnClick(); });
    connect(DeleteBtn, &QPushButton::clicked, this, [this] { DeleteBtnClick(); });
    connect(UpdateBtn, &QPushButton::clicked, this, [this] { UpdateBtnClick(); });
    connect(ClearBtn, &QPushButton::clicked, this, [this] { ClearBtnClick(); });
    // Qt passes row before column while the handler takes column first. The call is skipped while
    // SelectHandlerAttached is false, so the form's own grid rewrites never move the burst marker.
    connect(BurstsStringGrid, &QTableWidget::currentCellChanged, this, [this](int row, int col, int, int) {
        if (SelectHandlerAttached) BurstsStringGridSelectCell(col, row);
    });
    connect(ApplyButton, &QPushButton::clicked, this, [this] { ApplyButtonClick(); });
    // Rejecting leaves the frame's selected bursts and range as they were.
    connect(CloseBtn, &QPushButton::clicked, this, [this] { reject(); });

    // The grid starts empty, so Delete, Update and Clear start disabled.
    EnableEditButtons();
    AutoBtn->setEnabled(false);
}

TTeskSelectionForm::~TTeskSelectionForm()
{
    // The markers live on the chart; take them off before it goes.
    while (TeskIntervalManager->GetIntervalCount() > 0) TeskIntervalManager->DeleteInterval(0);
    while (TeskIntervalManager->GetVIntervalCount() > 0) TeskIntervalManager->DeleteVInterval(0);
}

// ---------------------------------------------------------------- state

void TTeskSelectionForm::Reset()
{
    // Makes the next redraw that yields a trace spread every marker over the whole sample and fit
    // the level band.
    FirstShow = true;
    TFlowCalculator* calculator = Frame->Binding().SampleCalculator;
    // Limits are refreshed only when a source and a positive duration exist; otherwise the
    // previous limits stay.
    if (calculator && calculator->GetFlowSource() && Frame->SampleDuration() > 0) {
        BoundPhotonsPerPoint();
        const double total = TotalPhotonsCount();
        // A photon total above INT_MAX is held at INT_MAX, and a total of 0 or 1 is raised to 2.
        MinPhCountEdit->SetMaxValue(static_cast<int>(std::clamp(total, 2.0, static_cast<double>(INT_MAX))));
        // Chooses bins so that each one averages the photons per point, e.g. 200000 photons / 200
        // gives 1000 bins.
        TeskBinsNumberEdit->SetValue(
            static_cast<int>(std::min<double>(INT_MAX, std::floor(total / AvgPhotonCountUpDown->value()))));
        RefreshBinTimeText();
    }
    FilterBtn->setChecked(false);
    TeskLogModeBtn->setChecked(false);
    TeskSeries->Clear();
    TeskChart->UndoZoom();
    TraceX.clear();
    TraceY.clear();
    TracePhotons.clear();
    TraceCount = 0;
    AutoBtn->setEnabled(false);
    // With the series already empty this only resets the grid to one blank row and updates the
    // edit buttons.
    ClearBtnClick();
}

void TTeskSelectionForm::BoundPhotonsPerPoint()
{
    // The time-lag trace is bounded as the intensity trace is: its spin box
    // offers no count of photons per point that would make more points
    // than a trace may have, and shows the count used.
    const int least = views::LeastPhotonsPerPoint(TotalPhotonsCount(), LeastAvgPhotonCount);
    // Taking the larger of least and MostAvgPhotonCount keeps the range from being inverted when a
    // small sample needs more photons per point than the usual maximum.
    AvgPhotonCountUpDown->setRange(least, std::max(least, MostAvgPhotonCount));
}

double TTeskSelectionForm::TotalPhotonsCount() const
{
    TFlowSource* source =
        Frame->Binding().SampleCalculator ? Frame->Binding().SampleCalculator->GetFlowSource() : nullptr;
    // Returns 0 without a source or data set info. Only the time-lag routers are summed, so this
    // matches the photons the time-lag trace can use.
    if (!source || !Frame->Binding().DataSetInfo) return 0;
    double total = 0;
    for (int router : views::TimeLagRouters(*Frame->Binding().DataSetInfo, source->RoutingChannelsCount))
        total += source->GetPhotonsCount(router);
    return total;
}

void TTeskSelectionForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TTeskSelectionForm::FormShow()
{
    // Redraws first; the bottom axis is then set to the sample span whatever the redraw did with
    // it.
    TeskRedrawBtnClick();
    TeskChart->BottomAxis()->SetMinMax(0, Frame->SampleDuration());
    TFlowSource* source =
        Frame->Binding().SampleCalculator ? Frame->Binding().SampleCalculator->GetFlowSource() : nullptr;
    if (source && Frame->SampleDuration() > 0) {
        // The maximum bin count may be unknown, and then the cap is left alone. Otherwise the cap
        // stays at least one above the minimum: a maximum of 1 with a minimum of 2 gives a cap of
        // 3.
        const std::optional<int> maximum = views::MaximumBinsCount(Frame->SampleDuration(), source->MTClock);
        if (maximum)
            TeskBinsNumberEdit->SetMaxValue(
                std::max(std::min(*maximum, views::MaximumTraceBins), TeskBinsNumberEdit->MinValue() + 1));
    }
    RefreshBinTimeText();
    BurstsStringGrid->setFocus();
}

void TTeskSelectionForm::IntensityRadioButtonClick()
{
    IntensityPanel->setVisible(IntensityRadioButton->isChecked());
    TimeLagPanel->setVisible(!IntensityRadioButton->isChecked());
}

void TTeskSelectionForm::RefreshBinTimeText()
{
    const int bins = TeskBinsNumberEdit->Value();
    // For example, a 10 s sample with 1000 bins shows 0.01. A bin count of zero or less shows 0.
    TeskBinTimeEdit->setText(QString::fromStdString(FormatNumber3(bins > 0 ? Frame->SampleDuration() / bins : 0.0)));
    // Clearing the modified flag means only text the user types is converted back by
    // TeskBinTimeEditExit, never text written here.
    TeskBinTimeEdit->setModified(false);
}

void TTeskSelectionForm::TeskBinsNumberEditChange()
{
    RefreshBinTimeText();
}

void TTeskSelectionForm::TeskBinTimeEditExit(bool afterEdit)
{
    // While its box is pending the refused text is not asked about again
    // (the box itself takes the focus from the edit).
    if (!TeskBinTimeEdit->isModified() || gui::TPostedBoxes::Pending(TeskBinTimeEdit)) return;
    const auto refuse = [&](const std::string& text, const std::string& caption) {
        SayAboutBinTime(TeskBinTimeEdit, text, caption, true, afterEdit);
    };
    // A refused text stays edited: leaving it again asks again.
    const views::TBinTimeResult result =
        views::BinsForBinTime(TeskBinTimeEdit->text().toStdString(), Frame->SampleDuration());
    if (!result.ConvertError.empty())
        refuse(result.ConvertError, "Convert Error");
    else if (!result.Error.empty())
        refuse(result.Error, "Error");
    else if (const std::string fault = views::TraceBinsFault(result.Bins.value_or(0)); !fault.empty())
        refuse(fault, "Error");
    else if (result.Bins) {
        // The count is held to INT_MAX for the spin edit. The text is then rewritten from the
        // count, so it shows the bin time actually used rather than the typed one.
        TeskBinsNumberEdit->SetValue(static_cast<int>(std::min<long long>(*result.Bins, INT_MAX)));
        RefreshBinTimeText();
    }
}

bool TTeskSelectionForm::ReportProgress(int percent)
{
    // The bar is set only when the percentage changes. ProcessMessages keeps the window painting
    // during a pass, which is why TeskRedrawBtnClick guards against being re-entered. The function
    // returns false for every call.
    if (percent != ProgressBar->value()) ProgressBar->setValue(percent);
    rtl::ProcessMessages();
    return false;
}

// ---------------------------------------------------------------- traces

bool TTeskSelectionForm::PassFailed(const std::string& what)
{
    // An empty failure message means the last Calculate succeeded. SampleCalculator must be
    // non-null here, since it is dereferenced unchecked.
    const std::string failure = Frame->Binding().SampleCalculator->FailureMessage();
    if (failure.empty()) return false;
    // A failed pass is shown as its message, never as a flat trace.
    if (Frame->Binding().OnMessage) {
        // OnMessage returns the line it wrote; a blank line is written after it.
        const int line = Frame->Binding().OnMessage(what + ": " + failure, -1);
        Frame->Binding().OnMessage("", line + 1);
    }
    return true;
}

bool TTeskSelectionForm::CalculateIntensityTrace()
{
    // Requires the calculator, its source and the data set info; TeskRedrawBtnClick checks all
    // three before calling.
    TFlowCalculator* calculator = Frame->Binding().SampleCalculator;
    TFlowSource* source = calculator->GetFlowSource();
    calculator->ClearCharacteristics();
    Frame->SetDuration(0, FlowDuration(source));
    // At least two bins, whatever the spin edit holds.
    const int n = std::max(2, TeskBinsNumberEdit->Value());
    // All channel characteristics share one X array, and each channel writes its own Y array.
    TraceX.assign(static_cast<std::size_t>(n), 0.0);
    const std::vector<int> routers = views::TraceRouters(*Frame->Binding().DataSetInfo);
    std::vector<std::vector<double>> channels(routers.size(), std::vector<double>(static_cast<std::size_t>(n)));
    // The characteristics write into TraceX and channels.
    const views::TPassCharacteristics lent(*calculator);
    views::TProgressHookScope hook(*source, [this](int percent) { return ReportProgress(percent); });
    ProgressBar->setValue(0);
    for (std::size_t i = 0; i < routers.size(); ++i) {
        // A characteristic of another type is skipped, and that channel's Y stays all zeros.
        auto* intensity = dynamic_cast<TFlowIntensity*>(calculator->AddCharacteristic("Intensity"));
        if (!intensity) continue;
        intensity->X = TraceX.data();
        intensity->Y = channels[i].data();
        intensity->BinsCount = n;
        // Every channel bins the whole sample into the same n bins, so the X values agree across
        // channels.
        intensity->AddInterval(0, Frame->SampleDuration());
        intensity->SelectChannel(routers[i], true);
    }
    calculator->Calculate();
    ProgressBar->setValue(ProgressBar->maximum());
    if (PassFailed("Bursts Selection")) return false;
    // TraceY is the combined total per bin, and TracePhotons is the photon count per bin that
    // automatic selection uses in intensity mode.
    TraceY = views::BurstTotalTrace(*Frame->Binding().DataSetInfo, channels);
    TracePhotons = views::BurstPhotonTrace(channels);
    // A size mismatch counts as a failed pass, and the caller empties the trace.
    if (TraceY.size() != TraceX.size() || TracePhotons.size() != TraceX.size()) return false;
    TraceCount = n;
    return true;
}

bool TTeskSelectionForm::CalculateTimeLagTrace()
{
    TFlowCalculator* calculator = Frame->Binding().SampleCalculator;
    TFlowSource* source = calculator->GetFlowSource();
    calculator->ClearCharacteristics();
    Frame->SetDuration(0, FlowDuration(source));
    // The range is bounded first, so the value read next is within the limits for this sample.
    BoundPhotonsPerPoint();
    const int perPoint = AvgPhotonCountUpDown->value();
    // For example, 1000000 photons at 200 per point gives 5000 points, capped at MaximumTraceBins.
    // Dividing by at least 1 avoids dividing by zero.
    const int n = static_cast<int>(
        std::min<double>(views::MaximumTraceBins, std::floor(TotalPhotonsCount() / std::max(1, perPoint))));
    TraceX.assign(static_cast<std::size_t>(std::max(n, 0)), 0.0);
    TraceY.assign(static_cast<std::size_t>(std::max(n, 0)), 0.0);
    // The characteristic writes into TraceX and TraceY, which the next
    // redraw reallocates.
    const views::TPassCharacteristics lent(*calculator);
    views::TProgressHookScope hook(*source, [this](int percent) { return ReportProgress(percent); });
    ProgressBar->setValue(0);
    auto* lag = dynamic_cast<TDTIntensity*>(calculator->AddCharacteristic("dT intensity"));
    if (lag) {
        lag->X = TraceX.data();
        lag->Y = TraceY.data();
        // Capacity tells the characteristic how many points TraceX and TraceY can hold.
        lag->Capacity = n;
        lag->PhotonsPerPoint = perPoint;
        for (int router : views::TimeLagRouters(*Frame->Binding().DataSetInfo, source->RoutingChannelsCount))
            lag->SelectChannel(router, true);
        lag->AddInterval(0, Frame->SampleDuration());
    }
    calculator->Calculate();
    ProgressBar->setValue(ProgressBar->maximum());
    // A missing characteristic also counts as a failed pass.
    if (PassFailed("Bursts Selection") || !lag) return false;
    const int points = lag->PointsCount;
    // The pass may produce fewer than n points, so TraceCount, not the array size, bounds every
    // later read of the trace.
    TraceCount = std::min(n, points);
    return true;
}

double TTeskSelectionForm::TraceEnd() const
{
    // TraceLimits has no value for fewer than two points; the trace then ends at its only point's
    // time, or at 0 when it is empty.
    const auto limits = views::TraceLimits(TraceX.data(), TraceCount);
    if (!limits) return TraceCount > 0 ? TraceX[0] : 0.0;
    // An unfiltered time-lag point ends with its group's last photon.
    if (TimeLagRadioButton->isChecked() && !FilterBtn->isChecked())
        return TraceX[static_cast<std::size_t>(TraceCount - 1)] +
               TraceY[static_cast<std::size_t>(TraceCount - 1)] * AvgPhotonCountUpDown->value();
    return limits->second;
}

void TTeskSelectionForm::FillSeries()
{
    const bool log = TeskLogModeBtn->isChecked();
    const bool intensity = IntensityRadioButton->isChecked();
    TeskSeries->Clear();
    for (int k = 0; k < TraceCount; ++k) {
        const double y = TraceY[static_cast<std::size_t>(k)];
        // Intensity values go through TraceValue. A time lag on log scale is log10 of the lag,
        // e.g. 0.001 s gives -3, and a lag of 0 or less is drawn as 0.
        const double value = intensity ? views::TraceValue(y, log) : (log ? (y > 0 ? std::log10(y) : 0.0) : y);
        TeskSeries->AddXY(TraceX[static_cast<std::size_t>(k)], value);
    }
    TeskSeries->SetTitle(intensity ? QStringLiteral("Intensity") : QStringLiteral("TimeLag"));
    TeskChart->LeftAxis()->SetTitle(
        intensity ? (log ? QStringLiteral("log(Counts)") : QStringLiteral("Counts"))
                  : (log ? QStringLiteral("Time lag, log(sec)") : QStringLiteral("Time lag, sec")));
    TeskChart->BottomAxis()->SetTitle(QStringLiteral("Time, sec"));
    const double largest = TeskSeries->Count() > 0 ? TeskSeries->MaxYValue() : 0.0;
    // The label format is chosen from the largest drawn value, or from 0 for an empty series.
    TeskChart->LeftAxis()->SetLabelFormat(QString::fromStdString(NumberFormatPattern(2, largest)));
}

bool TTeskSelectionForm::RefusedWhileRunning()
{
    const TFlowCalculator* calculator = Frame->Binding().SampleCalculator;
    // Returns false without a calculator, so callers go on and handle its absence themselves.
    if (!calculator || !calculator->IsRunning()) return false;
    if (Frame->Binding().OnMessage) {
        // The busy message goes to the frame's message lines, followed by a blank line.
        const int line =
            Frame->Binding().OnMessage(std::string("Bursts Selection: ") + TFlowCalculator::BusyMessage, -1);
        Frame->Binding().OnMessage("", line + 1);
    }
    return true;
}

void TTeskSelectionForm::TeskRedrawBtnClick()
{
    TFlowCalculator* calculator = Frame->Binding().SampleCalculator;
    // Redrawing blocks re-entry, which could come from the message processing in ReportProgress.
    if (Redrawing || RefusedWhileRunning()) return;
    // A pending bin time is taken first, so the pass uses the bin count the user typed.
    if (IntensityRadioButton->isChecked() && TeskBinTimeEdit->hasFocus()) TeskBinTimeEditExit();
    TraceX.clear();
    TraceY.clear();
    TracePhotons.clear();
    TraceCount = 0;
    // The cursor is changed only if no outer caller has already shown the hourglass.
    std::optional<gui::THourglassCursor> hourglass;
    if (!gui::THourglassCursor::IsHourglass()) hourglass.emplace();
    // Redrawing stays set for the rest of the call, and the lambda takes back the progress bar and
    // the button's pressed look when the pass ends.
    const rtl::TPassGuard pass(Redrawing, [this] {
        ProgressBar->setValue(0);
        TeskRedrawBtn->setDown(false);
    });
    TeskRedrawBtn->setDown(true);

    // Without data the controls are disabled and the limits zeroed, and the trace stays empty.
    if (!calculator || !calculator->GetFlowSource() || !Frame->Binding().DataSetInfo) {
        TeskRedrawBtn->setEnabled(false);
        IntensityPanel->setEnabled(false);
        TimeLagPanel->setEnabled(false);
        MinPhCountEdit->SetMaxValue(0);
        TeskBinsNumberEdit->SetMaxValue(0);
        TeskBinTimeEdit->setText(QStringLiteral("0"));
        TeskChart->BottomAxis()->SetMinMax(0, 0);
        AutoBtn->setEnabled(false);
        return;
    }
    const bool ok = IntensityRadioButton->isChecked() ? CalculateIntensityTrace() : CalculateTimeLagTrace();
    // A failed pass leaves an empty trace, which FillSeries then draws as an empty chart.
    if (!ok) {
        TraceCount = 0;
        TraceX.clear();
        TraceY.clear();
        TracePhotons.clear();
    }

    if (FilterBtn->isChecked() && TraceCount > 0) {
        // The background marker chooses the trace points the filter takes as noise; no such points
        // means the markers miss the trace.
        TInterval* background = TeskIntervalManager->GetInterval(BackgroundRange);
        const auto noise =
            views::FilterBackgroundPoints(TraceX.data(), TraceCount, background->GetMin(), background->GetMax());
        if (!noise) {
            rtl::MessageBox("Background Data Markers are out of range.", "Filter Error", rtl::TMsgIcon::Warning,
                            rtl::TMsgButtons::Ok);
            FilterBtn->setChecked(false);
        } else {
            // LeeFilter returns the new point count. The photon trace is cut to match only when it
            // covers the unfiltered trace, which is the intensity case; the time-lag trace has no
            // photon trace.
            const int unfiltered = TraceCount;
            TraceCount = views::LeeFilter(TraceX.data(), TraceY.data(), noise->first, noise->second,
                                          FilterWidthUpDown->value(), TraceCount);
            if (TracePhotons.size() >= static_cast<std::size_t>(unfiltered))
                views::KeepFilteredPoints(TracePhotons.data(), unfiltered, TraceCount);
        }
    }

    TeskChart->UndoZoom();
    FillSeries();
    // Bars stand on 0, so the left axis spans 0 and every value drawn (log
    // time lags are negative and hang below it).
    const auto [low, high] = views::BarAxisRange(TeskSeries->YValues());
    TeskChart->LeftAxis()->SetMinMax(low, high);
    TeskChart->BottomAxis()->SetMinMax(0, Frame->SampleDuration());

    // Rebuilding the series drops all point colours, so every listed burst is reddened again from
    // its hidden limits.
    if (GridHoldsBursts())
        for (int row = 1; row < BurstsStringGrid->RowCount(); ++row)
            ColorBurst(BurstsStringGrid->Floats(4, row), BurstsStringGrid->Floats(5, row), true);

    // For example, 101 drawn points allow a half width of at most 50, and the maximum is never
    // below 1.
    FilterWidthUpDown->setMaximum(std::max(1, (TeskSeries->Count() - 1) / 2));

    // Fewer than two points have no step to the end of the trace: the
    // intervals keep their limits and there is nothing to select in.
    const auto limits = views::TraceLimits(TraceX.data(), TraceCount);
    AutoBtn->setEnabled(limits.has_value());
    if (limits) {
        // Markers are held within the trace's span, and the level band within the left axis range
        // just set.
        for (int i = 0; i < TeskIntervalManager->GetIntervalCount(); ++i)
            TeskIntervalManager->GetInterval(i)->SetLimits(limits->first, limits->second, false);
        TeskChart->Repaint();
        LevelBand->SetLimits(TeskChart->LeftAxis()->Minimum(), TeskChart->LeftAxis()->Maximum(), false);
    }
    // Only the first drawn trace after Reset spreads the markers over the whole sample. Later
    // redraws keep the user's markers and only clamp them.
    if (FirstShow && limits) {
        FirstShow = false;
        for (int i = 0; i < TeskIntervalManager->GetIntervalCount(); ++i)
            TeskIntervalManager->GetInterval(i)->SetInterval(0, Frame->SampleDuration());
        LevelBand->AutoLimits();
    }
}

// ---------------------------------------------------------------- grid

bool TTeskSelectionForm::GridHoldsBursts() const
{
    // True when there is more than one data row, or when the single row has a begin text; a
    // cleared row reads as no bursts.
    return BurstsStringGrid->RowCount() > 2 || !BurstsStringGrid->Cells(1, 1).isEmpty();
}

void TTeskSelectionForm::ColorBurst(double begin, double end, bool marked)
{
    const std::vector<double>& times = TeskSeries->XValues();
    // ColorRange gives the points from First up to, but not including, Last whose times fall in
    // the burst; they turn red or back to the default colour.
    const views::TPointRange range = views::ColorRange(times.data(), TeskSeries->Count(), begin, end);
    for (int k = range.First; k < range.Last; ++k)
        TeskSeries->SetValueColor(k, marked ? clRed : gui::clDefaultPointColor);
    TeskSeries->Repaint();
}

void TTeskSelectionForm::WriteRow(int row, double begin, double end, long long photons)
{
    // Column 0 is left for the callers' AutoNumberCol.
    BurstsStringGrid->SetCells(1, row, QString::fromStdString(rtl::FloatToStrFixed(begin, 6)));
    BurstsStringGrid->SetCells(2, row, QString::fromStdString(rtl::FloatToStrFixed(end, 6)));
    BurstsStringGrid->SetCells(3, row, QString::number(photons));
    BurstsStringGrid->SetCells(4, row, FloatText(begin));
    BurstsStringGrid->SetCells(5, row, FloatText(end));
}

void TTeskSelectionForm::EnableEditButtons()
{
    const bool holds = GridHoldsBursts();
    DeleteBtn->setEnabled(holds);
    UpdateBtn->setEnabled(holds);
    ClearBtn->setEnabled(holds);
}

void TTeskSelectionForm::AutoBtnClick()
{
    // Fewer than two points give no trace end to search up to; AutoBtn is disabled then too.
    if (TraceCount < 2) return;
    gui::THourglassCursor hourglass;
    // A search replaces every listed burst and removes their colours.
    ClearBtnClick();
    TInterval* range = TeskIntervalManager->GetInterval(SelectionRange);
    views::TBurstSearch search;
    search.RangeBegin = range->GetMin();
    search.RangeEnd = range->GetMax();
    search.LevelMin = LevelBand->GetMin();
    search.LevelMax = LevelBand->GetMax();
    search.MinPhotons = MinPhCountEdit->Value();
    // In intensity mode PhotonsPerPoint is 0, and the per-bin photon trace is passed only when it
    // covers every drawn point.
    search.PhotonsPerPoint = IntensityRadioButton->isChecked() ? 0 : AvgPhotonCountUpDown->value();
    if (IntensityRadioButton->isChecked() && TracePhotons.size() >= static_cast<std::size_t>(TraceCount))
        search.Photons = TracePhotons.data();
    search.TraceEnd = TraceEnd();
    const std::vector<views::TBurst> bursts = views::SelectBursts(TraceX.data(), TraceY.data(), TraceCount, search);

    BurstsStringGrid->BeginUpdate();
    // With the handler detached, filling rows does not move the burst marker.
    SelectHandlerAttached = false;
    int row = 1;
    for (const views::TBurst& burst : bursts) {
        // Row 1 is reused for the first burst, and every later burst adds one row.
        if (row >= BurstsStringGrid->RowCount()) BurstsStringGrid->SetRowCount(row + 1);
        WriteRow(row, burst.Begin, burst.End, burst.Photons);
        ColorBurst(burst.Begin, burst.End, true);
        ++row;
    }
    BurstsStringGrid->EndUpdate();
    SelectHandlerAttached = true;
    BurstsStringGrid->SetCurrentCell(1, 1);
    BurstsStringGrid->setFocus();
    if (GridHoldsBursts()) {
        // The burst marker is set to the first burst directly, as moving the current cell to where
        // it already is may not fire the handler.
        TeskIntervalManager->GetInterval(BurstRange)
            ->SetInterval(BurstsStringGrid->Floats(4, 1), BurstsStringGrid->Floats(5, 1));
        BurstsStringGrid->AutoNumberCol(0);
    }
    EnableEditButtons();
    TeskChart->Repaint();
}

long long TTeskSelectionForm::CountRangePhotons()
{
    TFlowCalculator* calculator = Frame->Binding().SampleCalculator;
    // Returns 0 without a source, without a usable characteristic, or when the pass fails.
    if (!calculator || !calculator->GetFlowSource()) return 0;
    TFlowSource* source = calculator->GetFlowSource();
    TInterval* range = TeskIntervalManager->GetInterval(BurstRange);
    // The shared calculator's trace characteristics are replaced by this count, and the next
    // redraw replaces it in turn.
    calculator->ClearCharacteristics();
    auto* count = dynamic_cast<TFlowEventsCount*>(calculator->AddCharacteristic("Flow events count"));
    if (!count) return 0;
    count->AddInterval(range->GetMin(), range->GetMax());
    // Routers that are no configured detector carry other light (or none
    // the user asked for): the automatic selection leaves them out too.
    if (Frame->Binding().DataSetInfo)
        for (int router : views::TraceRouters(*Frame->Binding().DataSetInfo)) count->SelectChannel(router, true);
    views::TProgressHookScope hook(*source, [this](int percent) { return ReportProgress(percent); });
    calculator->Calculate();
    ProgressBar->setValue(ProgressBar->maximum());
    // Shows the bar full and then puts it back to 0, which TeskRedrawBtnClick's guard does for
    // redraws.
    ProgressBar->setValue(0);
    if (PassFailed("Bursts Selection")) return 0;
    return static_cast<long long>(count->Total);
}

void TTeskSelectionForm::AddBtnClick()
{
    if (RefusedWhileRunning()) return;
    const long long photons = CountRangePhotons();
    TInterval* range = TeskIntervalManager->GetInterval(BurstRange);
    int row = 1;
    // The first burst fills the empty row 1; later bursts are appended.
    if (GridHoldsBursts()) {
        row = BurstsStringGrid->RowCount();
        BurstsStringGrid->SetRowCount(row + 1);
    }
    SelectHandlerAttached = false;
    WriteRow(row, range->GetMin(), range->GetMax(), photons);
    BurstsStringGrid->AutoNumberCol(0);
    ColorBurst(range->GetMin(), range->GetMax(), true);
    // The new row becomes current while the handler is detached, so the marker stays where the
    // user placed it.
    BurstsStringGrid->SetCurrentCell(1, row);
    SelectHandlerAttached = true;
    EnableEditButtons();
}

void TTeskSelectionForm::DeleteBtnClick()
{
    const int row = BurstsStringGrid->Row();
    if (row < 1 || !GridHoldsBursts()) return;
    // The burst's bars lose their red before its row is gone.
    ColorBurst(BurstsStringGrid->Floats(4, row), BurstsStringGrid->Floats(5, row), false);
    SelectHandlerAttached = false;
    // The last row is blanked rather than removed, keeping the grid's one data row.
    if (BurstsStringGrid->RowCount() <= 2) {
        for (int col = 0; col < BurstsStringGrid->ColCount(); ++col) BurstsStringGrid->SetCells(col, 1, QString());
    } else {
        BurstsStringGrid->RemoveRows(row, 1);
        BurstsStringGrid->AutoNumberCol(0);
    }
    SelectHandlerAttached = true;
    EnableEditButtons();
}

void TTeskSelectionForm::UpdateBtnClick()
{
    const int row = BurstsStringGrid->Row();
    if (row < 1 || !GridHoldsBursts()) return;
    // The old limits are uncoloured, the photons recounted inside the current burst marker, and
    // the row rewritten in place; numbering is unchanged.
    ColorBurst(BurstsStringGrid->Floats(4, row), BurstsStringGrid->Floats(5, row), false);
    const long long photons = CountRangePhotons();
    TInterval* range = TeskIntervalManager->GetInterval(BurstRange);
    WriteRow(row, range->GetMin(), range->GetMax(), photons);
    ColorBurst(range->GetMin(), range->GetMax(), true);
}

void TTeskSelectionForm::ClearBtnClick()
{
    SelectHandlerAttached = false;
    // Back to one blank row, and every bar gets the default colour.
    BurstsStringGrid->SetRowCount(2);
    for (int col = 0; col < BurstsStringGrid->ColCount(); ++col) BurstsStringGrid->SetCells(col, 1, QString());
    SelectHandlerAttached = true;
    for (int k = 0; k < TeskSeries->Count(); ++k) TeskSeries->SetValueColor(k, gui::clDefaultPointColor);
    TeskSeries->Repaint();
    EnableEditButtons();
}

void TTeskSelectionForm::BurstsStringGridSelectCell(int col, int row)
{
    (void)col;
    // The header row and rows outside the grid are ignored. A blank row fails to parse and leaves
    // the marker where it is.
    if (row < 1 || row >= BurstsStringGrid->RowCount()) return;
    double begin = 0;
    double end = 0;
    if (!rtl::TryStrToFloat(BurstsStringGrid->Cells(4, row).toStdString(), begin) ||
        !rtl::TryStrToFloat(BurstsStringGrid->Cells(5, row).toStdString(), end))
        return;
    TeskIntervalManager->GetInterval(BurstRange)->SetInterval(begin, end);
}

void TTeskSelectionForm::ApplyButtonClick()
{
    // The click that left a refused bin time is answered by its box, which
    // waits until the click is over: the form stays for the text to be mended.
    if (gui::TPostedBoxes::Pending(TeskBinTimeEdit)) return;
    // The frame's list is emptied on every Apply, so an empty grid clears it.
    rtl::TStringList* bursts = Frame->SelectedBursts();
    bursts->Clear();
    if (BurstsStringGrid->RowCount() > 1 && !BurstsStringGrid->Cells(0, 1).isEmpty()) {
        SelectHandlerAttached = false;
        // Bursts are sorted by begin time and renumbered before they are handed over.
        BurstsStringGrid->SortByColumn(1, true);
        BurstsStringGrid->AutoNumberCol(0);
        for (int row = 1; row < BurstsStringGrid->RowCount(); ++row)
            bursts->Add((BurstsStringGrid->Cells(4, row) + QStringLiteral("=") + BurstsStringGrid->Cells(5, row))
                            .toStdString());
        BurstsStringGrid->SetCurrentCell(0, 1);
        SelectHandlerAttached = true;
    }
    TInterval* range = TeskIntervalManager->GetInterval(SelectionRange);
    // The selection marker becomes the frame's sliding range. Accepting makes the installed
    // OnTeskSelection highlight the bursts.
    Frame->SetRange(views::TRangeKind::Sliding, range->GetMin(), range->GetMax());
    accept();
}

void TTeskSelectionForm::CustomizeMarkers1Click()
{
    TeskIntervalManager->EditIntervalLine();
}

void TTeskSelectionForm::CalculatePhotonsCountClick()
{
    TCalcPhotonsDlg dialog(this, Frame->Binding().DataSetInfo, TeskIntervalManager, TeskChart,
                           Frame->Binding().SampleCalculator, true);
    dialog.SetOnMessage(Frame->Binding().OnMessage);
    gui::ExecDialog(dialog);
}

bool TTeskSelectionForm::eventFilter(QObject* watched, QEvent* event)
{
    // Typing a bin time chooses the bin-time way of binning.
    if (watched == TeskBinTimeEdit && event->type() == QEvent::FocusIn) TeskBinTimeRadioButton->setChecked(true);
    // Leaving only counts when the focus moves to another widget in this window, so switching to
    // another application does not raise a refusal.
    if (watched == TeskBinTimeEdit && event->type() == QEvent::FocusOut &&
        LeftWithinWindow(*static_cast<QFocusEvent*>(event)))
        TeskBinTimeEditExit(true);
    // Return takes the bin time and goes no further: passed on to the form's
    // default button it would close the form under the box of a refusal.
    if (watched == TeskBinTimeEdit && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            TeskBinTimeEditExit(true);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TTeskSelectionForm::WriteBursts(bool csv, rtl::TTextSink& sink) const
{
    const std::string separator = csv ? "," : "\t";
    // Lines end as in every other export of the program: CR LF, and in the
    // text form every field ends with its tab. CSV joins its fields by
    // commas only, since a trailing comma would be an empty column.
    const std::string end = csv ? "\r\n" : "\t\r\n";
    // The captions hold a comma: quoted in CSV.
    sink.Write((csv ? "#,\"Begin, sec\",\"End, sec\",Photons" : "#\tBegin, sec\tEnd, sec\tPhotons") + end);
    if (!GridHoldsBursts()) return;
    // A decimal comma must not split a CSV field.
    const auto field = [csv](const QString& cell) {
        const std::string value = cell.toStdString();
        return csv && value.find(',') != std::string::npos ? "\"" + value + "\"" : value;
    };
    std::string line;
    for (int row = 1; row < BurstsStringGrid->RowCount(); ++row) {
        line = field(BurstsStringGrid->Cells(0, row));
        // Fields come out as number, begin, end, photons, e.g. "1\t0.5\t0.75\t1200\t\r\n" as text,
        // or 1,"0,5","0,75",1200 as CSV with a decimal comma.
        for (int col : {4, 5, 3}) line += separator + field(BurstsStringGrid->Cells(col, row));
        line += end;
        sink.Write(line);
    }
}

std::string TTeskSelectionForm::BurstsText(bool csv) const
{
    // Collects in memory the same text WriteBursts sends to a file.
    rtl::TStringSink text;
    WriteBursts(csv, text);
    return std::move(text.Text);
}

void TTeskSelectionForm::SetOnAskFileName(TAskFileName ask)
{
    // With this set, AskFileName asks through it and never opens a dialog, and the default name is
    // not passed on.
    OnAskFileName = std::move(ask);
}

QString TTeskSelectionForm::AskFileName(const QString& caption, const QString& filter, const QString& defaultName)
{
    if (OnAskFileName) return OnAskFileName(caption, filter);
    // The default file lies in the home directory, and its suffix is the default suffix of the
    // dialog.
    return gui::AskSaveFileName(this, caption, QDir::home().filePath(defaultName), filter,
                                QFileInfo(defaultName).suffix());
}

void TTeskSelectionForm::ExportBursts(bool csv)
{
    const QString path =
        csv ? AskFileName(QStringLiteral("Export to CSV file"), QStringLiteral("CSV files (*.csv)"),
                          QStringLiteral("Bursts.csv"))
            : AskFileName(QStringLiteral("Export to ASCII file"), QStringLiteral("Text files (*.txt);;All files (*)"),
                          QStringLiteral("Bursts.txt"));
    // An empty path means the user cancelled.
    if (path.isEmpty()) return;
    try {
        // An exception from writing is not passed on; it ends in an error box whose text
        // EndFailure builds from the error and the out-of-memory message.
        rtl::WriteFileAtomically(path.toStdString(), [this, csv](rtl::TTextSink& sink) { WriteBursts(csv, sink); });
    } catch (const std::exception& error) {
        rtl::MessageBox(rtl::EndFailure(error, "Not enough memory to export the bursts."), "Error",
                        rtl::TMsgIcon::Error, rtl::TMsgButtons::Ok);
    }
}

void TTeskSelectionForm::ExportChartToText()
{
    // There is nothing to export from an empty series.
    if (TeskSeries->Count() == 0) return;
    const QString path =
        AskFileName(QStringLiteral("Export to ASCII file"), QStringLiteral("Text files (*.txt);;All files (*)"),
                    TeskChart->Name() + QStringLiteral(".txt"));
    QString error;
    if (!path.isEmpty() && !gui::ExportChartToTextFile(*TeskChart, path, error))
        rtl::MessageBox(error.toStdString(), "Error", rtl::TMsgIcon::Error, rtl::TMsgButtons::Ok);
}

void TTeskSelectionForm::SaveChartPicture()
{
    // The default name uses the .bmp suffix, while the filter also offers PNG.
    const QString path =
        AskFileName(QStringLiteral("Save to BMP file"), QStringLiteral("Bitmap files (*.bmp);;PNG files (*.png)"),
                    TeskChart->Name() + QStringLiteral(".bmp"));
    if (path.isEmpty()) return;
    QString error;
    if (!gui::SaveChartPictureFile(*TeskChart, path, error))
        rtl::MessageBox(error.toStdString(), "Error", rtl::TMsgIcon::Error, rtl::TMsgButtons::Ok);
}

// ---------------------------------------------------------------- binding

TTeskSelectionForm* TeskSelectionFormOf(TTeskDataSetFrame* frame)
{
    // The form is created with the frame as its parent, so it is found here as a direct child, and
    // only the first form found is used.
    return frame->findChild<TTeskSelectionForm*>(QString(), Qt::FindDirectChildrenOnly);
}

void InstallTeskSelection(TTeskDataSetFrame* frame)
{
    // The binding is copied, extended with three handlers and stored back by Bind.
    TFrameBinding binding = frame->Binding();
    binding.OnTeskSelection = [frame] {
        TTeskSelectionForm* form = TeskSelectionFormOf(frame);
        // Created and Reset only on first use. Later showings keep the bursts and markers unless
        // OnResetTeskSelection resets the form.
        if (!form) {
            form = new TTeskSelectionForm(frame, frame);
            form->Reset();
        }
        // Bursts are highlighted only after Apply; Close leaves the frame's view unchanged.
        if (gui::ExecDialog(*form) == QDialog::Accepted) frame->HighlightBursts();
    };
    binding.OnResetTeskSelection = [frame] {
        if (TTeskSelectionForm* form = TeskSelectionFormOf(frame)) form->Reset();
    };
    binding.OnCalculatePhotonsCount = [frame](TIntervalManager* manager, gui::TChart* chart,
                                              TFlowCalculator* calculator) {
        // Opens the photon count dialog for the frame's own charts, without the final true flag
        // that the form's own dialog passes.
        TCalcPhotonsDlg dialog(frame, frame->Binding().DataSetInfo, manager, chart, calculator);
        dialog.SetOnMessage(frame->Binding().OnMessage);
        gui::ExecDialog(dialog);
    };
    frame->Bind(binding);
}
