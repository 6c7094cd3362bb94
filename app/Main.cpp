#include "app/Main.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QShowEvent>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "app/Aboutbox.h"
#include "framework/Analysiskinds.h"
#include "framework/Basecriterion.h"
#include "views/Chartconfig.h"
#include "app/Chartpanels.h"
#include "app/Containerview.h"
#include "app/Containerviewlink.h"
#include "app/Curvechart.h"
#include "app/Datanames.h"
#include "experiment/Dataunit.h"
#include "app/Dependencecharts.h"
#include "framework/Dllloader.h"
#include "experiment/Experiment.h"
#include "dialogs/Exportdatadlg.h"
#include "dialogs/Exportmtdlg.h"
#include "flow/Flowcalculator.h"
#include "flow/Flowsource.h"
#include "experiment/Fluordataset.h"
#include "app/Generation.h"
#include "app/Guessloop.h"
#include "views/Histogrampreview.h"
#include "components/Intervalmanager.h"
#include "app/Measurementimport.h"
#include "SysLib/Messages.h"
#include "app/Modelselection.h"
#include "dialogs/Optionsdlg.h"
#include "dialogs/Optionsinfo.h"
#include "app/Pagerows.h"
#include "app/Progresswriter.h"
#include "views/Shiftdetection.h"
#include "dialogs/Tdsinfo.h"
#include "views/Teskdatasetframe.h"
#include "views/Teskselection.h"
#include "dialogs/Teskwizard.h"
#include "app/Toolicons.h"
#include "gui/Chart.h"
#include "gui/Chartzooming.h"
#include "rtl/Exceptions.h"
#include "rtl/Filepaths.h"
#include "rtl/Messagebox.h"

TMainForm* MainForm = nullptr;

namespace {

// The data-units pages in the order they are shown, with their kinds.
struct TPageOfKind {
    int Kind;
    const char* Caption;
    const char* ListName;
};
constexpr TPageOfKind DataUnitPages[] = {
    {atFluorescence, "Fluorescence", "FluorDecayListBox"},
    {atAnisotropy, "Anisotropy", "AnisotropyListBox"},
    {atAutocorrelation, "Autocorrelations", "AutocorrelationListBox"},
    {atFCS, "FCS", "FCSListBox"},
    {atIATD, "IATD", "IATDListBox"},
    {atCrosscorrelation, "Crosscorrelation", "CrosscorrelationListBox"},
    {atFCCS, "FCCS", "FCCSListBox"},
};

// The generation commands of the kinds with Initial and Sliding.
struct TGenerationCommand {
    int Kind;
    const char* MenuName;  // suffix of the item names: FD, AD, ...
    const char* Caption;
    const char* ButtonName;
    int InitialImage;
    int SlidingImage;
};
constexpr TGenerationCommand GenerationCommands[] = {
    {atFluorescence, "FD", "Generate &Fluorescence Decays", "PrepareFDBtn", tiFluorInitial, tiFluorSliding},
    {atAnisotropy, "AD", "Generate &Anisotropy Decays", "PrepareADBtn", tiAnisoInitial, tiAnisoSliding},
    {atAutocorrelation, "AC", "Generate Auto&correlations", "PrepareACBtn", tiACInitial, tiACSliding},
    {atCrosscorrelation, "CC", "Genarate Crosscorrelations", "PrepareCCBtn", tiCCInitial, tiCCSliding},
    {atIATD, "IATD", "Generate &IATD", "PrepareIATDBtn", tiIATDInitial, tiIATDSliding},
};

// Item roles of the data-unit lists: the unit, and the list image (0 not
// analysed, 1 analysed).
constexpr int UnitRole = Qt::UserRole;
constexpr int ImageRole = Qt::UserRole + 1;

constexpr int ToolButtonSize = 25;
constexpr int LeftPanelWidth = 233;
constexpr int ProgressListHeight = 87;

}  // namespace

// --- Construction and destruction ---

TMainForm::TMainForm(QWidget* owner, const std::string& libFolder) : QMainWindow(owner)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Tesk Data Analyser"));
    setWindowIcon(ProgramIcon());
    resize(826, 673);

    // The controls exist before FormCreate runs, as a streamed form's do.
    CreateMenus();
    CreateToolBar();
    CreatePanels();
    Progress = std::make_unique<TProgressWriter>(ProgressListBox, ExperimentPanel);

    FormCreate(libFolder);

    Options = std::make_unique<TOptionsInfo>(DllLoader);
    ApplyModelSelection();
    DataSetInfo = std::make_unique<TTeskDataSetInfo>();
    TeskDataSetFrame->SetDataSetInfo(DataSetInfo.get());
    ConfigFileName = ProgramConfigFileName();
    // The analysis-info window: a tool window over this one, hidden until
    // its command shows it.
    ViewHost = std::make_unique<TMainFormViewHost>(*this);
    DataContainerViewForm = new TDataContainerViewForm(ViewHost.get(), this);
    ViewLink = std::make_unique<TContainerViewFormLink>(*DataContainerViewForm);
    DataContainerView = ViewLink.get();
    MainForm = this;
}

void TMainForm::FormCreate(const std::string& libFolder)
{
    // The loader scans the model and criterion folders at once; the
    // experiment selects its criterion through it.
    DllLoader = libFolder.empty() ? new TDllLoader() : new TDllLoader(libFolder);
    Experiment = std::make_unique<TExperiment>();
    Connect(Experiment.get());
    for (gui::TChart* chart : {FluorLifeTimeDependenceChart, TripletLifeTimeDependenceChart, IATDChart, CrossCorrChart})
        chart->LeftAxis()->SetMinMax(0, 0);
    CreateTeskDataSetFrame();
    for (int kind : DependenceRebuildOrder)
        CurveCharts[static_cast<size_t>(kind)] = std::make_unique<TChartCurveChart>(DependenceChartOfKind(kind));
    CreateDependencePopup();
}

TMainForm::~TMainForm()
{
    if (MainForm == this) MainForm = nullptr;
    // The wizard works on the record.
    delete FTeskWizard;
    FTeskWizard = nullptr;
    // The view shows units of the experiment.
    DataContainerView = nullptr;
    delete DataContainerViewForm;
    DataContainerViewForm = nullptr;
    // The frame's zoom group hands the dependence charts their handlers back,
    // so it goes while they exist; it also reads the calculators and record.
    delete TeskDataSetFrame;
    TeskDataSetFrame = nullptr;
    // The curves take their series off the charts, which still exist.
    Options.reset();
    DataSetInfo.reset();
    FreeFlowSources();
    Connect(nullptr);
    // The experiment's models and criterion are plug-in objects: they go
    // back through the loader, so the loader goes last.
    Experiment.reset();
    delete DllLoader;
    DllLoader = nullptr;
    Progress.reset();
}

QAction* TMainForm::AddCommand(QMenu* menu, const QString& name, const QString& caption, const QString& hint)
{
    auto* action = new QAction(caption, this);
    action->setObjectName(name);
    if (!hint.isEmpty()) {
        action->setStatusTip(hint);
        action->setToolTip(hint);
    }
    if (menu != nullptr) menu->addAction(action);
    return action;
}

void TMainForm::CreateMenus()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("FileMenu"));
    ImportTeskDataMenuItem = AddCommand(file, QStringLiteral("ImportTeskDataMenuItem"),
                                        QStringLiteral("&Import Tesk Data..."), QStringLiteral("Import Tesk data"));
    TeskDataConfigurationMenuItem =
        AddCommand(file, QStringLiteral("TeskDataConfigurationMenuItem"), QStringLiteral("Tesk Data &Configuration..."),
                   QStringLiteral("Configuration of imported Tesk data"));
    file->addSeparator();
    ExportDataMenuItem = AddCommand(file, QStringLiteral("ExportDataMenuItem"), QStringLiteral("&Export Data..."),
                                    QStringLiteral("Export data to ASCII file"));
    ExportMacroDataMenuItem =
        AddCommand(file, QStringLiteral("ExportMacroDataMenuItem"), QStringLiteral("Export &Macro Traces..."),
                   QStringLiteral("Export macro traces to ASCII file"));
    ExportACMenuItem = AddCommand(file, QStringLiteral("ExportACMenuItem"), QStringLiteral("Export Autocorrelations..."));
    connect(ImportTeskDataMenuItem, &QAction::triggered, this, &TMainForm::ImportTeskDataMenuItemClick);
    connect(ExportDataMenuItem, &QAction::triggered, this, &TMainForm::ExportDataMenuItemClick);
    connect(ExportMacroDataMenuItem, &QAction::triggered, this, &TMainForm::ExportMacroDataMenuItemClick);
    connect(TeskDataConfigurationMenuItem, &QAction::triggered, this, &TMainForm::TeskDataConfigurationMenuItemClick);
    file->addSeparator();
    ExitMenuItem = AddCommand(file, QStringLiteral("ExitMenuItem"), QStringLiteral("E&xit"));
    ExitMenuItem->setShortcut(QKeySequence(Qt::ALT | Qt::Key_X));
    connect(ExitMenuItem, &QAction::triggered, this, &TMainForm::ExitMenuItemClick);

    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    view->setObjectName(QStringLiteral("ViewMenu"));
    MacroTimeChartsMenuItem =
        AddCommand(view, QStringLiteral("MacroTimeChartsMenuItem"), QStringLiteral("Macro Time Charts"));
    FPChartMenuItem = AddCommand(view, QStringLiteral("FPChartMenuItem"), QStringLiteral("Fluorescence parameters chart"));
    CPChartMenuItem = AddCommand(view, QStringLiteral("CPChartMenuItem"), QStringLiteral("Correlation parameters chart"));
    for (QAction* toggle : {MacroTimeChartsMenuItem, FPChartMenuItem, CPChartMenuItem}) {
        toggle->setCheckable(true);
        toggle->setChecked(true);
    }
    connect(MacroTimeChartsMenuItem, &QAction::triggered, this, &TMainForm::MacroTimeChartsMenuItemClick);
    connect(FPChartMenuItem, &QAction::triggered, this, &TMainForm::FPChartMenuItemClick);
    connect(CPChartMenuItem, &QAction::triggered, this, &TMainForm::CPChartMenuItemClick);
    view->addSeparator();
    ShiftDetectionMenuItem = AddCommand(view, QStringLiteral("ShiftDetectionMenuItem"), QStringLiteral("Shift detection"),
                                        QStringLiteral("Open Shift detection dialog"));
    ViewAnalysisInfoMenuItem = AddCommand(view, QStringLiteral("ViewAnalysisInfoMenuItem"),
                                          QStringLiteral("Analysis &info"), QStringLiteral("Open Data unit info window"));
    ViewAnalysisInfoMenuItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    OptionsMenuItem = AddCommand(view, QStringLiteral("OptionsMenuItem"), QStringLiteral("&Options..."));
    OptionsMenuItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    connect(OptionsMenuItem, &QAction::triggered, this, &TMainForm::OptionsMenuItemClick);
    connect(ShiftDetectionMenuItem, &QAction::triggered, this, &TMainForm::ShiftDetectionMenuItemClick);
    connect(ViewAnalysisInfoMenuItem, &QAction::triggered, this, [this] { ViewAnalysisInfoMenuItemClick(true); });

    QMenu* run = menuBar()->addMenu(QStringLiteral("&Run"));
    run->setObjectName(QStringLiteral("RunMenu"));
    for (const TGenerationCommand& command : GenerationCommands) {
        const auto k = static_cast<size_t>(command.Kind);
        const QString suffix = QString::fromLatin1(command.MenuName);
        QMenu* menu = run->addMenu(QString::fromLatin1(command.Caption));
        menu->setObjectName(QStringLiteral("Generate") + suffix + QStringLiteral("MenuItem"));
        menu->menuAction()->setObjectName(menu->objectName());
        GenerateMenus[k] = menu;
        GenerateInitialMenuItems[k] =
            AddCommand(menu, QStringLiteral("GenerateInitial") + suffix + QStringLiteral("MenuItem"),
                       QStringLiteral("&Initial"));
        GenerateSlidingMenuItems[k] =
            AddCommand(menu, QStringLiteral("GenerateSliding") + suffix + QStringLiteral("MenuItem"),
                       QStringLiteral("&Sliding"));
        const int kind = command.Kind;
        connect(GenerateInitialMenuItems[k], &QAction::triggered, this,
                [this, kind] { RunGeneration(kind, TGenerationMode::Initial); });
        connect(GenerateSlidingMenuItems[k], &QAction::triggered, this,
                [this, kind] { RunGeneration(kind, TGenerationMode::Sliding); });
    }
    GenerateFCSMenuItem = AddCommand(run, QStringLiteral("GenerateFCSMenuItem"), QStringLiteral("Generate FC&S"),
                                     QStringLiteral("Generate FCS"));
    GenerateFCCSMenuItem = AddCommand(run, QStringLiteral("GenerateFCCSMenuItem"), QStringLiteral("&Generate FCCS"),
                                      QStringLiteral("Generate FCCS"));
    GenerateInitialMenuItems[atFCS] = GenerateFCSMenuItem;
    GenerateInitialMenuItems[atFCCS] = GenerateFCCSMenuItem;
    connect(GenerateFCSMenuItem, &QAction::triggered, this, [this] { RunGeneration(atFCS, TGenerationMode::Initial); });
    connect(GenerateFCCSMenuItem, &QAction::triggered, this,
            [this] { RunGeneration(atFCCS, TGenerationMode::Initial); });
    run->addSeparator();
    GenerateSelectedIGMenuItem = AddCommand(run, QStringLiteral("GenerateSelectedIGMenuItem"),
                                            QStringLiteral("Selected data unit initial guesses"),
                                            QStringLiteral("Selected data unit initial guesses"));
    GenerateSlidingIGMenuItem = AddCommand(run, QStringLiteral("GenerateSlidingIGMenuItem"),
                                           QStringLiteral("Sliding data units initial guesses"),
                                           QStringLiteral("Sliding data units initial guesses"));
    run->addSeparator();
    SelectedDataUnitAnalysisMenuItem =
        AddCommand(run, QStringLiteral("SelectedDataUnitAnalysisMenuItem"), QStringLiteral("Selected &data unit analysis"),
                   QStringLiteral("Analyze selected data unit"));
    SelectedDataUnitAnalysisMenuItem->setShortcut(QKeySequence(Qt::Key_F7));
    SlidingAnalysisMenuItem = AddCommand(run, QStringLiteral("SlidingAnalysisMenuItem"), QStringLiteral("S&liding analysis"),
                                         QStringLiteral("Analyze sliding data units"));
    SlidingAnalysisMenuItem->setShortcut(QKeySequence(Qt::Key_F8));
    StopMenuItem = AddCommand(run, QStringLiteral("StopMenuItem"), QStringLiteral("S&top"), QStringLiteral("Stop"));
    StopMenuItem->setShortcut(QKeySequence(Qt::Key_F9));
    connect(StopMenuItem, &QAction::triggered, this, &TMainForm::StopMenuItemClick);
    connect(SelectedDataUnitAnalysisMenuItem, &QAction::triggered, this,
            &TMainForm::SelectedDataUnitAnalysisMenuItemClick);
    connect(SlidingAnalysisMenuItem, &QAction::triggered, this, &TMainForm::SlidingAnalysisMenuItemClick);
    connect(GenerateSelectedIGMenuItem, &QAction::triggered, this, &TMainForm::GenerateSelectedIGMenuItemClick);
    connect(GenerateSlidingIGMenuItem, &QAction::triggered, this, &TMainForm::GenerateSlidingIGMenuItemClick);

    CIBtn = AddCommand(nullptr, QStringLiteral("CIBtn"), QStringLiteral("CI"), QStringLiteral("CI Analysis"));
    CIBtn->setCheckable(true);
    connect(CIBtn, &QAction::triggered, this, &TMainForm::CIBtnClick);

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("HelpMenu"));
    AboutMenuItem = AddCommand(help, QStringLiteral("AboutMenuItem"), QStringLiteral("&About"));
    connect(AboutMenuItem, &QAction::triggered, this, &TMainForm::AboutMenuItemClick);
}

void TMainForm::CreateToolBar()
{
    ToolBar1 = addToolBar(QStringLiteral("Tools"));
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setIconSize(QSize(19, 19));
    ToolBar1->toggleViewAction()->setEnabled(false);

    // A button of the bar that shares its menu item's action (and so its
    // enabled state), with an image and a fixed size.
    auto button = [this](QAction* action, int image, const QString& name, const QString& caption) {
        action->setIcon(ToolBarImage(image));
        action->setIconVisibleInMenu(false);
        ToolBar1->addAction(action);
        QWidget* widget = ToolBar1->widgetForAction(action);
        widget->setObjectName(name);
        widget->setFixedSize(ToolButtonSize, ToolButtonSize);
        // A button with its own caption tells it when the action has no hint.
        if (action->statusTip().isEmpty()) widget->setToolTip(caption);
    };

    button(ImportTeskDataMenuItem, tiImport, QStringLiteral("ImportTeskDataBtn"), QStringLiteral("Import Tesk Data"));
    ToolBar1->addSeparator();
    button(ExportDataMenuItem, tiExport, QStringLiteral("ExportBtn"), QStringLiteral("Export"));
    button(ExportMacroDataMenuItem, tiExportMacroTraces, QStringLiteral("ExportMacroTracesBtn"),
           QStringLiteral("Export Macro Traces"));
    button(ExportACMenuItem, tiExportAC, QStringLiteral("ExportACBtn"), QStringLiteral("Export AC"));
    ToolBar1->addSeparator();

    for (const TGenerationCommand& command : GenerationCommands) {
        const auto k = static_cast<size_t>(command.Kind);
        const int kind = command.Kind;
        TGenerationButton& b = GenerationButtons[k];
        b.InitialImage = command.InitialImage;
        b.SlidingImage = command.SlidingImage;
        b.Button = new QToolButton(ToolBar1);
        b.Button->setObjectName(QString::fromLatin1(command.ButtonName));
        b.Button->setPopupMode(QToolButton::MenuButtonPopup);
        b.Button->setAutoRaise(true);
        b.Button->setIconSize(QSize(19, 19));
        b.Button->setFixedSize(ToolButtonSize + 12, ToolButtonSize);
        const QString caption = QString::fromLatin1(command.Caption).remove(QLatin1Char('&'));
        b.Button->setToolTip(caption);
        b.Button->setStatusTip(caption);

        auto* menu = new QMenu(b.Button);
        auto* group = new QActionGroup(menu);
        group->setExclusive(true);
        const QString suffix = QString::fromLatin1(command.MenuName);
        b.InitialItem = menu->addAction(QStringLiteral("Initial"));
        b.InitialItem->setObjectName(suffix + QStringLiteral("InitialGenetationLMI"));
        b.SlidingItem = menu->addAction(QStringLiteral("Sliding"));
        b.SlidingItem->setObjectName(suffix + QStringLiteral("SlidingGenetationLMI"));
        for (QAction* item : {b.InitialItem, b.SlidingItem}) {
            item->setCheckable(true);
            group->addAction(item);
        }
        b.InitialItem->setIcon(ToolBarImage(b.InitialImage));
        b.SlidingItem->setIcon(ToolBarImage(b.SlidingImage));
        b.Button->setMenu(menu);
        connect(b.InitialItem, &QAction::triggered, this,
                [this, kind] { GenerationDropDownClick(kind, TGenerationMode::Initial); });
        connect(b.SlidingItem, &QAction::triggered, this,
                [this, kind] { GenerationDropDownClick(kind, TGenerationMode::Sliding); });
        connect(b.Button, &QToolButton::clicked, this,
                [this, kind] { RunGeneration(kind, GenerationButtons[static_cast<size_t>(kind)].Mode); });
        SetGenerationMode(kind, TGenerationMode::Initial);
        ToolBar1->addWidget(b.Button);
    }
    button(GenerateFCSMenuItem, tiFCS, QStringLiteral("PrepareFCSBtn"), QStringLiteral("Generate FCS"));
    button(GenerateFCCSMenuItem, tiFCCS, QStringLiteral("PrepareFCCSBtn"), QStringLiteral("Generate FCCS"));
    ToolBar1->addSeparator();
    button(GenerateSelectedIGMenuItem, tiSelectedGuesses, QStringLiteral("GenerateSelectedIGBtn"),
           QStringLiteral("Selected data unit initial guesses"));
    button(GenerateSlidingIGMenuItem, tiSlidingGuesses, QStringLiteral("GenerateSlidingIGBtn"),
           QStringLiteral("Sliding data units initial guesses"));
    ToolBar1->addSeparator();
    button(SelectedDataUnitAnalysisMenuItem, tiSingleAnalysis, QStringLiteral("SingleDecayAnalysisBtn"),
           QStringLiteral("Single analysis"));
    button(SlidingAnalysisMenuItem, tiSlidingAnalysis, QStringLiteral("SlidingDecaysAnalysisBtn"),
           QStringLiteral("Sliding analysis"));
    button(StopMenuItem, tiStop, QStringLiteral("StopBtn"), QStringLiteral("Stop"));
    button(CIBtn, tiCI, QStringLiteral("CIBtnButton"), QStringLiteral("CI Analysis"));
    ToolBar1->addSeparator();
    button(ViewAnalysisInfoMenuItem, tiAnalysisInfo, QStringLiteral("ViewAnalysisInfoBtn"),
           QStringLiteral("Analysis info"));
    button(ShiftDetectionMenuItem, tiShiftDetection, QStringLiteral("ShiftDetectionBtn"),
           QStringLiteral("Shift detection"));
    button(OptionsMenuItem, tiOptions, QStringLiteral("OptionsBtn"), QStringLiteral("Options"));
}

gui::TChart* TMainForm::CreateDependenceChart(const QString& name, QWidget* parent)
{
    auto* chart = new gui::TChart(parent);
    chart->SetName(name);
    chart->SetLegendVisible(false);
    chart->LeftAxis()->SetLabelFormat(QStringLiteral("#0.###"));
    return chart;
}

void TMainForm::CreatePanels()
{
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("CentralPanel"));
    auto* mainLayout = new QHBoxLayout(central);
    mainLayout->setContentsMargins(2, 2, 2, 2);
    mainLayout->setSpacing(3);

    // Left: the data-unit pages above the progress list.
    ExperimentPanel = new QWidget(central);
    ExperimentPanel->setObjectName(QStringLiteral("ExperimentPanel"));
    ExperimentPanel->setFixedWidth(LeftPanelWidth);
    auto* leftLayout = new QVBoxLayout(ExperimentPanel);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    auto* leftSplitter = new QSplitter(Qt::Vertical, ExperimentPanel);
    leftSplitter->setObjectName(QStringLiteral("ExperimentSplitter"));
    leftSplitter->setChildrenCollapsible(false);
    auto* unitsGroup = new QGroupBox(QStringLiteral(" Data units: "), leftSplitter);
    unitsGroup->setObjectName(QStringLiteral("DataUnitsGroupBox"));
    auto* unitsLayout = new QVBoxLayout(unitsGroup);
    unitsLayout->setContentsMargins(4, 4, 4, 4);
    DataSetsPageControl = new TPageRows(unitsGroup);
    DataSetsPageControl->setObjectName(QStringLiteral("DataSetsPageControl"));
    for (const TPageOfKind& page : DataUnitPages) {
        auto* list = new QListWidget;
        list->setObjectName(QString::fromLatin1(page.ListName));
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->setSelectionBehavior(QAbstractItemView::SelectRows);
        list->setEditTriggers(QAbstractItemView::NoEditTriggers);
        list->setIconSize(QSize(16, 16));
        list->setFrameShape(QFrame::NoFrame);
        ListViews[static_cast<size_t>(page.Kind)] = list;
        const int kind = page.Kind;
        connect(list, &QListWidget::itemSelectionChanged, this, [this, kind] { ListBoxSelectItem(kind); });
        DataSetsPageControl->AddPage(list, QString::fromLatin1(page.Caption), LeftPanelWidth - 12);
    }
    connect(DataSetsPageControl, &TPageRows::CurrentChanged, this, [this](int) { DataSetsPageControlChange(); });
    unitsLayout->addWidget(DataSetsPageControl);

    ProgressListBox = new QListWidget(leftSplitter);
    ProgressListBox->setObjectName(QStringLiteral("ProgressListBox"));
    ProgressListBox->setSelectionMode(QAbstractItemView::SingleSelection);
    ProgressListBox->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ProgressListBox->setMinimumHeight(40);
    leftSplitter->addWidget(unitsGroup);
    leftSplitter->addWidget(ProgressListBox);
    leftSplitter->setStretchFactor(0, 1);
    leftSplitter->setStretchFactor(1, 0);
    leftSplitter->setSizes({600, ProgressListHeight});
    leftLayout->addWidget(leftSplitter);

    // Right: the macro-time charts above the parameter-dependence charts.
    ChartsPanel = new QWidget(central);
    ChartsPanel->setObjectName(QStringLiteral("ChartsPanel"));
    auto* chartsLayout = new QVBoxLayout(ChartsPanel);
    chartsLayout->setContentsMargins(0, 0, 0, 0);
    ChartsSplitter = new QSplitter(Qt::Vertical, ChartsPanel);
    ChartsSplitter->setObjectName(QStringLiteral("ChartsSplitter"));
    ChartsSplitter->setChildrenCollapsible(false);
    MacroTimeChartsGroupBox = new QGroupBox(QStringLiteral(" Macro Time Charts: "), ChartsSplitter);
    MacroTimeChartsGroupBox->setObjectName(QStringLiteral("MacroTimeChartsGroupBox"));
    auto* macroLayout = new QVBoxLayout(MacroTimeChartsGroupBox);
    macroLayout->setContentsMargins(4, 4, 4, 4);
    TeskDataSetFramePlace = new QWidget(MacroTimeChartsGroupBox);
    TeskDataSetFramePlace->setObjectName(QStringLiteral("TeskDataSetFramePlace"));
    new QVBoxLayout(TeskDataSetFramePlace);
    TeskDataSetFramePlace->layout()->setContentsMargins(0, 0, 0, 0);
    macroLayout->addWidget(TeskDataSetFramePlace);

    ParametersDependencePageControl = new QStackedWidget(ChartsSplitter);
    ParametersDependencePageControl->setObjectName(QStringLiteral("ParametersDependencePageControl"));

    FluorAndcorrDependenciesTabSheet = new QWidget;
    FluorAndcorrDependenciesTabSheet->setObjectName(QStringLiteral("FluorAndcorrDependenciesTabSheet"));
    auto* fluorAndCorrLayout = new QVBoxLayout(FluorAndcorrDependenciesTabSheet);
    fluorAndCorrLayout->setContentsMargins(0, 0, 0, 0);
    auto* fluorAndCorrSplitter = new QSplitter(Qt::Vertical, FluorAndcorrDependenciesTabSheet);
    fluorAndCorrSplitter->setObjectName(QStringLiteral("FluorAndCorrSplitter"));
    fluorAndCorrSplitter->setChildrenCollapsible(false);
    FluorDependenceGroupBox =
        new QGroupBox(QStringLiteral(" Fluorescence Parameters Dependencies Chart: "), fluorAndCorrSplitter);
    FluorDependenceGroupBox->setObjectName(QStringLiteral("FluorDependenceGroupBox"));
    auto* corrGroup = new QGroupBox(QStringLiteral(" Correlation Parameters Dependencies Chart: "), fluorAndCorrSplitter);
    corrGroup->setObjectName(QStringLiteral("CorrDependenceGroupBox"));
    fluorAndCorrLayout->addWidget(fluorAndCorrSplitter);

    IATDParameterDependenceTabSheet = new QWidget;
    IATDParameterDependenceTabSheet->setObjectName(QStringLiteral("IATDParameterDependenceTabSheet"));
    auto* iatdGroup = new QGroupBox(QStringLiteral(" IATD Coincidence Chart: "), IATDParameterDependenceTabSheet);
    iatdGroup->setObjectName(QStringLiteral("IATDDependenceGroupBox"));
    (new QVBoxLayout(IATDParameterDependenceTabSheet))->addWidget(iatdGroup);
    IATDParameterDependenceTabSheet->layout()->setContentsMargins(0, 0, 0, 0);

    CrosscorrDependenciesTabSheet = new QWidget;
    CrosscorrDependenciesTabSheet->setObjectName(QStringLiteral("CrosscorrDependenciesTabSheet"));
    auto* crossGroup =
        new QGroupBox(QStringLiteral(" Crosscorrelation Parameters Dependencies Chart: "), CrosscorrDependenciesTabSheet);
    crossGroup->setObjectName(QStringLiteral("CrosscorrDependenceGroupBox"));
    (new QVBoxLayout(CrosscorrDependenciesTabSheet))->addWidget(crossGroup);
    CrosscorrDependenciesTabSheet->layout()->setContentsMargins(0, 0, 0, 0);

    auto chartIn = [this](QGroupBox* group, const QString& name) {
        auto* layout = new QVBoxLayout(group);
        layout->setContentsMargins(2, 2, 2, 2);
        gui::TChart* chart = CreateDependenceChart(name, group);
        layout->addWidget(chart);
        return chart;
    };
    FluorLifeTimeDependenceChart = chartIn(FluorDependenceGroupBox, QStringLiteral("FluorLifeTimeDependenceChart"));
    TripletLifeTimeDependenceChart = chartIn(corrGroup, QStringLiteral("TripletLifeTimeDependenceChart"));
    IATDChart = chartIn(iatdGroup, QStringLiteral("IATDChart"));
    CrossCorrChart = chartIn(crossGroup, QStringLiteral("CrossCorrChart"));

    ParametersDependencePageControl->addWidget(FluorAndcorrDependenciesTabSheet);
    ParametersDependencePageControl->addWidget(IATDParameterDependenceTabSheet);
    ParametersDependencePageControl->addWidget(CrosscorrDependenciesTabSheet);
    ChartsSplitter->addWidget(MacroTimeChartsGroupBox);
    ChartsSplitter->addWidget(ParametersDependencePageControl);
    chartsLayout->addWidget(ChartsSplitter);

    mainLayout->addWidget(ExperimentPanel);
    mainLayout->addWidget(ChartsPanel, 1);
    setCentralWidget(central);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    setStatusBar(StatusBar1);
}

int TMainForm::DependencePageHeight(int chartsPanelHeight) { return DependencePageHeightOf(chartsPanelHeight); }

void TMainForm::ArrangeChartPanels()
{
    TChartVisibility flags;
    flags.MacroTime = Options->MacroTimeChartsVisibility;
    flags.Fluorescence = Options->FluorLifeTimeDependenceChartVisibility;
    flags.Correlation = Options->TripletLifeTimeDependenceChartVisibility;
    flags.IATD = Options->IATDDependenceChartVisibility;
    flags.Crosscorrelation = Options->CrosscorrDependenceChartVisibility;
    QWidget* corrBox = TripletLifeTimeDependenceChart->parentWidget();
    TChartPanelsState now;
    now.MacroVisible = !MacroTimeChartsGroupBox->isHidden();
    now.PageVisible = !ParametersDependencePageControl->isHidden();
    now.FluorVisible = !FluorDependenceGroupBox->isHidden();
    now.CorrVisible = !corrBox->isHidden();
    const int panel = ChartsPanel->height();
    const TChartPanelsPlan plan = ::ArrangeChartPanels(ActiveAnalysisType(), flags, now, panel);
    if (!plan.Change) return;
    MacroTimeChartsGroupBox->setVisible(plan.State.MacroVisible);
    ParametersDependencePageControl->setVisible(plan.State.PageVisible);
    FluorDependenceGroupBox->setVisible(plan.State.FluorVisible);
    corrBox->setVisible(plan.State.CorrVisible);
    // A hidden part of a splitter gives its room to the other one.
    if (plan.PageHeight >= 0) ChartsSplitter->setSizes({std::max(panel - plan.PageHeight - 5, 1), plan.PageHeight});
    if (plan.FluorHeight >= 0) {
        if (auto* splitter = qobject_cast<QSplitter*>(FluorDependenceGroupBox->parentWidget())) {
            const int page = plan.PageHeight >= 0 ? plan.PageHeight : panel;
            splitter->setSizes({std::max(plan.FluorHeight, 1), std::max(page - plan.FluorHeight - 5, 1)});
        }
    }
}

// --- Show and close ---

void TMainForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (Shown || event->spontaneous()) return;
    Shown = true;
    // The dependence charts take two fifths of the charts panel below the
    // group frames; the fluorescence chart half of that.
    const int panel = ChartsPanel->height();
    const int page = std::max(DependencePageHeight(panel), 80);
    ChartsSplitter->setSizes({std::max(panel - page, 1), page});
    if (auto* splitter = qobject_cast<QSplitter*>(FluorDependenceGroupBox->parentWidget())) {
        const int fluor = page / 2 - 7;
        splitter->setSizes({fluor, std::max(page - fluor, 1)});
    }
    FormShow();
}

void TMainForm::FormShow()
{
    UpdateCommandStates(false);
    try {
        ReadConfigFile();
    } catch (const std::exception& e) {
        ShowException(e);
    }
    // The stored panel layout is the user's: shown at once, with the marks
    // in step.
    SetViewCheckMarks();
    ArrangeChartPanels();
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    if (Busy) {
        // A long command is pumping messages under this window: stop it and
        // close once it has ended, never under it.
        ClosePending = true;
        StopMenuItemClick();
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

void TMainForm::FormClose() { WriteConfigFile(); }

// --- Configuration file ---

void TMainForm::ReadConfigFile()
{
    if (ConfigFileName.empty() || !rtl::FileExists(ConfigFileName)) return;
    const std::string text = rtl::ReadWholeFile(ConfigFileName);
    StartRanges = StoredRangesOfText(text);
    ReadConfiguration(text, *DataSetInfo, *Options);
}

void TMainForm::WriteConfigFile()
{
    if (ConfigFileName.empty()) return;
    TStoredRanges ranges = StartRanges;
    for (views::TRangeKind kind :
         {views::TRangeKind::Sliding, views::TRangeKind::Initial, views::TRangeKind::Compound,
          views::TRangeKind::Background}) {
        if (!TeskDataSetFrame->HoldsRange(kind)) continue;
        TStoredRange& range = ranges[static_cast<std::size_t>(kind)];
        range.Begin = TeskDataSetFrame->RangeBegin(kind);
        range.End = TeskDataSetFrame->RangeEnd(kind);
    }
    if (!SaveConfigurationFile(ConfigFileName, ConfigurationText(*DataSetInfo, *Options, ranges)))
        ShowError("Can not write settings to ini file");
}

bool TMainForm::event(QEvent* event)
{
    if (event->type() == QEvent::StatusTip) {
        ShowHintInStatusBar(static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    return QMainWindow::event(event);
}

void TMainForm::ShowHintInStatusBar(const QString& hint) { StatusBar1->showMessage(hint); }

// --- Busy state ---

TMainForm::TBusyScope::TBusyScope(TMainForm& form) : Form(form)
{
    if (Form.BusyDepth++ == 0) Form.UpdateCommandStates(true);
}

TMainForm::TBusyScope::~TBusyScope()
{
    if (--Form.BusyDepth > 0) return;
    Form.UpdateCommandStates(false);
    if (Form.ClosePending) {
        Form.ClosePending = false;
        // Queued: the command that ends here still runs on this window.
        QMetaObject::invokeMethod(&Form, &QWidget::close, Qt::QueuedConnection);
    }
}

// --- Command states ---

TCommandInput TMainForm::CommandInput(bool busy) const
{
    TCommandInput in;
    in.Busy = busy;
    in.SampleLoaded = Experiment && Experiment->SampleCalculator->GetFlowSource() != nullptr;
    for (int kind = 1; kind <= 7; ++kind) {
        const auto k = static_cast<size_t>(kind);
        if (Options) {
            rtl::TStringList names;
            Options->GetDataToGenerate(AnalysisTypeName(kind), names);
            in.Data[k] = names.Count() > 0;
        }
        in.Units[k] = ListViews[k]->count();
    }
    in.ActiveKind = ActiveAnalysisType();
    if (Experiment && in.ActiveKind != 0 && Experiment->GetDataUnitsCount(in.ActiveKind) > 0)
        in.InitialAnalysed = Experiment->GetDataUnit(in.ActiveKind, 0)->IsAnalyzed();
    in.IsConvolution = DataSetInfo && DataSetInfo->IsConvolution;
    return in;
}

void TMainForm::UpdateCommandStates(bool busy)
{
    Busy = busy;
    ApplyCommandStates(CommandStates(CommandInput(busy)));
    // Draw the new states before a long command takes the thread.
    QCoreApplication::processEvents();
}

void TMainForm::ApplyCommandStates(const TCommandStates& s)
{
    ImportTeskDataMenuItem->setEnabled(s.Import);
    TeskDataConfigurationMenuItem->setEnabled(s.Configuration);
    ExitMenuItem->setEnabled(s.Exit);
    OptionsMenuItem->setEnabled(s.Options);
    ExportDataMenuItem->setEnabled(s.ExportData);
    ExportMacroDataMenuItem->setEnabled(s.ExportMacroTraces);
    ExportACMenuItem->setEnabled(s.ExportAutocorrelations);
    for (int kind : SlidingGenerationKinds) {
        const auto k = static_cast<size_t>(kind);
        const TGenerationStates& g = s.Generation[k];
        GenerateMenus[k]->menuAction()->setEnabled(g.Initial);
        GenerateInitialMenuItems[k]->setEnabled(g.Initial);
        GenerateSlidingMenuItems[k]->setEnabled(g.Sliding);
    }
    GenerateFCSMenuItem->setEnabled(s.GenerateFCS);
    GenerateFCCSMenuItem->setEnabled(s.GenerateFCCS);
    GenerateSelectedIGMenuItem->setEnabled(s.SelectedInitialGuesses);
    GenerateSlidingIGMenuItem->setEnabled(s.SlidingInitialGuesses);
    SelectedDataUnitAnalysisMenuItem->setEnabled(s.SelectedAnalysis);
    SlidingAnalysisMenuItem->setEnabled(s.SlidingAnalysis);
    StopMenuItem->setEnabled(s.Stop);
    CIBtn->setEnabled(s.CI);
    // The analysis-info window exists once the data-container view is bound.
    ViewAnalysisInfoMenuItem->setEnabled(s.AnalysisInfo && DataContainerView != nullptr);
    ShiftDetectionMenuItem->setEnabled(s.ShiftDetection);
    // The burst selection reads the sample.
    if (TeskDataSetFrame != nullptr)
        TeskDataSetFrame->TeskSelectionBtn->setEnabled(!Busy && Experiment &&
                                                       Experiment->SampleCalculator->GetFlowSource() != nullptr);
    // What the autocorrelation export writes is not decided yet.
    ExportACMenuItem->setEnabled(false);

    for (int kind : SlidingGenerationKinds) {
        const auto k = static_cast<size_t>(kind);
        TGenerationButton& b = GenerationButtons[k];
        const TGenerationMode mode = DropDownMode(b.Mode, Busy, s.Generation[k].Sliding);
        if (mode != b.Mode) SetGenerationMode(kind, mode);
        b.Button->setEnabled(s.Generation[k].Initial);
        b.SlidingItem->setEnabled(s.Generation[k].Sliding);
    }

    DataSetsPageControl->setEnabled(s.DataUnitPages);
    if (QListWidget* active = ListViewOfAnalysisType(ActiveAnalysisType())) active->setEnabled(s.DataUnitPages);

    switch (s.DependencePage) {
    case TDependencePage::IATD: ParametersDependencePageControl->setCurrentWidget(IATDParameterDependenceTabSheet); break;
    case TDependencePage::Crosscorr: ParametersDependencePageControl->setCurrentWidget(CrosscorrDependenciesTabSheet); break;
    case TDependencePage::FluorAndCorr:
        ParametersDependencePageControl->setCurrentWidget(FluorAndcorrDependenciesTabSheet);
        break;
    }
    FPChartMenuItem->setText(QString::fromStdString(s.FPChartCaption));
    CPChartMenuItem->setVisible(s.CPChartVisible);
}

void TMainForm::SetGenerationMode(int kind, TGenerationMode mode)
{
    TGenerationButton& b = GenerationButtons[static_cast<size_t>(kind)];
    b.Mode = mode;
    const bool initial = mode == TGenerationMode::Initial;
    b.Button->setIcon(ToolBarImage(initial ? b.InitialImage : b.SlidingImage));
    (initial ? b.InitialItem : b.SlidingItem)->setChecked(true);
}

void TMainForm::ApplyModelSelection()
{
    ::ApplyModelSelection(*Experiment, *Options, [this](int kind) {
        BuildDependenceSeries(kind);
        ResetDependenceCharts(kind);
    });
}

void TMainForm::FreeFlowSources()
{
    if (!Experiment) return;
    for (TFlowCalculator* calculator :
         {Experiment->SampleCalculator.get(), Experiment->IRFCalculator.get(), Experiment->BackgroundCalculator.get()}) {
        if (TFlowSource* source = calculator->GetFlowSource()) {
            calculator->SetFlowSource(nullptr);
            delete source;
        }
    }
}

// --- Macro-time frame and measurement import ---

void TMainForm::CreateTeskDataSetFrame()
{
    TeskDataSetFrame = new TTeskDataSetFrame(TeskDataSetFramePlace);
    TeskDataSetFrame->setObjectName(QStringLiteral("TeskDataSetFrame"));
    TeskDataSetFramePlace->layout()->addWidget(TeskDataSetFrame);
    TeskDataSetFrame->SampleCalculator = Experiment->SampleCalculator.get();
    TeskDataSetFrame->ScatterCalculator = Experiment->IRFCalculator.get();
    TeskDataSetFrame->BackgroundCalculator = Experiment->BackgroundCalculator.get();
    TeskDataSetFrame->OnMessage = [this](const std::string& text, int line) { return AddProgressMessage(text, line); };
    // The dependence charts follow the time axis of the sample traces.
    for (gui::TChart* chart : {FluorLifeTimeDependenceChart, TripletLifeTimeDependenceChart, IATDChart, CrossCorrChart})
        TeskDataSetFrame->SampleZooming->AddChart(chart, false);
    // The "Tesk" button's burst form and "Calculate Photons Count...".
    InstallTeskSelection(TeskDataSetFrame);
    TeskDataSetFrame->OnReadStoredRanges = [this](const std::vector<std::string>& keys,
                                                  std::vector<std::optional<double>>& values) {
        if (ConfigFileName.empty() || !rtl::FileExists(ConfigFileName)) return false;
        values = views::ReadStoredRanges(rtl::ReadWholeFile(ConfigFileName), keys);
        return true;
    };
}

gui::TChartZooming* TMainForm::SampleZooming() const
{
    return TeskDataSetFrame != nullptr ? TeskDataSetFrame->SampleZooming : nullptr;
}

TTeskWizard* TMainForm::TeskWizard()
{
    if (FTeskWizard == nullptr) {
        FTeskWizard = new TTeskWizard(this);
        FTeskWizard->setObjectName(QStringLiteral("TeskWizard"));
        FTeskWizard->DataSetInfo = DataSetInfo.get();
    }
    return FTeskWizard;
}

void TMainForm::ImportTeskDataMenuItemClick() { RunTeskWizard(true); }

void TMainForm::TeskDataConfigurationMenuItemClick() { RunTeskWizard(false); }

void TMainForm::RunTeskWizard(bool importMode)
{
    // The view shows units of the measurement about to be replaced: an
    // import closes it, a configuration hides and clears it.
    if (DataContainerViewForm != nullptr && DataContainerView == ViewLink.get()) {
        if (!importMode) DataContainerViewForm->ClearView();
        DataContainerViewForm->hide();
    } else if (DataContainerView != nullptr && (!importMode || DataContainerView->IsVisible())) {
        DataContainerView->ClearView();
    }
    TTeskWizard* wizard = TeskWizard();
    wizard->SetMode(importMode);
    wizard->setWindowTitle(importMode ? QStringLiteral("Tesk Data Wizard") : QStringLiteral("Tesk Data Configuration"));
    wizard->LoadFromDataSetInfo(importMode);
    if (wizard->exec() != QDialog::Accepted) return;

    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        TBusyScope busy(*this);
        ProgressListBox->clear();
        ClearDataUnitViews();
        ResetDependenceCharts(0);
        LoadFlowSources(importMode);
        BuildDataToGenerateLists();
    } catch (const std::exception& e) {
        QApplication::restoreOverrideCursor();
        ShowException(e);
        return;
    }
    QApplication::restoreOverrideCursor();
    UpdateCommandStates(false);
}

void TMainForm::ClearDataUnitViews()
{
    for (int kind : {atFluorescence, atAnisotropy, atAutocorrelation, atCrosscorrelation, atFCS, atFCCS, atIATD}) {
        QListWidget* list = ListViewOfAnalysisType(kind);
        if (list->count() == 0) continue;
        list->clear();
        Experiment->ClearDataUnits(kind);
    }
    for (int kind : DependenceRebuildOrder)
        ClearDependenceChart(kind);
}

void TMainForm::LoadFlowSources(bool reload)
{
    TTeskDataSetFrame& frame = *TeskDataSetFrame;
    TTeskDataSetInfo& info = *DataSetInfo;
    frame.ApplyDataSetLayout();
    std::string caption;

    struct TMeasurement {
        const rtl::TStringList* Files;
        bool Considered;
        TFlowCalculator* Calculator;
        bool ReloadFlag;
        bool RecalcFlag;
        QToolButton* LogModeBtn;
        double G12, G34, D;
        gui::TChart* ChannelsChart;
        gui::TChart* TotalChart;
        gui::TChartZooming* Zooming;
        const char* Name;
        const char* Prefix;
        TIntervalManager* ChannelsManager;
        TIntervalManager* TotalManager;
        double* Duration;
    };
    const TMeasurement measurements[] = {
        {info.SampleFilesList.get(), info.SampleFilesList != nullptr, Experiment->SampleCalculator.get(),
         info.ReloadSample, info.RecalcSample, frame.LogModeBtn, info.SampleGFactor12, info.SampleGFactor34,
         info.SampleDFactor, frame.ChannelsMTChart, frame.TotalMTChart, frame.SampleZooming, "Sample", "Sample:",
         frame.ChannelsIntervalManager, frame.TotalIntervalManager, &frame.SampleDuration},
        {info.ConvFilesList.get(), info.IsConvolution && info.ConvFilesList != nullptr,
         Experiment->IRFCalculator.get(), info.ReloadScatter, info.RecalcScatter, frame.ConvLogModeBtn,
         info.ScatterGFactor12, info.ScatterGFactor34, info.ScatterDFactor, frame.ConvChannelsMTChart,
         frame.ConvTotalMTChart, frame.ScatterZooming, "Compound", "Compound:", frame.ConvChannelsIntervalManager,
         frame.ConvTotalIntervalManager, &frame.ScatterDuration},
        {info.BackgrFilesList.get(), info.IsBackground && info.BackgrFilesList != nullptr,
         Experiment->BackgroundCalculator.get(), info.ReloadBackground, info.RecalcBackground, frame.BackgrLogModeBtn,
         info.SampleGFactor12, info.SampleGFactor34, info.SampleDFactor, frame.BackgrChannelsMTChart,
         frame.BackgrTotalMTChart, frame.BackgroundZooming, "Background", "Background:",
         frame.BackgrChannelsIntervalManager, frame.BackgrTotalIntervalManager, &frame.BackgroundDuration},
    };
    for (std::size_t m = 0; m < 3; ++m) {
        const TMeasurement& measurement = measurements[m];
        if (!measurement.Considered) continue;
        if (m > 0) caption += "; ";
        caption += DataTypeOfFileList(measurement.Files);
        TFlowCalculator& calculator = *measurement.Calculator;
        const TMeasurementLoad load =
            MeasurementLoadOf(reload, calculator.GetFlowSource() != nullptr, measurement.ReloadFlag,
                              measurement.RecalcFlag, measurement.LogModeBtn->isChecked());
        if (load == TMeasurementLoad::Keep) continue;
        if (load == TMeasurementLoad::Recalculate) {
            frame.RecalculateCombinedTraces(measurement.ChannelsChart, measurement.TotalChart, measurement.G12,
                                            measurement.G34, measurement.D, measurement.Zooming, measurement.Name);
            continue;
        }
        if (TFlowSource* old = calculator.GetFlowSource()) {
            calculator.SetFlowSource(nullptr);
            delete old;
        }
        // The calculator holds the reader from here on, so that whatever
        // fails later the window frees it with the others.
        TFlowSource* reader = CreateFlowSource(info.SampleTeskDataType, *measurement.Files).release();
        if (reader == nullptr) {
            AddProgressMessage(std::string(measurement.Prefix) + " no reader for the board type '" +
                                   info.SampleTeskDataType + "'.",
                               -1);
        } else {
            reader->ADCBinTime = info.TimeStep;
            reader->MTClock = info.MTClock;
            reader->CalcAbsoluteArrivalTime = m == 0 && info.CalcAbsTime;
            calculator.SetFlowSource(reader);
            ScanFlowSource(*reader, calculator);
        }
        if (reader == nullptr || reader->Error.State == 2) {
            if (reader != nullptr) {
                AddProgressMessage(std::string(measurement.Prefix) + " " + reader->Error.Message, -1);
                calculator.SetFlowSource(nullptr);
                delete reader;
            }
            if (m == 1)
                frame.ClearChart(frame.ConvChannelsMTChart);
            else
                measurement.Zooming->ClearCharts();
            *measurement.Duration = 0;
        } else if (m == 0) {
            info.MTClock = reader->MTClock;
            frame.SetupSampleTab();
        } else if (m == 1) {
            frame.SetupScatterTab();
        } else {
            frame.SetupBackgroundTab();
        }
        frame.SetIntervalLimits(measurement.ChannelsManager, measurement.TotalManager, *measurement.Duration);
    }
    setWindowTitle(QStringLiteral("Tesk Data Analyzer - ") + QString::fromStdString(caption));
    frame.Update();
}

// --- Progress list and data-unit lists ---

int TMainForm::AddProgressMessage(const std::string& text, int line)
{
    return Progress->AddProgressMessage(text, line);
}

int TMainForm::ActiveAnalysisType() const
{
    const int index = DataSetsPageControl->CurrentIndex();
    if (index < 0) return 0;
    const QString caption = DataSetsPageControl->Caption(index);
    for (const TPageOfKind& page : DataUnitPages)
        if (caption == QLatin1String(page.Caption)) return page.Kind;
    return 0;
}

void TMainForm::SetActiveAnalysisType(int kind)
{
    for (int i = 0; i < DataSetsPageControl->Count(); ++i)
        if (DataUnitPages[i].Kind == kind) DataSetsPageControl->SetCurrentIndex(i);
}

QListWidget* TMainForm::ListViewOfAnalysisType(int kind) const
{
    return kind >= 1 && kind <= 7 ? ListViews[static_cast<size_t>(kind)] : nullptr;
}

void TMainForm::UpdateUnitIcon(int kind, TDataUnit* unit)
{
    QListWidget* list = ListViewOfAnalysisType(kind);
    if (list == nullptr || unit == nullptr) return;
    const QString name = QString::fromStdString(unit->Name);
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem* item = list->item(i);
        if (item->text() != name) continue;
        const int image = unit->IsAnalyzed() ? 1 : 0;
        item->setData(ImageRole, image);
        item->setIcon(ListBoxImage(image));
        return;
    }
}

void TMainForm::DataNamesOfAnalysisType(int kind, rtl::TStringList& list) const
{
    ::DataNamesOfAnalysisType(*DataSetInfo, kind, list);
}

void TMainForm::BuildDataToGenerateLists() { ::BuildDataToGenerateLists(*DataSetInfo, *Options); }

// --- Handlers ---

void TMainForm::ExitMenuItemClick() { close(); }

void TMainForm::StopMenuItemClick()
{
    StopRequested = true;
    if (Experiment) Experiment->Stop();
}

void TMainForm::AboutMenuItemClick()
{
    TAboutDBForm about(this);
    about.exec();
}

void TMainForm::DataSetsPageControlChange()
{
    UpdateCommandStates(false);
    // The FP item names the active page's chart: its mark is that chart's.
    SetViewCheckMarks();
    if (IsInfoWindowVisible()) RefreshInfoWindow();
}

void TMainForm::SetViewCheckMarks()
{
    MacroTimeChartsMenuItem->setChecked(Options->MacroTimeChartsVisibility);
    switch (ActiveAnalysisType()) {
    case atIATD: FPChartMenuItem->setChecked(Options->IATDDependenceChartVisibility); break;
    case atCrosscorrelation: FPChartMenuItem->setChecked(Options->CrosscorrDependenceChartVisibility); break;
    default: FPChartMenuItem->setChecked(Options->FluorLifeTimeDependenceChartVisibility); break;
    }
    CPChartMenuItem->setChecked(Options->TripletLifeTimeDependenceChartVisibility);
}

void TMainForm::ViewAnalysisInfoMenuItemClick(bool fromCommand)
{
    if (DataContainerViewForm == nullptr || DataContainerView != ViewLink.get()) {
        RefreshInfoWindow();
        return;
    }
    TDataContainerViewForm& view = *DataContainerViewForm;
    if (fromCommand && !view.isVisible()) {
        // Exactly over the charts panel.
        view.setGeometry(QRect(ChartsPanel->mapToGlobal(QPoint(0, 0)), ChartsPanel->size()));
        view.show();
    } else if (fromCommand && view.isMinimized()) {
        view.showNormal();
    }
    RefreshInfoWindow();
}

void TMainForm::OptionsMenuItemClick()
{
    ClearInfoWindow();
    TOptionsDlgForm form(this);
    form.OptionsInfo = Options.get();
    TTeskDataSetFrame& frame = *TeskDataSetFrame;
    if (Experiment->SampleCalculator->GetFlowSource() != nullptr && frame.HoldsRange(views::TRangeKind::Sliding)) {
        Options->SlidingRangeBegin = frame.GetSlidingRangeBegin();
        Options->SlidingRangeEnd = frame.GetSlidingRangeEnd();
        form.SampleCalculator = Experiment->SampleCalculator.get();
        form.SetBurstsCountAndChannelSet(frame.SelectedBursts()->Count(), DataSetInfo->ActiveChannelsSet);
    }
    if (form.exec() == QDialog::Accepted) {
        try {
            const TOptionsChanges& changes = form.Changes();
            const std::array<TUnitsDiscard, 8> discard = UnitsToDiscard(changes);
            for (int kind = 1; kind <= 7; ++kind) {
                const TUnitsDiscard& d = discard[static_cast<std::size_t>(kind)];
                if (!d.DeleteUnits || Experiment->GetDataUnitsCount(kind) == 0) continue;
                Experiment->ClearDataUnits(kind);
                ListViewOfAnalysisType(kind)->clear();
                if (d.ResetChart) ResetDependenceCharts(kind);
                if (kind == ActiveAnalysisType() && IsInfoWindowVisible()) RefreshInfoWindow();
            }
            if (changes.CIChanged && Experiment->Criterion != nullptr)
                Experiment->Criterion->CIProbability = Options->CIProbability;
            SetViewCheckMarks();
            ArrangeChartPanels();
            ApplyModelSelection();
            rtl::TStringList kinds;
            FillAnalysisTypeNames(kinds);
            for (int k = 0; k < kinds.Count(); ++k) {
                const int kind = AnalysisTypeFromName(kinds.Strings(k));
                for (int i = 0; i < Experiment->GetDataUnitsCount(kind); ++i) {
                    TDataUnit* unit = Experiment->GetDataUnit(kind, i);
                    if (changes.CIChanged && CIBtn->isChecked())
                        for (int c = 0; c < unit->GetContainersCount(); ++c) unit->GetContainer(c)->Analyzed = false;
                    UpdateUnitIcon(kind, unit);
                }
            }
            RebuildAllDependenceCharts();
        } catch (const std::exception& e) {
            ShowException(e);
        }
        UpdateCommandStates(false);
    }
    if (IsInfoWindowVisible()) DataContainerView->ShowSelectedUnit();
}

void TMainForm::ShiftDetectionMenuItemClick()
{
    TShiftDetectionForm form(this);
    form.Experiment = Experiment.get();
    form.DataSetInfo = DataSetInfo.get();
    const TTeskDataSetFrame& frame = *TeskDataSetFrame;
    if (DataSetInfo->IsConvolution) {
        form.IRFRangeBegin = frame.GetCompoundRangeBegin();
        form.IRFRangeEnd = frame.GetCompoundRangeEnd();
    }
    form.SampleRangeBegin = frame.GetSlidingRangeBegin();
    form.SampleRangeEnd = frame.GetSlidingRangeEnd();
    form.exec();
}

void TMainForm::ExportDataMenuItemClick()
{
    TExportDataDlg dialog(this);
    dialog.Experiment = Experiment.get();
    dialog.exec();
}

void TMainForm::ExportMacroDataMenuItemClick()
{
    // The wrappers live until the dialog is gone.
    TTeskDataSetFrame& frame = *TeskDataSetFrame;
    const TGuiExportChart channels(frame.ChannelsMTChart), total(frame.TotalMTChart),
        calculated(frame.CalculatedMTChart), convChannels(frame.ConvChannelsMTChart),
        convTotal(frame.ConvTotalMTChart), backgrChannels(frame.BackgrChannelsMTChart),
        backgrTotal(frame.BackgrTotalMTChart), fluor(FluorLifeTimeDependenceChart),
        triplet(TripletLifeTimeDependenceChart), crossCorr(CrossCorrChart), iatd(IATDChart);
    TExportMTDataDlg dialog(this);
    dialog.Charts.ChannelsMT = &channels;
    dialog.Charts.TotalMT = &total;
    dialog.Charts.CalculatedMT = &calculated;
    dialog.Charts.ConvChannelsMT = &convChannels;
    dialog.Charts.ConvTotalMT = &convTotal;
    dialog.Charts.BackgrChannelsMT = &backgrChannels;
    dialog.Charts.BackgrTotalMT = &backgrTotal;
    dialog.Charts.FluorLifeTimeDependence = &fluor;
    dialog.Charts.TripletLifeTimeDependence = &triplet;
    dialog.Charts.CrossCorr = &crossCorr;
    dialog.Charts.IATD = &iatd;
    dialog.DataSetInfo = DataSetInfo.get();
    dialog.exec();
}

void TMainForm::MacroTimeChartsMenuItemClick()
{
    Options->MacroTimeChartsVisibility = MacroTimeChartsMenuItem->isChecked();
    ArrangeChartPanels();
}

void TMainForm::FPChartMenuItemClick()
{
    const bool on = FPChartMenuItem->isChecked();
    switch (ActiveAnalysisType()) {
    case atIATD: Options->IATDDependenceChartVisibility = on; break;
    case atCrosscorrelation: Options->CrosscorrDependenceChartVisibility = on; break;
    default: Options->FluorLifeTimeDependenceChartVisibility = on; break;
    }
    ArrangeChartPanels();
}

void TMainForm::CPChartMenuItemClick()
{
    Options->TripletLifeTimeDependenceChartVisibility = CPChartMenuItem->isChecked();
    ArrangeChartPanels();
}

void TMainForm::GenerationDropDownClick(int kind, TGenerationMode mode)
{
    SetGenerationMode(kind, mode);
    RunGeneration(kind, mode);
}

void TMainForm::TakeAnalysisWindowsOfInitialUnit(int kind)
{
    if (DataContainerViewForm == nullptr) return;
    TDataUnit* unit = Experiment->FindDataUnit(kind, InitialDataUnitName);
    if (unit == nullptr) return;
    for (int i = 0; i < unit->GetContainersCount(); ++i) {
        const std::string name = unit->GetContainerName(i);
        const TFluorDataSet* set = unit->FindContainer(name)->DataSet.get();
        if (set == nullptr) continue;
        DataContainerViewForm->SetStartChannel(kind, name, set->StartChannelForAnalysis);
        DataContainerViewForm->SetEndChannel(kind, name, set->GetEndChannelForAnalysis());
    }
}

TFrameSelection TMainForm::FrameSelection() const
{
    const TTeskDataSetFrame& frame = *TeskDataSetFrame;
    TFrameSelection selection;
    selection.Initial = {frame.GetInitialRangeBegin(), frame.GetInitialRangeEnd()};
    selection.Sliding = {frame.GetSlidingRangeBegin(), frame.GetSlidingRangeEnd()};
    selection.Scatter = {frame.GetCompoundRangeBegin(), frame.GetCompoundRangeEnd()};
    selection.Background = {frame.GetBackgroundRangeBegin(), frame.GetBackgroundRangeEnd()};
    selection.Bursts = IntervalsOfLines(*frame.SelectedBursts());
    return selection;
}

void TMainForm::RunGeneration(int kind, TGenerationMode mode)
{
    // The commands are off without a sample; a call from elsewhere (a
    // drop-down item) has nothing to read either.
    if (Experiment->SampleCalculator->GetFlowSource() == nullptr) return;
    const bool initial = mode == TGenerationMode::Initial;
    ProgressListBox->clear();
    if (IsInfoWindowVisible()) ClearInfoWindow();
    try {
        TBusyScope busy(*this);
        SetActiveAnalysisType(kind);
        SetViewCheckMarks();
        const TFrameSelection selection = FrameSelection();
        const TDescriptorSources sources{*DataSetInfo, *Options, selection,
                                         [this](const std::string& text) { AddProgressMessage(text, -1); }};
        const TUnitBuilder builder =
            KindUnitBuilder(kind, sources, [this, kind](TDataUnit& unit) { SetUnitListItem(kind, &unit); });
        TGenerationHooks hooks;
        hooks.Write = [this](const std::string& text, int line) { return AddProgressMessage(text, line); };
        hooks.UnitReset = [this](int k, TDataUnit& unit) { UpdateUnitIcon(k, &unit); };
        hooks.UnitDeleted = [this](int k, int index) {
            if (QListWidget* list = ListViewOfAnalysisType(k); list != nullptr && index < list->count())
                delete list->takeItem(index);
        };
        hooks.GenerateGuesses = [this, initial](int k, const TUnitPredicate& filter) {
            // The guesses work inside the view's analysis window: after an
            // Initial generation it is the one its fresh data sets chose.
            if (initial) TakeAnalysisWindowsOfInitialUnit(k);
            GenerateGuessesForAnalysisType(k, filter);
        };
        hooks.ShowError = [](const std::string& message) {
            rtl::MessageBox(message, rtl::ApplicationTitle(), rtl::TMsgIcon::Error);
        };
        TGenerationDriver driver(*Experiment, *DataSetInfo, *Options, selection, StopRequested, std::move(hooks));
        if (initial)
            driver.GenerateInitialUnit(kind, builder);
        else
            driver.GenerateSlidingUnits(kind, builder);

        QListWidget* list = ListViewOfAnalysisType(kind);
        if (list->count() > 0 && list->selectedItems().isEmpty()) list->setCurrentRow(0);
        if (IsInfoWindowVisible()) RefreshInfoWindow();
        if (initial)
            BuildDependenceSeries(kind);
        else
            ClearDependenceChart(kind);
    } catch (const std::exception& e) {
        ShowException(e);
    }
}

// --- Exceptions ---

void TMainForm::ShowException(const std::exception& error)
{
    rtl::MessageBox(error.what(), rtl::ApplicationTitle(), rtl::TMsgIcon::Error);
}

void TMainForm::ShowUnknownException()
{
    rtl::MessageBox("Unknown error", rtl::ApplicationTitle(), rtl::TMsgIcon::Error);
}

// --- Unit lists and the data-container view ---

void TMainForm::SetUnitListItem(int kind, TDataUnit* unit)
{
    QListWidget* list = ListViewOfAnalysisType(kind);
    if (list == nullptr || unit == nullptr) return;
    const int index = Experiment->IndexOfDataUnit(kind, unit);
    QListWidgetItem* item = index >= 0 && index < list->count() ? list->item(index) : nullptr;
    if (item == nullptr) {
        item = new QListWidgetItem;
        list->addItem(item);
    }
    item->setText(QString::fromStdString(unit->Name));
    item->setData(UnitRole, QVariant::fromValue(static_cast<void*>(unit)));
    item->setData(ImageRole, 0);
    item->setIcon(ListBoxImage(0));
}

TDataUnit* TMainForm::SelectedUnit(int kind) const
{
    QListWidget* list = ListViewOfAnalysisType(kind);
    if (list == nullptr) return nullptr;
    const QList<QListWidgetItem*> selected = list->selectedItems();
    if (selected.isEmpty()) return nullptr;
    return Experiment->FindDataUnit(kind, selected.first()->text().toStdString());
}

bool TMainForm::IsInfoWindowVisible() const { return DataContainerView != nullptr && DataContainerView->IsVisible(); }

void TMainForm::ClearInfoWindow()
{
    if (IsInfoWindowVisible()) DataContainerView->ClearView();
}

void TMainForm::RefreshInfoWindow()
{
    if (!IsInfoWindowVisible()) return;
    QListWidget* list = ListViewOfAnalysisType(ActiveAnalysisType());
    if (list != nullptr && !list->selectedItems().isEmpty())
        DataContainerView->ShowSelectedUnit();
    else
        DataContainerView->ClearView();
}

void TMainForm::ListBoxSelectItem(int kind)
{
    QListWidget* list = ListViewOfAnalysisType(kind);
    if (list == nullptr || list->selectedItems().isEmpty()) return;
    if (HasDependenceChart(kind)) MarkSelectedUnit(list, kind);
    if (IsInfoWindowVisible()) DataContainerView->ShowSelectedUnit();
}

// --- Analysis commands ---

void TMainForm::CopyAnalysisWindow(int kind, TDataUnit* unit)
{
    if (unit == nullptr) return;
    for (int i = 0; i < unit->GetContainersCount(); ++i) {
        const std::string name = unit->GetContainerName(i);
        TFluorDataSet* ds = unit->FindContainer(name)->DataSet.get();
        if (DataContainerView != nullptr) {
            ds->SetStartChannelForAnalysis(DataContainerView->GetStartChannel(kind, name));
            ds->SetEndChannelForAnalysis(DataContainerView->GetEndChannel(kind, name));
        }
        ds->UpdateArrays();
    }
}

void TMainForm::SelectedDataUnitAnalysisMenuItemClick()
{
    ClearInfoWindow();
    ProgressListBox->clear();
    {
        TBusyScope busy(*this);
        const int kind = ActiveAnalysisType();
        QListWidget* list = ListViewOfAnalysisType(kind);
        // No item, or an item without a unit of its name: nothing to fit.
        TDataUnit* unit = list != nullptr && !list->selectedItems().isEmpty() ? SelectedUnit(kind) : nullptr;
        if (unit == nullptr) {
            AddProgressMessage("Data set is not selected!", -1);
            return;
        }
        try {
            CopyAnalysisWindow(kind, unit);
            Experiment->AnalyzeDataUnit(kind, unit->Name);
        } catch (const std::exception& e) {
            ShowException(e);
        } catch (...) {
            ShowUnknownException();
        }
        // Also after a failure: the icon shows what the containers now are.
        UpdateUnitIcon(kind, unit);
        if (unit->Name.find("Initial") == std::string::npos) {
            UpdateDependenceCharts(kind, unit);
            MarkSelectedUnit(ListViews[atFluorescence], atFluorescence);
            MarkSelectedUnit(ListViews[atAutocorrelation], atAutocorrelation);
            MarkSelectedUnit(ListViews[atCrosscorrelation], atCrosscorrelation);
        }
    }
    RefreshInfoWindow();
}

void TMainForm::SlidingAnalysisMenuItemClick()
{
    ClearInfoWindow();
    ProgressListBox->clear();
    {
        TBusyScope busy(*this);
        const int kind = ActiveAnalysisType();
        const int count = Experiment->GetDataUnitsCount(kind);
        try {
            Experiment->ClearEnabledAnalysisTypes();
            Experiment->EnableAnalysisType(kind, true);
            for (int i = 1; i < count; ++i) CopyAnalysisWindow(kind, Experiment->GetDataUnit(kind, i));
            Experiment->AnalyzeSlidingUnits();
        } catch (const std::exception& e) {
            ShowException(e);
        } catch (...) {
            ShowUnknownException();
        }
        for (int i = 1; i < Experiment->GetDataUnitsCount(kind); ++i)
            UpdateUnitIcon(kind, Experiment->GetDataUnit(kind, i));
        RebuildAllDependenceCharts();
    }
    RefreshInfoWindow();
}

void TMainForm::CIBtnClick()
{
    {
        TBusyScope busy(*this);
        Experiment->SetCIAnalysis(CIBtn->isChecked());
        if (CIBtn->isChecked()) {
            // Every unit is fitted again to get its intervals.
            rtl::TStringList kinds;
            FillAnalysisTypeNames(kinds);
            for (int k = 0; k < kinds.Count(); ++k) {
                const int kind = AnalysisTypeFromName(kinds.Strings(k));
                for (int i = 0; i < Experiment->GetDataUnitsCount(kind); ++i) {
                    TDataUnit* unit = Experiment->GetDataUnit(kind, i);
                    for (int c = 0; c < unit->GetContainersCount(); ++c) unit->GetContainer(c)->Analyzed = false;
                    UpdateUnitIcon(kind, unit);
                }
            }
        }
    }
    if (IsInfoWindowVisible()) DataContainerView->ShowSelectedUnit();
}

// --- Initial guesses ---

bool TMainForm::SelectedUnitFilter(int kind, TDataUnit* unit) const
{
    TDataUnit* selected = SelectedUnit(kind);
    return selected != nullptr && selected == unit;
}

void TMainForm::GenerateUnitGuesses(int kind, TDataUnit* unit)
{
    if (unit == nullptr) return;
    if (unit->Name != InitialDataUnitName)
        Experiment->CopyInitialParameters(Experiment->FindDataUnit(kind, InitialDataUnitName), unit);
    bool error = false;
    std::string message;
    for (int i = 0; i < unit->GetContainersCount() && !error; ++i) {
        const std::string name = unit->GetContainerName(i);
        TDataContainer* container = unit->FindContainer(name);
        TTheoreticalModel* model = Experiment->GetModel(kind, name);
        if (container == nullptr || model == nullptr) continue;
        TFluorDataSet* ds = container->DataSet.get();
        try {
            Experiment->AttachContainer(model, container);
            if (DataContainerView != nullptr) {
                ds->SetStartChannelForAnalysis(DataContainerView->GetStartChannel(kind, name));
                ds->SetEndChannelForAnalysis(DataContainerView->GetEndChannel(kind, name));
            }
            ds->UpdateArrays();
            model->SetInitialValues();
            // Inter-arrival-time distributions need no fit after their guesses.
            container->Analyzed = kind == atIATD;
        } catch (const std::exception& e) {
            error = true;
            message = e.what();
        } catch (...) {
            error = true;
            message = "Unknown error";
        }
        // Detached on every way out, also when attaching failed half-way.
        if (ds->Model == model) {
            try {
                Experiment->DetachContainer(model, container);
            } catch (const std::exception& e) {
                if (!error) message = e.what();
                error = true;
                if (ds->Model == model) model->RemoveDataSet(ds);
            }
        }
    }
    UpdateUnitIcon(kind, unit);
    if (kind == atIATD) RebuildAllDependenceCharts();
    if (error) throw rtl::Exception(message);
}

void TMainForm::GenerateGuessesForAnalysisType(int kind, const TUnitPredicate& filter)
{
    TGuessLoopSteps steps;
    steps.Write = [this](const std::string& text, int line) { return AddProgressMessage(text, line); };
    steps.UnitName = [this, kind](int i) {
        TDataUnit* unit = Experiment->GetDataUnit(kind, i);
        return unit != nullptr ? unit->Name : std::string();
    };
    steps.Guess = [this, kind, &filter](int i) {
        TDataUnit* unit = Experiment->GetDataUnit(kind, i);
        if (!filter || filter(kind, unit)) GenerateUnitGuesses(kind, unit);
    };
    steps.ProcessMessages = [] { QCoreApplication::processEvents(); };
    RunGuessLoop(Experiment->GetDataUnitsCount(kind), steps);
}

void TMainForm::GenerateSelectedIGMenuItemClick()
{
    const int kind = ActiveAnalysisType();
    // Without a selected item there is nothing to estimate.
    if (SelectedUnit(kind) == nullptr) return;
    ClearInfoWindow();
    ProgressListBox->clear();
    {
        TBusyScope busy(*this);
        GenerateGuessesForAnalysisType(kind, [this](int k, TDataUnit* unit) { return SelectedUnitFilter(k, unit); });
        TDataUnit* unit = SelectedUnit(kind);
        if (unit != nullptr && unit->Name.find("Initial") == std::string::npos) {
            UpdateDependenceCharts(kind, unit);
            MarkSelectedUnit(ListViews[atFluorescence], atFluorescence);
            MarkSelectedUnit(ListViews[atAutocorrelation], atAutocorrelation);
            MarkSelectedUnit(ListViews[atCrosscorrelation], atCrosscorrelation);
        }
    }
    RefreshInfoWindow();
}

void TMainForm::GenerateSlidingIGMenuItemClick()
{
    ClearInfoWindow();
    ProgressListBox->clear();
    {
        TBusyScope busy(*this);
        const int kind = ActiveAnalysisType();
        ResetDependenceCharts(kind);
        GenerateGuessesForAnalysisType(kind, SlidingPredicate());
    }
    RefreshInfoWindow();
}

// --- Parameter-dependence charts ---

gui::TChart* TMainForm::DependenceChartOfKind(int kind) const
{
    switch (kind) {
    case atFluorescence: return FluorLifeTimeDependenceChart;
    case atAutocorrelation: return TripletLifeTimeDependenceChart;
    case atIATD: return IATDChart;
    case atCrosscorrelation: return CrossCorrChart;
    default: return nullptr;
    }
}

void TMainForm::CreateDependencePopup()
{
    DependChartsPopupMenu = new QMenu(this);
    DependChartsPopupMenu->setObjectName(QStringLiteral("DependChartsPopupMenu"));
    Defaultview1 = DependChartsPopupMenu->addAction(QStringLiteral("Default view"));
    Defaultview1->setObjectName(QStringLiteral("Defaultview1"));
    connect(Defaultview1, &QAction::triggered, this, &TMainForm::Defaultview1Click);
    DependChartsPopupMenu->addSeparator();
    DependChartsPopupItems = views::AddChartPopupItems(DependChartsPopupMenu, [this] { return PopupChart; });
    DependChartsPopupMenu->addSeparator();
    FitParsHistogram = DependChartsPopupMenu->addAction(QStringLiteral("Histogram"));
    FitParsHistogram->setObjectName(QStringLiteral("FitParsHistogram"));
    FitParsHistogram->setStatusTip(QStringLiteral("Plot histogram of fit parameters"));
    connect(FitParsHistogram, &QAction::triggered, this, &TMainForm::FitParsHistogramClick);
    for (int kind : DependenceRebuildOrder) {
        gui::TChart* chart = DependenceChartOfKind(kind);
        chart->SetPopupMenu(DependChartsPopupMenu);
        chart->OnPopup = [this](gui::TChart* sender, const QPoint&) { PopupChart = sender; };
        chart->OnDblClick = [this](gui::TChart* sender) { ParametersDependenceChartDblClick(sender); };
    }
}

void TMainForm::FitParsHistogramClick()
{
    TPreviewHistogramForm form(this);
    for (int kind : DependenceRebuildOrder)
        if (PopupChart != nullptr && PopupChart == DependenceChartOfKind(kind)) form.SourceChart = PopupChart;
    form.exec();
}

void TMainForm::Defaultview1Click()
{
    if (PopupChart != nullptr) PopupChart->UndoZoom();
}

void TMainForm::ParametersDependenceChartDblClick(gui::TChart* chart)
{
    if (chart != nullptr) views::ShowChartConfigDialog(chart, views::ccAllPages);
}

void TMainForm::RangeDependenceCharts()
{
    SampleZooming()->AutoRangeLeftAxes();
    SampleZooming()->ApplyBottomAxisRange();
    SampleZooming()->AlignLeftAxisLabels();
}

void TMainForm::BuildDependenceSeries(int kind)
{
    if (!HasDependenceChart(kind)) return;
    try {
        ::BuildDependenceSeries(*Experiment, *Options, kind, CurveCharts[static_cast<size_t>(kind)].get());
    } catch (const std::exception& e) {
        ShowException(e);
    }
}

void TMainForm::AddUnitToDependenceChart(int kind, TDataUnit* unit)
{
    if (unit != nullptr) ::AddUnitToDependenceChart(*Options, kind, *unit);
}

void TMainForm::UpdateDependenceCharts(int kind, TDataUnit* unit)
{
    if (!HasDependenceChart(kind)) return;
    try {
        AddUnitToDependenceChart(kind, unit);
        // A new or moved point may lie outside the ranges drawn so far.
        RangeDependenceCharts();
    } catch (const std::exception& e) {
        ShowException(e);
    }
}

void TMainForm::RebuildDependenceChart(int kind)
{
    QListWidget* list = ListViewOfAnalysisType(kind);
    if (list == nullptr || !HasDependenceChart(kind)) return;
    try {
        std::vector<std::string> names;
        for (int i = 1; i < list->count(); ++i) names.push_back(list->item(i)->text().toStdString());
        RebuildDependenceCurves(*Experiment, *Options, kind, names);
    } catch (const std::exception& e) {
        ShowException(e);
    }
}

void TMainForm::RebuildAllDependenceCharts()
{
    bool rebuilt = false;
    for (int kind : DependenceRebuildOrder) {
        if (Experiment->GetDataUnitsCount(kind) == 0) continue;
        RebuildDependenceChart(kind);
        MarkSelectedUnit(ListViewOfAnalysisType(kind), kind);
        rebuilt = true;
    }
    if (rebuilt) RangeDependenceCharts();
}

void TMainForm::ResetDependenceCharts(int kind)
{
    try {
        if (kind == 0) {
            for (int k : DependenceRebuildOrder) Options->ClearDependenceCurves(k);
        } else {
            Options->ClearDependenceCurves(kind);
        }
        RangeDependenceCharts();
    } catch (const std::exception& e) {
        ShowException(e);
    }
}

void TMainForm::ClearDependenceChart(int kind)
{
    gui::TChart* chart = DependenceChartOfKind(kind);
    if (chart == nullptr) return;
    chart->UndoZoom();
    // The container lists go with the points: the units they named are
    // rebuilt by the generation.
    Options->ClearDependenceCurves(kind);
    chart->ClearSeries();
    chart->LeftAxis()->SetLabelFormat(QStringLiteral("#0.###"));
}

void TMainForm::MarkSelectedUnit(QListWidget* list, int kind)
{
    if (list == nullptr || list->count() <= 1 || list->selectedItems().isEmpty()) return;
    try {
        MarkUnitPoints(*Options, kind, Experiment->FindDataUnit(kind, list->selectedItems().first()->text().toStdString()));
    } catch (const std::exception& e) {
        ShowException(e);
    }
}
