#include "views/Datacontainerviewformunit.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

#include "SysLib/Conversions.h"
#include "experiment/Datacontainer.h"
#include "experiment/Dataunit.h"
#include "experiment/Experiment.h"
#include "experiment/Fluordataset.h"
#include "experiment/Guessloop.h"
#include "components/Intervalmanager.h"
#include "components/Markers.h"
#include "SysLib/Messages.h"
#include "experiment/fitcore/Thmodel.h"
#include "gui/Eventguard.h"
#include "gui/Chart.h"
#include "gui/Chartexport.h"
#include "gui/Chartzooming.h"
#include "gui/Hourglass.h"
#include "gui/Moxstringgrid.h"
#include "rtl/Filepaths.h"
#include "rtl/Memoryfailure.h"
#include "rtl/Memoryreserve.h"

using views::TCurveLayout;

namespace {

// The key path under the current user where the interval manager keeps its marker settings.
constexpr const char* RegistryPath = "Software\\Orvo\\Tesk Data Analyser";

// The background of a value on its margin and of that margin.
const QColor MarginTint(255, 224, 160);

// The icon of a parameter row: a small "p" on a blue disc.
QIcon ParameterIcon()
{
    // A 14 by 14 transparent pixmap with a 12-pixel disc one pixel in from each edge.
    QPixmap pixmap(14, 14);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(40, 90, 200));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(1, 1, 12, 12);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(10);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRect(0, 0, 14, 13), Qt::AlignCenter, QStringLiteral("p"));
    return QIcon(pixmap);
}

QToolButton* ToggleButton(QWidget* parent, const QString& caption, const QString& hint, bool down)
{
    // A checkable, initially `down` or not, button; grouping and object names are left to the
    // caller.
    auto* button = new QToolButton(parent);
    button->setText(caption);
    button->setToolTip(hint);
    button->setCheckable(true);
    button->setChecked(down);
    button->setAutoRaise(false);
    return button;
}

// The series of a chart filled from a fresh point list.
void PutPoints(gui::TChartSeries* series, const std::vector<std::pair<double, double>>& points)
{
    // Clearing first makes the new points replace the old ones rather than follow them; the series
    // is repainted once, after all points.
    series->Clear();
    for (const auto& [x, y] : points) series->AddXY(x, y);
    series->Repaint();
}

// A colour with every component scaled to 90 %.
QColor Darker90(const QColor& c)
{
    // Each component is truncated after scaling and the result is opaque: Qt::green (0, 255, 0)
    // becomes (0, 229, 0).
    auto scale = [](int v) { return std::min(255, static_cast<int>(v * 0.9)); };
    return QColor(scale(c.red()), scale(c.green()), scale(c.blue()));
}

}  // namespace

TDataContainerViewForm::TDataContainerViewForm(TDataContainerViewHost* host, QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint), Host(host)
{
    // A tool window kept above its owner.
    setObjectName(QStringLiteral("DataContainerViewForm"));
    setWindowTitle(QStringLiteral("Analysis info"));
    resize(770, 517);
    // Controls first: the interval manager below needs the decay chart as associate, and the
    // colours need the series that CreateCharts makes.
    CreateControls();

    // The marker size is the user's, kept in the registry store.
    IntervalManager = new TIntervalManager(this);
    IntervalManager->SetAssociate(IntensityPlaneWindow);
    IntervalManager->SetLineDashInterval(6);
    IntervalManager->SetRegistryPlace(hkHKEY_CURRENT_USER, QString::fromLatin1(RegistryPath),
                                      QStringLiteral("IntervalManagerOfDCViewForm"));
    // The user's marker settings are loaded before the one interval is added.
    IntervalManager->LoadSetingsFromRegister();
    AnalysisWindow = IntervalManager->AddInterval();
    AnalysisWindow->setObjectName(QStringLiteral("AnalysisWindow"));
    // Hidden until ShowCurves finds curves to place it on.
    AnalysisWindow->SetDisplayed(false);
    // Each change stores the dragged marker's channel; the after-change handler then drops the
    // results that depended on the old window.
    AnalysisWindow->SetOnChange([this](QObject* sender, bool isMin) { AnalysisWindowChange(sender, isMin); });
    AnalysisWindow->SetOnAfterChange([this](QObject* sender, bool isMin) { AnalysisWindowAfterChange(sender, isMin); });
    FScatterFactor = 1.0;

    MeasuredSeries->SetColor(Qt::green);
    SeriesIATD->SetColor(Qt::green);
    SeriesIATD->SetOutlineColor(Darker90(Qt::green));
    ThSeries->SetColor(Qt::red);
    ConvSeries->SetColor(Qt::blue);
    BgSeries->SetColor(Qt::cyan);
    RSeries->SetColor(Qt::magenta);
    ACSeries->SetColor(Qt::yellow);
    // The series whose x values the analysis window is measured on; DrawCurves switches it to the
    // IATD series for that kind.
    FMainSeries = MeasuredSeries;

    // Undoing the zoom of any chart ranges every chart of the group from its
    // points anew; the group then calls the undone chart's own handler.
    for (gui::TChart* chart : {IntensityPlaneWindow, ResidualsPlaneWindow, CorrelationPlaneWindow})
        chart->OnUndoZoom = [this](gui::TChart*) { KeepCorrelationScale(); };
    // The charts' undo-zoom handlers are set before they join the group, so the group has
    // KeepCorrelationScale as the handler it calls and hands back.
    Zooming = std::make_unique<gui::TChartZooming>();
    Zooming->AddChart(IntensityPlaneWindow, false);
    Zooming->AddChart(ResidualsPlaneWindow, true);
    Zooming->AddChart(CorrelationPlaneWindow, false);

    CreatePopup();
    // The window starts empty with both panels disabled until ShowSelectedUnit finds a container.
    ClearView();
}

TDataContainerViewForm::~TDataContainerViewForm()
{
    // The model must not keep a pointer into a container it was lent.
    try {
        // All four are checked because the window may be destroyed before any container was shown;
        // an exception from detaching is swallowed, since it must not leave the destructor.
        if (FAttached && CurrentExperiment != nullptr && CurrentModel != nullptr && FCurrentContainer != nullptr)
            CurrentExperiment->DetachContainer(CurrentModel, FCurrentContainer);
    } catch (...) {
    }
    FAttached = false;
    // The group hands the charts their own handlers back while they live.
    Zooming.reset();
}

void TDataContainerViewForm::CreateControls()
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    layout->addWidget(splitter);
    PanelsSplitter = splitter;
    PanelsSplitter->setObjectName(QStringLiteral("PanelsSplitter"));

    // --- Left panel: container buttons, criterion, properties, parameters ---
    LeftPanel = new QWidget(splitter);
    LeftPanel->setObjectName(QStringLiteral("LeftPanel"));
    auto* left = new QVBoxLayout(LeftPanel);
    left->setContentsMargins(0, 0, 0, 0);
    auto* buttons = new QHBoxLayout;
    // One container button down at a time; the button id equals the container index 0 to 2 that
    // ContainerNameOfIndex maps to a name.
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    const char* captions[3] = {"T", "Ch1", "Ch2"};
    const char* hints[3] = {"Show Total", "Show Channel 0", "Show Channel 1"};
    const char* names[3] = {"TotalBtn", "ParallelBtn", "PerpendicularBtn"};
    for (int i = 0; i < 3; ++i) {
        // Total starts down; ShowSelectedUnit later enables only the buttons whose containers the
        // unit holds.
        auto* button = ToggleButton(LeftPanel, QString::fromLatin1(captions[i]), QString::fromLatin1(hints[i]), i == 0);
        button->setObjectName(QString::fromLatin1(names[i]));
        button->setMinimumWidth(40);
        group->addButton(button, i);
        buttons->addWidget(button);
        ContainerButtons[static_cast<std::size_t>(i)] = button;
        connect(button, &QToolButton::clicked, this, [this, i] { ContainerButtonClick(i); });
    }
    TotalBtn = ContainerButtons[0];
    ParallelBtn = ContainerButtons[1];
    PerpendicularBtn = ContainerButtons[2];
    buttons->addStretch(1);
    left->addLayout(buttons);

    auto* criterionBox = new QGroupBox(QStringLiteral(" Criterion value "), LeftPanel);
    auto* criterionLayout = new QVBoxLayout(criterionBox);
    FitCriterionMemo = new QLineEdit(criterionBox);
    FitCriterionMemo->setObjectName(QStringLiteral("FitCriterionMemo"));
    FitCriterionMemo->setReadOnly(true);
    // A failure's line is longer than the box: the hint holds it whole.
    connect(FitCriterionMemo, &QLineEdit::textChanged, FitCriterionMemo, &QWidget::setToolTip);
    criterionLayout->addWidget(FitCriterionMemo);
    left->addWidget(criterionBox);

    // Each stack holds a label with the empty text at index 0 and the grid at index 1; the fill
    // routines switch between them. One row that is also the fixed row leaves the grid with
    // headers only.
    auto makeGrid = [this](const QString& name, QStackedWidget*& stack, gui::TMoxStringGrid*& grid,
                           const QString& empty, const QStringList& headers) {
        stack = new QStackedWidget(LeftPanel);
        stack->setObjectName(name + QStringLiteral("Stack"));
        auto* memo = new QLabel(empty, stack);
        memo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        memo->setMargin(6);
        memo->setAutoFillBackground(true);
        memo->setBackgroundRole(QPalette::Base);
        grid = new gui::TMoxStringGrid(stack);
        grid->setObjectName(name + QStringLiteral("Grid"));
        grid->SetColCount(static_cast<int>(headers.size()));
        grid->ColumnHeaders = headers;
        grid->SetRowCount(1);
        grid->SetFixedRows(1);
        grid->ShowColumnHeaders();
        stack->addWidget(memo);
        stack->addWidget(grid);
    };
    makeGrid(QStringLiteral("Properties"), PropertiesStack, PropertiesGrid, QStringLiteral("No properties"),
             {QStringLiteral("Name"), QStringLiteral("Value")});
    QStringList headers;
    // The parameter grid gets as many columns as ParameterColumnHeaders returns.
    for (const std::string& h : views::ParameterColumnHeaders()) headers << QString::fromStdString(h);
    makeGrid(QStringLiteral("Parameters"), ParametersStack, ParametersGrid, QStringLiteral("No parameters"), headers);
    left->addWidget(PropertiesStack, 2);
    left->addWidget(ParametersStack, 3);

    ParametersGrid->OnCanEditCell = [](gui::TAdvStringGrid*, int row, int col, bool& canEdit) {
        // Row 0 is the header and is never edited; which columns are editable is
        // CanEditParameterColumn's rule.
        canEdit = row >= 1 && views::CanEditParameterColumn(col);
    };
    ParametersGrid->OnGetEditorType = [](gui::TAdvStringGrid*, int col, int, gui::TEditorType& type,
                                         QStringList& items) {
        // The fixed and confidence-interval flags are picked from a list of "false" and "true"
        // rather than typed.
        if (col == views::pcFixed || col == views::pcCIAnalysis) {
            type = gui::TEditorType::ComboList;
            items = {QStringLiteral("false"), QStringLiteral("true")};
        } else {
            type = gui::TEditorType::Normal;
        }
    };
    ParametersGrid->OnCellValidate = [this](gui::TAdvStringGrid* sender, int col, int row, QString& value,
                                            bool& valid) {
        ParametersGridCellValidate(sender, col, row, value, valid);
    };
    PropertiesGrid->OnCanEditCell = [this](gui::TAdvStringGrid*, int row, int col, bool& canEdit) {
        const int count = CurrentModel ? static_cast<int>(CurrentModel->Properties.size()) : 0;
        // Grid row r is property r - 1; rows outside 1 to count pass a null property and
        // CanEditPropertyCell decides with it.
        const TProperty* property =
            row >= 1 && row <= count ? CurrentModel->Properties[static_cast<std::size_t>(row - 1)].get() : nullptr;
        canEdit = views::CanEditPropertyCell(IsInitialUnit, col, row, count, property);
    };
    PropertiesGrid->OnGetEditorType = [this](gui::TAdvStringGrid*, int col, int row, gui::TEditorType& type,
                                             QStringList& items) {
        type = gui::TEditorType::Normal;
        // Only the value column of a property row gets a special editor; every other cell keeps
        // the normal one.
        if (CurrentModel == nullptr || col != 1 || row < 1 || row > static_cast<int>(CurrentModel->Properties.size()))
            return;
        TProperty* property = CurrentModel->Properties[static_cast<std::size_t>(row - 1)].get();
        switch (property->EditorKind) {
        case pekEditableList:
        case pekFixedList:
            // An editable list lets the user type beyond the list, a fixed list only picks from
            // it; an advanced property gets a read-only cell whose button opens RunAdvancedEditor
            // through OnEditButtonClick.
            type = property->EditorKind == pekEditableList ? gui::TEditorType::ComboEdit : gui::TEditorType::ComboList;
            items.clear();
            for (int i = 0; i < property->ValueList.Count(); ++i)
                items << QString::fromStdString(property->ValueList.Strings(i));
            break;
        case pekAdvanced: type = gui::TEditorType::ReadOnlyEditButton; break;
        default: break;
        }
    };
    PropertiesGrid->OnCellValidate = [this](gui::TAdvStringGrid* sender, int col, int row, QString& value,
                                            bool& valid) {
        PropertiesGridCellValidate(sender, col, row, value, valid);
    };
    PropertiesGrid->OnEditButtonClick = [this](gui::TAdvStringGrid* sender, int col, int row) {
        PropertiesGridEllipsClick(sender, col, row);
    };

    // --- Right panel: pane buttons and the three charts ---
    RightPanel = new QWidget(splitter);
    RightPanel->setObjectName(QStringLiteral("RightPanel"));
    auto* right = new QVBoxLayout(RightPanel);
    right->setContentsMargins(0, 0, 0, 0);
    auto* tools = new QHBoxLayout;
    // All pane buttons start down, so the three charts show and share the height automatically;
    // both log scales start off.
    PlaneAutoBtn = ToggleButton(RightPanel, QStringLiteral("Auto"), QStringLiteral("Automatic pane sizes"), true);
    PlaneDShowBtn = ToggleButton(RightPanel, QStringLiteral("D"), QStringLiteral("Show decays"), true);
    PlaneRShowBtn = ToggleButton(RightPanel, QStringLiteral("R"), QStringLiteral("Show residuals"), true);
    PlaneCShowBtn =
        ToggleButton(RightPanel, QStringLiteral("A"), QStringLiteral("Show residuals autocorrelation"), true);
    CompoundViewBtn = ToggleButton(RightPanel, QStringLiteral("Norm"),
                                   QStringLiteral("Normalize scatter (reference) to decay"), true);
    LogXModeBtn = ToggleButton(RightPanel, QStringLiteral("Log X"), QStringLiteral("Logarithmic scale"), false);
    LogModeBtn = ToggleButton(RightPanel, QStringLiteral("Log Y"), QStringLiteral("Logarithmic scale"), false);
    PlaneAutoBtn->setObjectName(QStringLiteral("PlaneAutoBtn"));
    PlaneDShowBtn->setObjectName(QStringLiteral("PlaneDShowBtn"));
    PlaneRShowBtn->setObjectName(QStringLiteral("PlaneRShowBtn"));
    PlaneCShowBtn->setObjectName(QStringLiteral("PlaneCShowBtn"));
    CompoundViewBtn->setObjectName(QStringLiteral("CompoundViewBtn"));
    LogXModeBtn->setObjectName(QStringLiteral("LogXModeBtn"));
    LogModeBtn->setObjectName(QStringLiteral("LogModeBtn"));
    for (QToolButton* b : {PlaneAutoBtn, PlaneDShowBtn, PlaneRShowBtn, PlaneCShowBtn}) tools->addWidget(b);
    tools->addSpacing(12);
    for (QToolButton* b : {CompoundViewBtn, LogXModeBtn, LogModeBtn}) tools->addWidget(b);
    tools->addStretch(1);
    right->addLayout(tools);
    connect(PlaneAutoBtn, &QToolButton::clicked, this, [this] { PlaneAutoBtnClick(); });
    // The three show buttons share one handler that reads all three states.
    for (QToolButton* b : {PlaneDShowBtn, PlaneRShowBtn, PlaneCShowBtn})
        connect(b, &QToolButton::clicked, this, [this] { PlaneShowBtnClick(); });
    connect(CompoundViewBtn, &QToolButton::clicked, this, [this] { CompoundViewBtnClick(); });
    connect(LogXModeBtn, &QToolButton::clicked, this, [this] { LogXModeBtnClick(); });
    connect(LogModeBtn, &QToolButton::clicked, this, [this] { LogModeBtnClick(); });

    MainPanel = new QWidget(RightPanel);
    MainPanel->setObjectName(QStringLiteral("MainPanel"));
    auto* mainLayout = new QVBoxLayout(MainPanel);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    PanesSplitter = new QSplitter(Qt::Vertical, MainPanel);
    PanesSplitter->setObjectName(QStringLiteral("PanesSplitter"));
    PanesSplitter->setHandleWidth(3);
    PanesSplitter->setChildrenCollapsible(false);
    mainLayout->addWidget(PanesSplitter);
    // The filter passes MainPanel's resizes to MainPanelResize, so the automatic pane heights
    // follow the panel.
    MainPanel->installEventFilter(this);
    right->addWidget(MainPanel, 1);
    // The charts and their boxes must exist before ArrangePanes, which sizes the splitter's three
    // children.
    CreateCharts(PanesSplitter);

    splitter->addWidget(LeftPanel);
    splitter->addWidget(RightPanel);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    // 401 plus 369 is the 770-pixel width the window is given in the constructor.
    splitter->setSizes({401, 369});
    ArrangePanes();
}

void TDataContainerViewForm::CreateCharts(QWidget* parent)
{
    // Every chart sits in a titled group box with a black background, light grey grid lines on
    // both main axes, no legend, and bottom labels in an exponent format.
    auto makeBox = [parent](const QString& title, QGroupBox*& box, const QString& name) {
        box = new QGroupBox(title, parent);
        box->setObjectName(name);
        auto* l = new QVBoxLayout(box);
        l->setContentsMargins(2, 2, 2, 2);
        auto* chart = new gui::TChart(box);
        l->addWidget(chart);
        chart->SetLegendVisible(false);
        chart->SetBackColor(Qt::black);
        for (gui::TChartAxis* axis : {chart->BottomAxis(), chart->LeftAxis()})
            axis->SetGridColor(QColor(0xC0, 0xC0, 0xC0));
        chart->BottomAxis()->SetLabelFormat(QStringLiteral("0.0###e+00;-0.0###e+00;0"));
        // Never so low that the chart loses its scale or its axis titles: the
        // residual charts get a third of a window the size of the charts
        // beside it, too low for both on a laptop screen.
        chart->SetKeepReadable(true);
        return chart;
    };
    IntensityPlaneWindow = makeBox(QStringLiteral("Decays:"), DecaysBox, QStringLiteral("DecaysBox"));
    IntensityPlaneWindow->SetName(QStringLiteral("IntensityPlaneWindow"));
    ResidualsPlaneWindow = makeBox(QStringLiteral("Residuals:"), ResidualsBox, QStringLiteral("ResidualsBox"));
    ResidualsPlaneWindow->SetName(QStringLiteral("ResidualsPlaneWindow"));
    // Residual and autocorrelation values are labelled with at most three decimals.
    ResidualsPlaneWindow->LeftAxis()->SetLabelFormat(QStringLiteral("#0.###"));
    CorrelationPlaneWindow =
        makeBox(QStringLiteral("Residuals autocorrelation:"), CorrelationBox, QStringLiteral("CorrelationBox"));
    CorrelationPlaneWindow->SetName(QStringLiteral("CorrelationPlaneWindow"));
    CorrelationPlaneWindow->LeftAxis()->SetLabelFormat(QStringLiteral("#0.###"));
    // The autocorrelation axis has a fixed maximum of 1 and an automatic minimum;
    // KeepCorrelationScale restores this after each ranging.
    CorrelationPlaneWindow->LeftAxis()->SetAutomaticMaximum(false);
    CorrelationPlaneWindow->LeftAxis()->SetMinMax(CorrelationPlaneWindow->LeftAxis()->Minimum(), 1.0);
    CorrelationPlaneWindow->LeftAxis()->SetAutomaticMinimum(true);
    PanesSplitter->addWidget(DecaysBox);
    PanesSplitter->addWidget(ResidualsBox);
    PanesSplitter->addWidget(CorrelationBox);

    auto line = [](gui::TChart* chart, const QString& title) {
        gui::TChartSeries* s = chart->AddSeries(gui::TSeriesKind::Line);
        s->SetTitle(title);
        return s;
    };
    MeasuredSeries = line(IntensityPlaneWindow, QStringLiteral("Experimental decays"));
    ConvSeries = line(IntensityPlaneWindow, QStringLiteral("Scatter(reference)"));
    BgSeries = line(IntensityPlaneWindow, QStringLiteral("Background"));
    // The IATD curve is drawn as stairs without point markers; DrawCurves fills either it or the
    // measured series, never both, as the main curve.
    SeriesIATD = IntensityPlaneWindow->AddSeries(gui::TSeriesKind::Area);
    SeriesIATD->SetTitle(QStringLiteral("IATD"));
    SeriesIATD->SetStairs(true);
    SeriesIATD->SetPointerVisible(false);
    ThSeries = line(IntensityPlaneWindow, QStringLiteral("Theoretical decays"));
    RSeries = line(ResidualsPlaneWindow, QStringLiteral("Residuals"));
    ACSeries = line(CorrelationPlaneWindow, QStringLiteral("Residuals autocorrelation"));
    // The measured curve, its scatter and background and the model share
    // the first chart: a legend tells them apart.
    IntensityPlaneWindow->SetLegendVisible(true);
    // The first titles are those of a fluorescence analysis with both scales linear; DrawCurves
    // retitles for each container.
    TitleAxes(AnalysisKind::Fluorescence, false, false);
}

void TDataContainerViewForm::TitleAxes(AnalysisKind kind, bool logX, bool logY)
{
    // All three charts share the time title on the bottom axis; each left axis gets its own.
    const views::TCurveAxisTitles titles = views::CurveAxisTitles(kind, logX, logY);
    for (gui::TChart* chart : {IntensityPlaneWindow, ResidualsPlaneWindow, CorrelationPlaneWindow})
        chart->BottomAxis()->SetTitle(QString::fromStdString(titles.Time));
    IntensityPlaneWindow->LeftAxis()->SetTitle(QString::fromStdString(titles.Curve));
    ResidualsPlaneWindow->LeftAxis()->SetTitle(QString::fromStdString(titles.Residuals));
    CorrelationPlaneWindow->LeftAxis()->SetTitle(QString::fromStdString(titles.Autocorrelation));
}

void TDataContainerViewForm::CreatePopup()
{
    ChartsPopupMenu = new QMenu(this);
    // PopupChart is set by OnPopup before the menu opens, so every item acts on the chart that was
    // clicked, though one menu serves all three.
    auto chartOf = [this] { return PopupChart; };
    CustomizeMarkersItem = ChartsPopupMenu->addAction(QStringLiteral("Customize Markers..."));
    connect(CustomizeMarkersItem, &QAction::triggered, this, [this] { IntervalManager->EditIntervalLine(); });
    DefaultViewItem = ChartsPopupMenu->addAction(QStringLiteral("Default view"));
    DefaultViewItem->setToolTip(QStringLiteral("Reset zooming and moving of the chart"));
    connect(DefaultViewItem, &QAction::triggered, this, [this] {
        // Goes through the zoom group, which ranges every chart anew and then calls
        // KeepCorrelationScale.
        if (PopupChart) PopupChart->UndoZoom();
    });
    ChartsPopupMenu->addSeparator();
    QAction* customize = views::AddCustomizeChartItem(ChartsPopupMenu, chartOf);
    const gui::TChartExportItems exportItems = gui::AddChartExportItems(ChartsPopupMenu, chartOf);
    ExportItem = exportItems.ExportToText;
    CopyItem = exportItems.CopyToClipboard;
    SaveBitmapItem = exportItems.SaveToBitmap;
    ChartsPopupMenu->addSeparator();
    // The settings items follow the export items; the customize action is added to the set so it
    // is complete.
    ChartPopupItems = views::AddChartSettingsItems(ChartsPopupMenu, chartOf);
    ChartPopupItems.CustomizeChart = customize;
    for (gui::TChart* chart : {IntensityPlaneWindow, ResidualsPlaneWindow, CorrelationPlaneWindow}) {
        chart->SetPopupMenu(ChartsPopupMenu);
        chart->OnPopup = [this](gui::TChart* sender, const QPoint&) {
            PopupChart = sender;
            // Load and Reset are enabled only while this chart's section exists; the menu's own
            // aboutToShow handler applies the same rule.
            views::UpdateChartSettingsItems(ChartPopupItems, sender);
        };
    }
}

// --- Channel tables ---

int TDataContainerViewForm::GetStartChannel(AnalysisKind kind, const std::string& containerName) const
{
    // The channel range is kept per analysis kind and container name in the Windows table.
    return Windows.GetStartChannel(kind, containerName);
}

int TDataContainerViewForm::GetEndChannel(AnalysisKind kind, const std::string& containerName) const
{
    return Windows.GetEndChannel(kind, containerName);
}

void TDataContainerViewForm::SetStartChannel(AnalysisKind kind, const std::string& containerName, int channel)
{
    Windows.SetStartChannel(kind, containerName, channel);
}

void TDataContainerViewForm::SetEndChannel(AnalysisKind kind, const std::string& containerName, int channel)
{
    Windows.SetEndChannel(kind, containerName, channel);
}

// --- Showing a container ---

void TDataContainerViewForm::ShowSelectedUnit()
{
    // DeltaRow is reset before anything else, so DrawScatter never shifts by a row of the previous
    // container.
    DeltaRow = -1;
    // Leaving first finishes the open edit and takes the old container back from the model while
    // the old pointers are still set.
    LeaveContainer();
    FitCriterionMemo->clear();

    CurrentExperiment = Host->ViewExperiment();
    AnalysisType = Host->ActiveAnalysisType();
    // Without an active analysis type there is no item, and a negative item gives no unit.
    UnitItem = AnalysisType ? Host->SelectedUnitItem(*AnalysisType) : -1;
    FCurrentUnit = UnitItem >= 0 ? Host->UnitOfItem(*AnalysisType, UnitItem) : nullptr;
    if (CurrentExperiment == nullptr || FCurrentUnit == nullptr) {
        ClearView();
        return;
    }

    std::array<bool, views::TAnalysisWindowTable::ContainerCount> held{};
    int down = -1;
    // A button is enabled only when the unit holds its container; `down` records the button the
    // user left checked.
    for (int i = 0; i < 3; ++i) {
        QToolButton* button = ContainerButtons[static_cast<std::size_t>(i)];
        held[static_cast<std::size_t>(i)] = FCurrentUnit->FindContainer(views::ContainerNameOfIndex(i)) != nullptr;
        button->setEnabled(held[static_cast<std::size_t>(i)]);
        if (button->isChecked()) down = i;
    }
    // ContainerToShow decides from the held containers and the checked button; a negative answer
    // means nothing can be shown.
    const int shown = views::ContainerToShow(held, down);
    if (shown < 0) {
        ClearView();
        return;
    }
    // Checking the chosen button keeps the group in step with the container that appears.
    if (shown != down) ContainerButtons[static_cast<std::size_t>(shown)]->setChecked(true);
    FContainerName = views::ContainerNameOfIndex(shown);
    FCurrentContainer = FCurrentUnit->FindContainer(FContainerName);
    if (FCurrentContainer == nullptr) {
        ClearView();
        return;
    }

    // Log X is switched off and disabled for fluorescence and anisotropy; the other kinds may use
    // it.
    if (AnalysisType == AnalysisKind::Fluorescence || AnalysisType == AnalysisKind::Anisotropy) {
        LogXModeBtn->setChecked(false);
        LogXModeBtn->setEnabled(false);
    } else {
        LogXModeBtn->setEnabled(true);
    }
    // The parameters of an inter-arrival-time analysis are shown but not edited.
    ParametersGrid->setEnabled(AnalysisType != AnalysisKind::IATD);

    CurrentDataSet = FCurrentContainer->DataSet.get();
    setWindowTitle(QStringLiteral("Analysis info - ") + QString::fromStdString(FCurrentUnit->Name));
    IsInitialUnit = FCurrentUnit->Name == InitialDataUnitName;

    // The model is looked up per shown kind and container name. Only the initial unit lends its
    // container to the model; FAttached records this so that LeaveContainer or the destructor
    // detaches it once.
    CurrentModel = CurrentExperiment->GetModel(ShownKind(), FContainerName);
    if (CurrentModel != nullptr && IsInitialUnit) {
        CurrentExperiment->AttachContainer(CurrentModel, FCurrentContainer);
        FAttached = true;
    }

    FillParametersGrid();
    FillPropertiesGrid();
    ShowCurves();
    // The markers are placed after ShowCurves, because PointX reads the main series that
    // ShowCurves draws.
    ShowAnalysisWindow(GetStartChannel(ShownKind(), FContainerName), GetEndChannel(ShownKind(), FContainerName));
    // A unit that has no value to show says why in its place, from the
    // beginning of the reason.
    const auto showNotAnalysed = [this](const std::string& reason) {
        FitCriterionMemo->setText(QStringLiteral("Not analysed: ") + QString::fromStdString(reason));
        FitCriterionMemo->setCursorPosition(0);
    };
    // The first case that holds decides the text: missing curves, then an analysed criterion, then
    // a fit failure, then missing guesses; otherwise the memo stays empty from the clear above.
    if (FCurrentUnit->CurvesMissing)
        // Its curves are what a stopped or failed generation left.
        showNotAnalysed(CurvesMissingText(FCurrentUnit->Name));
    else if (FCurrentContainer->Analyzed)
        FitCriterionMemo->setText(QString::fromStdString(FormatNumber3(FCurrentContainer->CriterionValue)));
    else if (!FCurrentContainer->FitFailure.empty())
        showNotAnalysed(FCurrentContainer->FitFailure);
    else if (FCurrentUnit->GuessesMissing)
        // Memory ran out before its models estimated it.
        showNotAnalysed(GuessesMissingText(FCurrentUnit->Name));
    // Enabled last; every early return above leaves both panels disabled through ClearView.
    LeftPanel->setEnabled(true);
    RightPanel->setEnabled(true);
}

void TDataContainerViewForm::ClearView()
{
    for (QToolButton* button : ContainerButtons) button->setEnabled(false);
    // Every chart of the zoom group is cleared.
    if (Zooming) Zooming->ClearCharts();
    FitCriterionMemo->clear();
    // An open cell edit is validated while its container is still shown.
    LeaveContainer();
    PropertiesStack->setCurrentIndex(0);
    ParametersStack->setCurrentIndex(0);
    // Both grids drop to their header row.
    PropertiesGrid->ReviewRows(0);
    ParametersGrid->ReviewRows(0);
    FContainerName.clear();
    FCurrentUnit = nullptr;
    FCurrentContainer = nullptr;
    CurrentDataSet = nullptr;
    CurrentModel = nullptr;
    DeltaRow = -1;
    // The window is hidden, so no marker drag can change channels with no container shown.
    if (AnalysisWindow) AnalysisWindow->SetDisplayed(false);
    LeftPanel->setEnabled(false);
    RightPanel->setEnabled(false);
}

const TFluorDataSet* TDataContainerViewForm::ShownCurves() const
{
    // A unit whose generation was stopped or failed has no curves to show,
    // whatever arrays its data sets hold while a model is attached.
    if (FCurrentUnit != nullptr && FCurrentUnit->CurvesMissing) return nullptr;
    return CurrentDataSet;
}

void TDataContainerViewForm::ShowCurves()
{
    Zooming->ClearCharts();
    const TFluorDataSet* ds = ShownCurves();
    // The Norm button is enabled only for a convolution data set with a scatter curve.
    const bool scatter = ds != nullptr && ds->Convolution && ds->ScatterCurve;
    CompoundViewBtn->setEnabled(scatter);
    // The factor is reset to 1 and computed again from the total curve, so a data set without one
    // draws the scatter unscaled.
    FScatterFactor = 1.0;
    if (scatter && ds->Experiment[ccTotal])
        FScatterFactor = views::ScatterNormalization(ds->Experiment[ccTotal], ds->ScatterCurve, ds->GetChannelsCount());
    DrawCurves();
    AnalysisWindow->SetAutoLimits(true);
    // Without curves there is no point to place the window on, nor to drag
    // it to.
    AnalysisWindow->SetDisplayed(ds != nullptr);
}

void TDataContainerViewForm::DrawScatter(const double* xs, const TCurveLayout& layout, bool logX, bool logY)
{
    const TFluorDataSet* ds = CurrentDataSet;
    const int n = ds->GetChannelsCount();
    const double* curve = ds->ScatterCurve;
    std::vector<double> shifted;
    // DeltaRow is set only when the parameters grid holds a "Delta" row; the scatter is then
    // shifted by that parameter's value, in a copy that lives until PutPoints has used it.
    if (DeltaRow >= 0) {
        if (TParameterBase* delta = ShownParameterWithName("Delta")) {
            shifted = views::ShiftedCurve(ds->ScatterCurve, n, delta->Value);
            curve = shifted.data();
        }
    }
    // The normalization factor applies only while Norm is down.
    const double scale = CompoundViewBtn->isChecked() ? FScatterFactor : 1.0;
    PutPoints(ConvSeries, views::SeriesPoints(xs, curve + layout.FirstChannel, layout.Points, scale, logX, logY));
}

void TDataContainerViewForm::DrawCurves()
{
    // All seven series are emptied first, so a kind or container without some curve shows none of
    // the previous one.
    for (gui::TChartSeries* s : {MeasuredSeries, SeriesIATD, ThSeries, ConvSeries, BgSeries, RSeries, ACSeries})
        s->Clear();
    DecaysBox->setTitle(QString::fromStdString(views::CurveBoxCaption(CurveKind())));
    TitleAxes(CurveKind(), LogXModeBtn->isChecked(), LogModeBtn->isChecked());
    const TFluorDataSet* ds = ShownCurves();
    // Without times or a total curve the empty charts are still ranged.
    if (ds == nullptr || ds->Time == nullptr || ds->Experiment[ccTotal] == nullptr) {
        RangeCharts();
        return;
    }
    const bool logX = LogXModeBtn->isChecked();
    const bool logY = LogModeBtn->isChecked();
    // FirstChannel and Points select the shown part of each curve; Offset, FitFirst and FitCount
    // select the fitted part, which the model curves cover.
    const TCurveLayout layout =
        views::CurveLayout(CurveKind(), ds->GetChannelsCount(), ds->StartChannelForAnalysis, ds->AnalysedChannelsCount);
    const double* xs = ds->Time + layout.FirstChannel;

    // The inter-arrival-time histogram goes into the area series; every other kind uses the
    // measured line series.
    FMainSeries = AnalysisType == AnalysisKind::IATD ? SeriesIATD : MeasuredSeries;
    PutPoints(FMainSeries,
              views::SeriesPoints(xs, ds->Experiment[ccTotal] + layout.FirstChannel, layout.Points, 1.0, logX, logY));

    if (ds->Convolution && ds->ScatterCurve) DrawScatter(xs, layout, logX, logY);
    if (ds->Background && ds->BackgroundCurve) {
        const TParameterBase* gamma = ShownParameterWithName("Gamma");
        // The background is scaled by the shown Gamma parameter when there is one, otherwise by
        // the data set's BMainFactor.
        const double scale = gamma ? gamma->Value : ds->BMainFactor;
        PutPoints(BgSeries,
                  views::SeriesPoints(xs, ds->BackgroundCurve + layout.FirstChannel, layout.Points, scale, logX, logY));
    }

    // Model, residuals and autocorrelation appear only for an analysed container of a kind other
    // than IATD with a nonempty fitted span.
    if (FCurrentContainer && FCurrentContainer->Analyzed && AnalysisType != AnalysisKind::IATD && layout.FitCount > 0) {
        // The fitted points start Offset points into the shown times, so model values line up with
        // the measured ones at the same time.
        const double* fx = xs + layout.Offset;
        if (ds->ThTotal)
            PutPoints(ThSeries,
                      views::SeriesPoints(fx, ds->ThTotal + layout.FitFirst, layout.FitCount, 1.0, logX, logY));
        // Residuals and their autocorrelation are drawn with a linear value scale whatever Log Y
        // says.
        if (ds->RTotal)
            PutPoints(RSeries,
                      views::SeriesPoints(fx, ds->RTotal + layout.FitFirst, layout.FitCount, 1.0, logX, false));
        // The lag span is taken from the layout and the criterion's start relative to the analysis
        // start.
        const views::TLagSpan lags = views::AutocorrelationSpan(
            layout, ds->AnalysedChannelsCount, ds->CriterionStartChannel - ds->StartChannelForAnalysis);
        // The autocorrelation's x values start at the time of its first lag, lags.First - FitFirst
        // points into the fitted times.
        if (ds->CTotal && lags.Count > 0)
            PutPoints(ACSeries, views::SeriesPoints(fx + (lags.First - layout.FitFirst), ds->CTotal + lags.First,
                                                    lags.Count, 1.0, logX, false));
    }
    // Ranged on every path, so the axes always fit what was just drawn.
    RangeCharts();
}

void TDataContainerViewForm::RangeCharts()
{
    // The autocorrelation scale is fixed last, because the automatic ranging of the left axes
    // would move its maximum off 1.
    Zooming->AutoRangeLeftAxes();
    Zooming->ApplyBottomAxisRange();
    Zooming->AlignLeftAxisLabels();
    KeepCorrelationScale();
}

void TDataContainerViewForm::KeepCorrelationScale()
{
    // The residual autocorrelation never reaches above 1.
    gui::TChartAxis* left = CorrelationPlaneWindow->LeftAxis();
    double min = 0, max = 0;
    CorrelationPlaneWindow->DataRangeY(min, max);
    // Autocorrelation data from -0.3 to 0.9 gives an axis from -0.3 to 1.
    left->SetMinMax(std::min(min, 1.0), 1.0);
}

// --- Handlers of the buttons ---

void TDataContainerViewForm::ContainerButtonClick(int index)
{
    // Clicking the button of the container already shown does nothing; any other reloads the whole
    // view, and ShowSelectedUnit reads which button is now down.
    if (views::ContainerNameOfIndex(index) != FContainerName) ShowSelectedUnit();
}

void TDataContainerViewForm::TotalBtnClick()
{
    // The named handlers forward the container index of their button.
    ContainerButtonClick(0);
}
void TDataContainerViewForm::ParallelBtnClick()
{
    ContainerButtonClick(1);
}
void TDataContainerViewForm::PerpendicularBtnClick()
{
    ContainerButtonClick(2);
}

void TDataContainerViewForm::LogModeBtnClick()
{
    DrawCurves();
}

void TDataContainerViewForm::LogXModeBtnClick()
{
    DrawCurves();
    // Log X moves every point, so the markers are placed again from the stored channels.
    if (!FContainerName.empty())
        ShowAnalysisWindow(GetStartChannel(ShownKind(), FContainerName), GetEndChannel(ShownKind(), FContainerName));
}

void TDataContainerViewForm::CompoundViewBtnClick()
{
    const TFluorDataSet* ds = ShownCurves();
    // Redraws only the scatter curve, with or without the normalization factor, and ranges again;
    // nothing is drawn without a convolution data set with times and a scatter curve.
    if (ds == nullptr || !ds->Convolution || ds->ScatterCurve == nullptr || ds->Time == nullptr) return;
    const TCurveLayout layout = views::CurveLayout(CurveKind(), ds->GetChannelsCount(), 0, 0);
    const double scale = CompoundViewBtn->isChecked() ? FScatterFactor : 1.0;
    PutPoints(ConvSeries, views::SeriesPoints(ds->Time + layout.FirstChannel, ds->ScatterCurve + layout.FirstChannel,
                                              layout.Points, scale, false, LogModeBtn->isChecked()));
    RangeCharts();
}

void TDataContainerViewForm::PlaneShowBtnClick()
{
    // Each chart box follows its button, then the visible panes share the height.
    DecaysBox->setVisible(PlaneDShowBtn->isChecked());
    ResidualsBox->setVisible(PlaneRShowBtn->isChecked());
    CorrelationBox->setVisible(PlaneCShowBtn->isChecked());
    ArrangePanes();
}

void TDataContainerViewForm::PlaneAutoBtnClick()
{
    // Without "Auto" the user moves the splitters; with it they follow the panel.
    for (int i = 1; i < PanesSplitter->count(); ++i) PanesSplitter->handle(i)->setEnabled(!PlaneAutoBtn->isChecked());
    if (PlaneAutoBtn->isChecked()) ArrangePanes();
}

void TDataContainerViewForm::ArrangePanes()
{
    if (PanesSplitter == nullptr) return;
    for (int i = 1; i < PanesSplitter->count(); ++i) PanesSplitter->handle(i)->setEnabled(!PlaneAutoBtn->isChecked());
    // PaneHeights divides the panel's height among the visible panes, leaving room for the
    // handles; without an answer the sizes stay as they are.
    const auto heights = views::PaneHeights(MainPanel->height(), PlaneDShowBtn->isChecked(), PlaneRShowBtn->isChecked(),
                                            PlaneCShowBtn->isChecked(), PanesSplitter->handleWidth());
    if (heights) PanesSplitter->setSizes({(*heights)[0], (*heights)[1], (*heights)[2]});
}

bool TDataContainerViewForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == MainPanel && event->type() == QEvent::Resize) MainPanelResize();
    // The event always goes on to the base class; the filter only watches.
    return QWidget::eventFilter(watched, event);
}

void TDataContainerViewForm::MainPanelResize()
{
    // Nothing is arranged without Auto or while the panel has no height yet.
    if (PlaneAutoBtn && PlaneAutoBtn->isChecked() && MainPanel->height() != 0) ArrangePanes();
}

void TDataContainerViewForm::closeEvent(QCloseEvent* event)
{
    // Closing the window lends nothing out any more and ends pending edits.
    LeaveContainer();
    QWidget::closeEvent(event);
}

void TDataContainerViewForm::changeEvent(QEvent* event)
{
    // Losing activation ends a cell edit, so that no typed text waits unseen.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow()) FinishGridEdits();
    QWidget::changeEvent(event);
}

void TDataContainerViewForm::FinishGridEdits()
{
    for (gui::TMoxStringGrid* grid : {ParametersGrid, PropertiesGrid})
        if (grid->EditorVisible()) grid->HideEditor();
}

// --- Analysis window ---

double TDataContainerViewForm::PointX(int point) const
{
    // The main series' x values, so the markers match whichever of the measured and IATD curves is
    // shown.
    return views::PointX(FMainSeries->XValues(), point);
}

int TDataContainerViewForm::PointOfX(double x, bool upper) const
{
    return views::PointOfX(FMainSeries->XValues(), x, upper);
}

void TDataContainerViewForm::ShowAnalysisWindow(int start, int end)
{
    // The stored channels are turned into points of the shown curve for the current kind before
    // being measured.
    const int startPoint = views::ChannelToPoint(CurveKind(), start);
    const int endPoint = views::ChannelToPoint(CurveKind(), end);
    AnalysisWindow->SetInterval(PointX(startPoint), PointX(endPoint));
}

void TDataContainerViewForm::AnalysisWindowChange(QObject*, bool isMin)
{
    // Without curves there are no points to measure the markers on (the
    // markers editor still reaches them): the stored window stays.
    if (FContainerName.empty() || ShownCurves() == nullptr) return;
    if (isMin) {
        // The minimum marker is measured with `upper` true, the maximum with false.
        const int p = PointOfX(AnalysisWindow->GetMin(), true);
        // A dragged start is checked against the stored end, and a dragged end against the stored
        // start, when they are turned back into channels.
        SetStartChannel(ShownKind(), FContainerName,
                        views::StartChannelOfDrag(ShownKind(), p, GetEndChannel(ShownKind(), FContainerName)));
    } else {
        const int p = PointOfX(AnalysisWindow->GetMax(), false);
        SetEndChannel(ShownKind(), FContainerName,
                      views::EndChannelOfDrag(ShownKind(), p, GetStartChannel(ShownKind(), FContainerName)));
    }
}

void TDataContainerViewForm::AnalysisWindowAfterChange(QObject*, bool)
{
    if (FContainerName.empty() || ShownCurves() == nullptr) return;
    // Results are dropped only once the drag is over; then every unit of the kind loses its
    // analysed mark.
    InvalidateResults();
    ClearAnalyzedFlags();
}

void TDataContainerViewForm::InvalidateResults()
{
    if (FCurrentContainer == nullptr || CurrentExperiment == nullptr) return;
    // The experiment drops the result and tells the unit lists.
    CurrentExperiment->MarkUnitNotAnalysed(ShownKind(), *FCurrentUnit, FContainerName);
    ShowResultDropped();
}

void TDataContainerViewForm::ShowResultDropped()
{
    // Only rows that hold a parameter get "-" in both interval columns, bounded by the grid's rows
    // and the parameter count.
    for (int row = 1; row < ParametersGrid->RowCount() && row <= ShownParameterCount(); ++row) {
        ParametersGrid->SetCells(views::pcCILeft, row, QStringLiteral("-"));
        ParametersGrid->SetCells(views::pcCIRight, row, QStringLiteral("-"));
    }
    DrawCurves();
    FitCriterionMemo->clear();
    // The initial unit changes the host's commands; any other unit changes the dependence charts
    // and the unit's mark in its list.
    if (IsInitialUnit) {
        Host->UpdateCommandStates(false);
    } else {
        Host->UpdateDependenceCharts(ShownKind(), FCurrentUnit);
        Host->MarkSelectedUnit(ShownKind());
    }
}

void TDataContainerViewForm::ClearAnalyzedFlags()
{
    // The experiment marks the kind's units and tells the lists and the
    // dependence charts.
    if (!AnalysisType || CurrentExperiment == nullptr) return;
    CurrentExperiment->MarkNotAnalysed(ShownKind());
}

void TDataContainerViewForm::LeaveContainer()
{
    // The hourglass cursor shows for the whole call and goes when it returns.
    gui::THourglassCursor hourglass;
    // The open parameter edit is finished first, so its text is validated while the container is
    // still lent to the model.
    if (ParametersGrid->EditorVisible()) ParametersGrid->HideEditor();
    if (FAttached) {
        // Cleared before detaching, so the container is detached at most once even if detaching
        // throws.
        FAttached = false;
        if (CurrentExperiment && CurrentModel && FCurrentContainer)
            CurrentExperiment->DetachContainer(CurrentModel, FCurrentContainer);
    }
    if (FSlidingParametersStale) {
        // Cleared before the pass, which processes events, so a call that comes in during it does
        // not start a second pass.
        FSlidingParametersStale = false;
        RegenerateSlidingParameters();
    }
}

void TDataContainerViewForm::RegenerateSlidingParameters()
{
    if (CurrentExperiment == nullptr || FCurrentUnit == nullptr) return;
    Host->ClearProgressList();
    // The window, its panels and the host's commands are held busy during the pass; the catch
    // below ensures they are all given back.
    setEnabled(false);
    LeftPanel->setEnabled(false);
    RightPanel->setEnabled(false);
    Host->UpdateCommandStates(true);
    TExperiment::TPassHooks hooks;
    // Each progress line goes to the host's progress list.
    hooks.Write = [this](const std::string& text, int line) { return Host->AddProgressMessage(text, line); };
    // At the edge of memory events wait for the box that tells the failure,
    // or until there is room to draw them.
    hooks.ProcessMessages = [] {
        if (rtl::RoomToDraw()) gui::ProcessEvents();
    };
    try {
        CurrentExperiment->CopyInitialParametersToSliding(ShownKind(), hooks);
    } catch (const std::exception& error) {
        // Only when not even the progress list could take the line: the
        // window is given back either way.
        ShowError(rtl::EndFailure(error, TExperiment::CopyNoMemoryText));
    }
    Host->UpdateCommandStates(false);
    LeftPanel->setEnabled(true);
    RightPanel->setEnabled(true);
    setEnabled(true);
}

// --- Grids ---

int TDataContainerViewForm::ShownParameterCount() const
{
    // The initial unit's parameters come from the model only while the container is lent to it;
    // other units' come from their container.
    if (IsInitialUnit) return CurrentModel && FAttached ? CurrentModel->ParameterCount() : 0;
    return FCurrentContainer ? FCurrentContainer->GetParametersCount() : 0;
}

TParameterBase* TDataContainerViewForm::ShownParameter(int i) const
{
    if (IsInitialUnit) return CurrentModel && FAttached ? CurrentModel->Parameter(i) : nullptr;
    return FCurrentContainer ? FCurrentContainer->GetParameter(i) : nullptr;
}

TParameterBase* TDataContainerViewForm::ShownParameterWithName(const std::string& name) const
{
    if (IsInitialUnit) return CurrentModel && FAttached ? CurrentModel->ParameterWithName(name) : nullptr;
    return FCurrentContainer ? FCurrentContainer->FindParameter(name) : nullptr;
}

void TDataContainerViewForm::FillParametersGrid()
{
    // DeltaRow is found again below; a model without a "Delta" parameter leaves it at -1.
    DeltaRow = -1;
    const int count = ShownParameterCount();
    if (count <= 0) {
        ParametersGrid->ReviewRows(0);
        ParametersStack->setCurrentIndex(0);
        return;
    }
    ParametersGrid->ReviewRows(count);
    // The confidence-interval columns follow the experiment's switch.
    for (int col = 0; col < views::ParameterColumnCount; ++col) ParametersGrid->UnHideColumn(col);
    if (CurrentExperiment == nullptr || !CurrentExperiment->CIAnalysis)
        for (int col = views::pcCIAnalysis; col <= views::pcCIRight; ++col) ParametersGrid->HideColumn(col);
    // Deviations are shown only for an analysed container with interval analysis on.
    const bool deviations =
        FCurrentContainer && FCurrentContainer->Analyzed && CurrentExperiment && CurrentExperiment->CIAnalysis;
    // Built once, on the first fill, and shared by every row.
    static const QIcon icon = ParameterIcon();
    const bool analysed = FCurrentContainer && FCurrentContainer->Analyzed;
    for (int i = 0; i < count; ++i) {
        const TParameterBase* parameter = ShownParameter(i);
        if (parameter == nullptr) continue;
        const auto texts = views::ParameterRowTexts(*parameter, deviations);
        // The texts fill columns from 1 on; the icon goes into the pcIcon column.
        for (int col = 1; col < views::ParameterColumnCount; ++col)
            ParametersGrid->SetCells(col, i + 1, QString::fromStdString(texts[static_cast<std::size_t>(col)]));
        ParametersGrid->SetCellIcon(views::pcIcon, i + 1, icon);
        MarkMargin(*parameter, i + 1, analysed);
        // DeltaRow is a grid row, one more than the parameter's index.
        if (parameter->Name == "Delta") DeltaRow = i + 1;
    }
    // Columns are sized to their contents before the panel is widened to fit them.
    ParametersGrid->AutoSizeColumns();
    WidenLeftPanelForParameters();
    // Filling enables the grid; inter-arrival-time results are only shown.
    ParametersGrid->setEnabled(AnalysisType != AnalysisKind::IATD);
    ParametersStack->setCurrentIndex(1);
}

void TDataContainerViewForm::MarkMargin(const TParameterBase& parameter, int row, bool analysed)
{
    // A fitted parameter that ended on a margin: the fit's optimum lies
    // beyond it, and the user may want to widen it. Its value and the margin
    // are tinted and say so. Only those the fit's line named: one the model
    // computes from the others (the one fraction of a single component is
    // 1) was not fitted, and nothing lies beyond its margin.
    const std::vector<std::string> none;
    // Without a container the empty list binds the reference and nothing is marked.
    const std::vector<std::string>& named = FCurrentContainer ? FCurrentContainer->EndedOnMargin : none;
    const bool fittedOnMargin =
        analysed && !parameter.Fixed && std::find(named.begin(), named.end(), parameter.Name) != named.end();
    const TMarginSide side = fittedOnMargin ? parameter.OnMargin() : TMarginSide::None;
    // The value cell is tinted for either margin, the minimum or maximum cell only for its own
    // side; unmarked cells get the default brush and no hint, which clears the marks of an earlier
    // fill.
    for (int col : {views::pcValue, views::pcMinimum, views::pcMaximum}) {
        QTableWidgetItem* cell = ParametersGrid->item(row, col);
        if (cell == nullptr) continue;
        const bool marked = (side != TMarginSide::None && col == views::pcValue) ||
                            (side == TMarginSide::Minimum && col == views::pcMinimum) ||
                            (side == TMarginSide::Maximum && col == views::pcMaximum);
        cell->setBackground(marked ? QBrush(MarginTint) : QBrush());
        cell->setToolTip(marked ? QString::fromStdString(views::MarginHint(parameter, side)) : QString());
    }
}

void TDataContainerViewForm::WidenLeftPanelForParameters()
{
    // With the confidence-interval columns the rows are wider than the
    // panel's usual width: give the panel room for them, but leave the
    // charts at least half of the window.
    int needed = 2 * ParametersGrid->frameWidth() + 4;
    for (int col = 0; col < ParametersGrid->ColCount(); ++col)
        if (!ParametersGrid->IsHiddenColumn(col)) needed += ParametersGrid->columnWidth(col);
    const QList<int> sizes = PanelsSplitter->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    if (total <= 0 || needed <= sizes.value(0)) return;
    // With a 770-pixel window, a left panel of 401 and 500 needed, left is min(500, 385) = 385,
    // not above 401, so the panel keeps its width; widening never shrinks it.
    const int left = std::min(needed, total / 2);
    if (left > sizes.value(0)) PanelsSplitter->setSizes({left, total - left});
}

void TDataContainerViewForm::FillPropertiesGrid()
{
    // Without a model the stack shows "No properties".
    const int count = CurrentModel ? static_cast<int>(CurrentModel->Properties.size()) : 0;
    if (count <= 0) {
        PropertiesGrid->ReviewRows(0);
        PropertiesStack->setCurrentIndex(0);
        return;
    }
    PropertiesGrid->ReviewRows(count);
    for (int i = 0; i < count; ++i) {
        TProperty* property = CurrentModel->Properties[static_cast<std::size_t>(i)].get();
        PropertiesGrid->SetCells(0, i + 1, QString::fromStdString(property->Name()));
        PropertiesGrid->SetCells(1, i + 1, QString::fromStdString(property->GetValue()));
    }
    PropertiesGrid->AutoSizeColumns();
    // The viewport is repainted after the new texts.
    PropertiesGrid->viewport()->update();
    PropertiesStack->setCurrentIndex(1);
}

void TDataContainerViewForm::ParametersGridCellValidate(gui::TAdvStringGrid*, int col, int row, QString& value,
                                                        bool& valid)
{
    // Grid row r is parameter r - 1; a column with no parameter field, or no parameter, experiment
    // or unit, leaves the text unchecked.
    TParameterBase* parameter = ShownParameter(row - 1);
    const std::optional<TParameterField> field = views::ParameterFieldOfColumn(col);
    if (parameter == nullptr || !field || CurrentExperiment == nullptr || FCurrentUnit == nullptr) return;
    try {
        // The experiment applies the text and marks what lost its result.
        if (!CurrentExperiment->EditParameter(ShownKind(), *FCurrentUnit, FContainerName, *parameter, *field,
                                              value.toStdString()))
            return;
        ShowResultDropped();
    } catch (const std::exception& error) {
        // A text the experiment refuses is rejected in the cell and its reason shown.
        valid = false;
        ShowError(error.what());
    }
}

void TDataContainerViewForm::PropertiesGridCellValidate(gui::TAdvStringGrid*, int col, int row, QString& value,
                                                        bool& valid)
{
    if (col != 1 || CurrentModel == nullptr || row < 1 || row > static_cast<int>(CurrentModel->Properties.size()))
        return;
    if (CurrentExperiment == nullptr || FCurrentUnit == nullptr) return;
    TProperty* property = CurrentModel->Properties[static_cast<std::size_t>(row - 1)].get();
    TExperiment::TPropertyEditHooks hooks;
    // The hooks give the experiment the lending state, the stored analysis window of this
    // container, and ways to refill the parameters, rebuild dependence series, redraw dropped
    // results and show errors.
    hooks.Attached = FAttached;
    hooks.AnalysisWindow = [this](int& start, int& end) {
        start = GetStartChannel(ShownKind(), FContainerName);
        end = GetEndChannel(ShownKind(), FContainerName);
        return true;
    };
    hooks.ParametersChanged = [this] {
        FillParametersGrid();
        // The sliding parameters are regenerated once, when the container is left, not after each
        // edit.
        FSlidingParametersStale = true;
    };
    hooks.BuildDependenceSeries = [this] { Host->BuildDependenceSeries(ShownKind()); };
    hooks.ResultDropped = [this] { ShowResultDropped(); };
    hooks.ShowError = [](const std::string& message) { ShowError(message); };
    const TExperiment::TPropertyEditResult result = CurrentExperiment->EditProperty(
        ShownKind(), *FCurrentUnit, FContainerName, *property, value.toStdString(), hooks);
    // A refused value is rejected in the cell; the experiment has already shown why through
    // ShowError.
    if (!result.Accepted) {
        valid = false;
        return;
    }
    // The grid writes the accepted text after this returns; a list that
    // changed is refilled once the edit is over.
    if (result.PropertiesChanged)
        QMetaObject::invokeMethod(
            this, [this] { FillPropertiesGrid(); }, Qt::QueuedConnection);
}

void TDataContainerViewForm::PropertiesGridEllipsClick(gui::TAdvStringGrid*, int, int row)
{
    // Rows outside the model's properties are ignored.
    if (CurrentModel == nullptr || row < 1 || row > static_cast<int>(CurrentModel->Properties.size())) return;
    CurrentModel->Properties[static_cast<std::size_t>(row - 1)]->RunAdvancedEditor();
}
