#include "app/Main.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QListWidget>
#include <QResizeEvent>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QToolButton>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "app/Aboutbox.h"
#include "app/Analysiscommands.h"
#include "app/rules/Chartpanels.h"
#include "app/Chartsarea.h"
#include "app/Commandrunner.h"
#include "app/Containerview.h"
#include "app/Containerviewlink.h"
#include "app/Correlationexport.h"
#include "app/rules/Datanames.h"
#include "app/rules/Dependencecharts.h"
#include "app/Dependencepanel.h"
#include "app/Experimentpanel.h"
#include "app/Exportcommands.h"
#include "app/Generationcommand.h"
#include "app/Importcommand.h"
#include "app/Maincommands.h"
#include "app/Measurementload.h"
#include "app/rules/Modelselection.h"
#include "app/Optionscommand.h"
#include "app/Progresswriter.h"
#include "app/Sessiondialogs.h"
#include "app/Toolicons.h"
#include "app/Unitlists.h"
#include "app/Windowplacement.h"
#include "dialogs/Exportdatadlg.h"
#include "session/Measurementimport.h"
#include "session/Optionsinfo.h"
#include "session/Tdsinfo.h"
#include "experiment/Dataunit.h"
#include "experiment/Experiment.h"
#include "session/Generation.h"
#include "experiment/fitcore/Dllloader.h"
#include "flow/Flowcalculator.h"
#include "framework/Analysiskinds.h"
#include "gui/Dialogs.h"
#include "gui/Eventguard.h"
#include "gui/Failedstep.h"
#include "gui/Hourglass.h"
#include "rtl/Memoryreserve.h"
#include "views/Shiftdetection.h"
#include "views/Teskdatasetframe.h"
#include "views/Teskselection.h"

TMainForm* MainForm = nullptr;

namespace {

// What a command says when memory ran out in it.
const char* const NoMemoryToReadConfigurationText =
    "Not enough memory to read the configuration. The settings file is kept as it is: the changes of this session "
    "will not be saved.";
const char* const NoMemoryToShowChartsText = "Not enough memory to show the charts.";
const char* const NoMemoryToLoadText = "Not enough memory to load the measurements.";
const char* const NoMemoryForOptionsText = "Not enough memory to apply the options.";
const char* const NoMemoryForShiftDetectionText = "Not enough memory to open the shift detection.";
const char* const NoMemoryToExportDataText = "Not enough memory to export the data.";
const char* const NoMemoryToExportCorrelationsText = "Not enough memory to export the correlations.";
const char* const NoMemoryToExportTracesText = "Not enough memory to export the macro traces.";
const char* const NoMemoryForAnalysisInfoText = "Not enough memory to show the analysis info.";
const char* const NoMemoryToShowUnitText = "Not enough memory to show the selected data unit.";
const char* const NoMemoryToFitSelectedText = "Not enough memory to fit the selected data unit.";
const char* const NoMemoryToSwitchCIText = "Not enough memory to switch the confidence intervals.";
const char* const NoMemoryForAboutText = "Not enough memory to show the About box.";
// What the window was doing when memory ran out in one of its events that
// no command ran (a repaint, a layout, a screen reader's query).
const char* const NoMemoryForWindowText =
    "Not enough memory to update the window. Close other programs or remove data units to make room.";

}  // namespace

// --- Construction and destruction ---

TMainForm::TMainForm(QWidget* owner, const std::string& libFolder) : QMainWindow(owner)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Tesk Data Analyser"));
    setWindowIcon(ProgramIcon());
    resize(826, 673);

    // The controls exist before FormCreate runs, as a streamed form's do.
    Commands = new TMainCommands(*this, *this);
    CreatePanels();
    Progress = std::make_unique<TProgressWriter>(ProgressListBox, ExperimentPanel);

    FormCreate(libFolder);

    FOptions = std::make_unique<TOptionsInfo>(DllLoader);
    DependencePanel->Bind(FExperiment.get(), FOptions.get(), UnitLists);
    ApplyModelSelection();
    FDataSetInfo = std::make_unique<TTeskDataSetInfo>();
    BindTeskDataSetFrame();
    Config.SetFileName(ProgramConfigFileName());
    InfoWindow = std::make_unique<TInfoWindow>(*this);
    Analysis = std::make_unique<TAnalysisCommands>(Parts());
    Generation = std::make_unique<TGenerationCommand>(Parts(), *Analysis, StopRequested);
    Import = std::make_unique<TImportCommand>(*this, Parts());
    CreateSessionDialogs(this);
    // A failure in an event that no command, dialog or pass took is told as
    // a command's: released, freed, then one box.
    gui::SetEventFailureHandler([this](std::exception_ptr failure) {
        Runner.RunWindowStep(NoMemoryForWindowText, [&failure] { std::rethrow_exception(failure); });
    });
    // A dialog's step that failed ends as the commands' do.
    gui::SetFailedStepEnd([this](const std::exception* error, const char* noMemory, const char* caption) {
        Runner.EndFailedDialogStep(error, noMemory, caption);
    });
    MainForm = this;
}

void TMainForm::FormCreate(const std::string& libFolder)
{
    // The loader scans the model and criterion folders at once; the
    // experiment selects its criterion through it.
    DllLoader = libFolder.empty() ? new TDllLoader() : new TDllLoader(libFolder);
    FExperiment = std::make_unique<TExperiment>();
    // What the experiment lets go of in bulk (the units a Stop deleted, the
    // correlators of a pass) is freed while the window waits for the user:
    // freed while it works or draws, it would hold up the window's
    // allocations at the heap's lock.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
        connect(dispatcher, &QAbstractEventDispatcher::awake, this, [this] {
            if (FExperiment) FExperiment->PauseFreeing(true);
        });
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
            if (FExperiment) FExperiment->PauseFreeing(false);
        });
    }
    Connect(FExperiment.get());
    UnitLists->SetExperiment(FExperiment.get());
    CreateTeskDataSetFrame();
}

TMainForm::~TMainForm()
{
    if (MainForm == this) MainForm = nullptr;
    gui::SetEventFailureHandler(nullptr);
    gui::SetFailedStepEnd(nullptr);
    // The commands borrow the parts below.
    Generation.reset();
    Analysis.reset();
    // The wizard works on the record.
    Import.reset();
    // The view shows units of the experiment.
    InfoWindow.reset();
    // The frame's zoom group hands the dependence charts their handlers back,
    // so it goes while they exist; it also reads the calculators and record.
    delete TeskDataSetFrame;
    TeskDataSetFrame = nullptr;
    // The curves take their series off the charts, which still exist.
    FOptions.reset();
    FDataSetInfo.reset();
    FreeFlowSources();
    Connect(nullptr);
    // The lists and the charts follow the experiment until it goes.
    UnitLists->SetExperiment(nullptr);
    DependencePanel->Bind(nullptr, nullptr, nullptr);
    // The experiment's models and criterion are plug-in objects: they go
    // back through the loader, so the loader goes last.
    FExperiment.reset();
    delete DllLoader;
    DllLoader = nullptr;
    Progress.reset();
}

void TMainForm::CreatePanels()
{
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("CentralPanel"));
    auto* mainLayout = new QHBoxLayout(central);
    mainLayout->setContentsMargins(2, 2, 2, 2);
    mainLayout->setSpacing(3);

    // Left: the data-unit pages above the progress list.
    ExperimentPanel = new TExperimentPanel(central);
    UnitLists = ExperimentPanel->Lists();
    UnitLists->OnSelectItem = [this](AnalysisKind kind) { ListBoxSelectItem(kind); };
    UnitLists->OnPageChange = [this] { DataSetsPageControlChange(); };
    ProgressListBox = ExperimentPanel->ProgressList();

    // Right: the macro-time charts above the parameter-dependence charts.
    ChartsPanel = new TChartsArea(central);
    DependencePanel = ChartsPanel->Dependence();

    mainLayout->addWidget(ExperimentPanel);
    mainLayout->addWidget(ChartsPanel, 1);
    setCentralWidget(central);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    setStatusBar(StatusBar1);
    StatusBarRedraw = new QTimer(this);
    StatusBarRedraw->setSingleShot(true);
    StatusBarRedraw->setInterval(250);
    connect(StatusBarRedraw, &QTimer::timeout, StatusBar1, [bar = StatusBar1] { bar->repaint(); });
}

void TMainForm::CreateTeskDataSetFrame()
{
    TeskDataSetFrame = new TTeskDataSetFrame(ChartsPanel->FramePlace());
    TeskDataSetFrame->setObjectName(QStringLiteral("TeskDataSetFrame"));
    ChartsPanel->FramePlace()->layout()->addWidget(TeskDataSetFrame);
    // The dependence charts follow the time axis of the sample traces.
    DependencePanel->JoinZooming(TeskDataSetFrame->SampleZooming());
}

void TMainForm::BindTeskDataSetFrame()
{
    TFrameBinding binding;
    binding.DataSetInfo = FDataSetInfo.get();
    binding.SampleCalculator = FExperiment->SampleCalculator.get();
    binding.ScatterCalculator = FExperiment->IRFCalculator.get();
    binding.BackgroundCalculator = FExperiment->BackgroundCalculator.get();
    binding.OnMessage = [this](const std::string& text, int line) { return AddProgressMessage(text, line); };
    // A redraw reads a reader that Import or Configuration would replace:
    // the rule keeps them off while it runs. No pumping here: the pass
    // pumps the queue itself, and its end may come from a raise.
    binding.OnPassRunningChange = [this] {
        // A pass is long work too: it takes the room kept for the window
        // back when it can.
        if (TeskDataSetFrame->IsPassRunning()) rtl::TakeMemoryReserve();
        Runner.ApplyCommandStatesOrSafe(Busy);
        // A close asked for during the pass is carried out once it ended,
        // as after a long command.
        Runner.CloseIfPending();
    };
    binding.OnReadStoredRanges = [this](const std::vector<std::string>& keys,
                                        std::vector<std::optional<double>>& values) {
        return Config.ReadStoredRanges(keys, values);
    };
    TeskDataSetFrame->Bind(binding);
    // The "Tesk" button's burst form and "Calculate Photons Count...".
    InstallTeskSelection(TeskDataSetFrame);
}

TWindowParts TMainForm::Parts()
{
    return {*FExperiment, *FOptions,        *FDataSetInfo, *TeskDataSetFrame,
            *UnitLists,   *DependencePanel, *InfoWindow,   *Progress};
}

int TMainForm::DependencePageHeight(int chartsPanelHeight)
{
    return DependencePageHeightOf(chartsPanelHeight);
}

void TMainForm::ArrangeChartPanels()
{
    ChartsPanel->Arrange(ActiveAnalysisType(), ChartVisibilityOf(*FOptions));
}

// --- Show and close ---

void TMainForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (Shown || event->spontaneous()) return;
    Shown = true;
    ChartsPanel->SetStartSizes();
    FormShow();
}

void TMainForm::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // A window manager that maximises the window after it was first drawn
    // makes it lower, and the screen kept the picture of the charts drawn
    // at the first size where the status bar now is: a strip of a chart
    // over the status bar. Drawn once more when the new size has settled,
    // the status bar shows on the screen; on a slow or busy machine the old
    // picture can reach the screen later still, so it is drawn again once
    // the window has kept its size for a moment.
    QTimer::singleShot(0, StatusBar1, [bar = StatusBar1] { bar->repaint(); });
    StatusBarRedraw->start();
}

void TMainForm::FormShow()
{
    // Never refused for want of the reserve: a configuration not read
    // would be written over with the defaults when the window closes.
    Runner.RunWindowStep(NoMemoryToReadConfigurationText, [this] {
        UpdateCommandStates(false);
        Config.Read(*FDataSetInfo, *FOptions);
    });
    // The stored panel layout is the user's: shown at once, with the marks
    // in step, also after a configuration that could not be read.
    Runner.RunWindowStep(NoMemoryToShowChartsText, [this] {
        SetViewCheckMarks();
        ArrangeChartPanels();
    });
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    const bool framePass = TeskDataSetFrame != nullptr && TeskDataSetFrame->IsPassRunning();
    if (Busy || framePass) {
        // A long command or a redraw of the frame is pumping messages under
        // this window: stop what can be stopped (a redraw cannot) and close
        // once it has ended, never under it.
        Runner.CloseWhenIdle();
        if (Busy) StopMenuItemClick();
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

void TMainForm::FormClose()
{
    Config.Write(*FDataSetInfo, *FOptions, *TeskDataSetFrame);
}

bool TMainForm::event(QEvent* event)
{
    // States that could not be made when a command ended are made at the
    // next event the window gets.
    Runner.RetryCommandStates();
    if (event->type() == QEvent::StatusTip) {
        ShowHintInStatusBar(static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    return QMainWindow::event(event);
}

void TMainForm::ShowHintInStatusBar(const QString& hint)
{
    StatusBar1->showMessage(hint);
}

// --- Busy state and command states ---

TCommandInput TMainForm::CommandInput(bool busy, bool dataNames) const
{
    TCommandInput in;
    in.Busy = busy;
    in.FramePass = TeskDataSetFrame != nullptr && TeskDataSetFrame->IsPassRunning();
    in.SampleLoaded = FExperiment && FExperiment->SampleCalculator->GetFlowSource() != nullptr;
    for (AnalysisKind kind : AllAnalysisKinds) {
        if (FOptions && dataNames) {
            rtl::TStringList names;
            FOptions->GetDataToGenerate(AnalysisTypeName(kind), names);
            in.Data[kind] = names.Count() > 0;
        }
        in.Units[kind] = UnitLists->Count(kind);
    }
    in.ActiveKind = ActiveAnalysisType();
    if (FExperiment && in.ActiveKind && FExperiment->GetDataUnitsCount(*in.ActiveKind) > 0) {
        const TDataUnit* initial = FExperiment->GetDataUnit(*in.ActiveKind, 0);
        in.InitialAnalysed = initial->IsAnalyzed() && !initial->CurvesMissing;
    }
    in.IsConvolution = FDataSetInfo && FDataSetInfo->IsConvolution;
    in.NoInfoWindow = !InfoWindow || InfoWindow->Link() == nullptr;
    return in;
}

void TMainForm::UpdateCommandStates(bool busy)
{
    Busy = busy;
    ApplyCommandStates(CommandStates(CommandInput(busy)));
    // Draw the new states before a long command takes the thread; at the
    // edge of memory the box that tells the failure draws them.
    if (rtl::RoomToDraw()) gui::ProcessEvents();
}

void TMainForm::ApplyCommandStates(const TCommandStates& s)
{
    // A frame pass locks the commands as a long command does.
    Commands->Apply(s, Busy || (TeskDataSetFrame != nullptr && TeskDataSetFrame->IsPassRunning()));
    if (TeskDataSetFrame != nullptr) {
        TeskDataSetFrame->SetPassCommandsEnabled(s.FrameLogAndRedraw);
        TeskDataSetFrame->SetTeskSelectionEnabled(s.FrameSelection);
    }
    UnitLists->SetPagesEnabled(s.DataUnitPages);
    DependencePanel->ShowPage(s.DependencePage);
}

void TMainForm::ApplyModelSelection()
{
    ::ApplyModelSelection(*FExperiment, *FOptions, [this](AnalysisKind kind) {
        BuildDependenceSeries(kind);
        DependencePanel->ResetDependenceCharts(kind);
    });
}

void TMainForm::FreeFlowSources()
{
    if (FExperiment) ::FreeFlowSources(*FExperiment);
}

// --- Measurement import ---

gui::TChartZooming* TMainForm::SampleZooming() const
{
    return TeskDataSetFrame != nullptr ? TeskDataSetFrame->SampleZooming() : nullptr;
}

TTeskWizard* TMainForm::TeskWizard()
{
    return &Import->Wizard();
}

void TMainForm::ImportTeskDataMenuItemClick()
{
    RunTeskWizard(true);
}

void TMainForm::TeskDataConfigurationMenuItemClick()
{
    RunTeskWizard(false);
}

void TMainForm::RunTeskWizard(bool importMode)
{
    Runner.Run(NoMemoryToLoadText, [this, importMode] {
        InfoWindow->BeforeImport();
        if (!Import->RunWizard(importMode)) return;
        const gui::THourglassCursor hourglass;
        Runner.RunBusy([this, importMode] {
            ProgressListBox->clear();
            Import->ClearDataUnits();
            DependencePanel->ResetAllDependenceCharts();
            LoadFlowSources(importMode);
            BuildDataToGenerateLists();
        });
    });
}

void TMainForm::LoadFlowSources(bool reload)
{
    ForgetPhotonCountOfAnotherMeasurement(*FOptions, *FDataSetInfo, reload);
    const std::string caption = ::LoadFlowSources(*TeskDataSetFrame, *FDataSetInfo, *FExperiment, reload,
                                                  [this](const std::string& text) { AddProgressMessage(text, -1); });
    setWindowTitle(QStringLiteral("Tesk Data Analyzer - ") + QString::fromStdString(caption));
    TeskDataSetFrame->Update();
}

// --- Progress list and data-unit lists ---

int TMainForm::AddProgressMessage(const std::string& text, int line)
{
    return Progress->AddProgressMessage(text, line);
}

std::optional<AnalysisKind> TMainForm::ActiveAnalysisType() const
{
    return UnitLists->ActiveAnalysisType();
}

void TMainForm::SetActiveAnalysisType(AnalysisKind kind)
{
    UnitLists->SetActiveAnalysisType(kind);
}

QListWidget* TMainForm::ListViewOfAnalysisType(AnalysisKind kind) const
{
    return UnitLists->ListViewOfAnalysisType(kind);
}

void TMainForm::UpdateUnitIcon(AnalysisKind kind, TDataUnit* unit)
{
    UnitLists->UpdateUnitIcon(kind, unit);
}

void TMainForm::SetUnitListItem(AnalysisKind kind, TDataUnit* unit)
{
    UnitLists->SetUnitListItem(kind, unit);
}

void TMainForm::BuildDataToGenerateLists()
{
    ::BuildDataToGenerateLists(*FDataSetInfo, *FOptions);
}

// --- Handlers ---

void TMainForm::ExitMenuItemClick()
{
    close();
}

void TMainForm::StopMenuItemClick()
{
    StopRequested = true;
    if (FExperiment) FExperiment->Stop();
}

void TMainForm::AboutMenuItemClick()
{
    Runner.Run(NoMemoryForAboutText, [this] {
        TAboutDBForm about(this);
        gui::ExecDialog(about);
    });
}

void TMainForm::DataSetsPageControlChange()
{
    Runner.RunWindowStep(TGenerationCommand::NoMemoryToShowText, [this] {
        UpdateCommandStates(false);
        // The FP item names the active page's chart: its mark is that chart's.
        SetViewCheckMarks();
        if (InfoWindow->IsVisible()) RefreshInfoWindow();
    });
}

void TMainForm::SetViewCheckMarks()
{
    Commands->SetChecked(TCommand::MacroTimeCharts, FOptions->MacroTimeChartsVisibility);
    Commands->SetChecked(TCommand::FPChart, SecondChartFlag(*FOptions, ActiveAnalysisType()));
    Commands->SetChecked(TCommand::CPChart, FOptions->TripletLifeTimeDependenceChartVisibility);
}

void TMainForm::ViewAnalysisInfoMenuItemClick(bool fromCommand)
{
    Runner.Run(NoMemoryForAnalysisInfoText, [this, fromCommand] {
        if (!fromCommand) return RefreshInfoWindow();
        // Over the charts panel, its title bar too: the tool bar above stays
        // free, so that Stop is clicked where it is seen. The window manager
        // frames it as it frames this window, borders apart (a maximised
        // window has none): the view is placed again once its own frame is
        // known.
        const QRect charts(ChartsPanel->mapToGlobal(QPoint(0, 0)), ChartsPanel->size());
        auto* view = findChild<QWidget*>(QStringLiteral("DataContainerViewForm"));
        QSize minimum;
        if (view != nullptr) minimum = view->minimumSizeHint().expandedTo(view->minimumSize());
        const QRect screenArea = screen() ? screen()->availableGeometry() : charts;
        const QMargins frame = FrameMargins(*this);
        const bool placed = view != nullptr && view->isHidden();
        InfoWindow->ShowFromCommand(FramedPlaceOver(charts, frame, minimum, screenArea),
                                    UnitLists->ActiveHasSelection());
        if (placed && view->isVisible()) PlaceAgainWhenFramed(*view, charts, frame, minimum, screenArea);
    });
}

void TMainForm::OptionsMenuItemClick()
{
    Runner.Run(NoMemoryForOptionsText, [this] {
        InfoWindow->Clear();
        if (const std::optional<TOptionsChanges> changes = EditOptions(this, Parts())) {
            ApplyOptionsChanges(Parts(), *changes);
            SetViewCheckMarks();
            ArrangeChartPanels();
            ApplyModelSelection();
            // Intervals asked for anew: every unit is fitted again. The lists
            // follow the experiment's marks (also those of another model).
            if (changes->CIChanged && Commands->IsChecked(TCommand::CI)) FExperiment->MarkEveryUnitNotAnalysed();
            DependencePanel->RebuildAllDependenceCharts();
            UpdateCommandStates(false);
        }
        InfoWindow->ShowSelectedUnit();
    });
}

void TMainForm::ShiftDetectionMenuItemClick()
{
    Runner.Run(NoMemoryForShiftDetectionText, [this] {
        TShiftDetectionForm& form = SessionDialog<TShiftDetectionForm>(this);
        form.Bind({FExperiment.get(), FDataSetInfo.get()});
        const TTeskDataSetFrame& frame = *TeskDataSetFrame;
        if (FDataSetInfo->IsConvolution) form.SetIRFRange(frame.GetCompoundRangeBegin(), frame.GetCompoundRangeEnd());
        form.SetSampleRange(frame.GetSlidingRangeBegin(), frame.GetSlidingRangeEnd());
        gui::ExecDialog(form);
    });
}

void TMainForm::ExportDataMenuItemClick()
{
    // The dialog's own failures are its own; what reaches the command is
    // told, and the window goes on.
    Runner.Run(NoMemoryToExportDataText, [this] {
        TExportDataDlg& dialog = SessionDialog<TExportDataDlg>(this);
        dialog.Bind(FExperiment.get());
        gui::ExecDialog(dialog);
    });
}

void TMainForm::ExportACMenuItemClick()
{
    Runner.Run(NoMemoryToExportCorrelationsText, [this] {
        TCorrelationExportHost host;
        host.Parent = this;
        host.Experiment = FExperiment.get();
        host.Kind = ActiveAnalysisType();
        host.RunLongCommand = [this](const std::function<void()>& work) { Runner.RunBusy(work); };
        host.Message = [this](const std::string& text, int line) { return AddProgressMessage(text, line); };
        host.StopRequested = [this] { return StopRequested; };
        host.ClearStop = [this] { StopRequested = false; };
        ExportCorrelationsCommand(host);
    });
}

void TMainForm::ExportMacroDataMenuItemClick()
{
    Runner.Run(NoMemoryToExportTracesText,
               [this] { ShowMacroTracesExport(this, *TeskDataSetFrame, *DependencePanel, FDataSetInfo.get()); });
}

void TMainForm::MacroTimeChartsMenuItemClick()
{
    Runner.RunWindowStep(NoMemoryToShowChartsText, [this] {
        FOptions->MacroTimeChartsVisibility = Commands->IsChecked(TCommand::MacroTimeCharts);
        ArrangeChartPanels();
    });
}

void TMainForm::FPChartMenuItemClick()
{
    Runner.RunWindowStep(NoMemoryToShowChartsText, [this] {
        SecondChartFlag(*FOptions, ActiveAnalysisType()) = Commands->IsChecked(TCommand::FPChart);
        ArrangeChartPanels();
    });
}

void TMainForm::CPChartMenuItemClick()
{
    Runner.RunWindowStep(NoMemoryToShowChartsText, [this] {
        FOptions->TripletLifeTimeDependenceChartVisibility = Commands->IsChecked(TCommand::CPChart);
        ArrangeChartPanels();
    });
}

void TMainForm::GenerationDropDownClick(AnalysisKind kind, TGenerationMode mode)
{
    Commands->SetGenerationMode(kind, mode);
    RunGeneration(kind, mode);
}

TGenerationMode TMainForm::GenerationButtonMode(AnalysisKind kind) const
{
    return Commands->GenerationMode(kind);
}

void TMainForm::TakeAnalysisWindowsOfInitialUnit(AnalysisKind kind)
{
    InfoWindow->TakeAnalysisWindowsOfInitialUnit(*FExperiment, kind);
}

void TMainForm::RunGeneration(AnalysisKind kind, TGenerationMode mode)
{
    Runner.Run(TGenerationCommand::NoMemoryToStartText, [this, kind, mode] {
        // The commands are off without a sample; a call from elsewhere (a
        // drop-down item) has nothing to read either.
        if (FExperiment->SampleCalculator->GetFlowSource() == nullptr) return;
        ProgressListBox->clear();
        InfoWindow->Clear();
        Runner.RunBusy([this, kind, mode] {
            SetActiveAnalysisType(kind);
            SetViewCheckMarks();
            Generation->Run(kind, mode);
        });
    });
}

// --- The data-container view ---

void TMainForm::SetDataContainerView(TContainerViewLink* view)
{
    InfoWindow->SetLink(view);
}

void TMainForm::RefreshInfoWindow()
{
    InfoWindow->Refresh(UnitLists->ActiveHasSelection());
}

void TMainForm::ListBoxSelectItem(AnalysisKind kind)
{
    Runner.RunWindowStep(NoMemoryToShowUnitText, [this, kind] {
        if (!UnitLists->HasSelection(kind)) return;
        if (HasDependenceChart(kind)) DependencePanel->MarkSelectedUnit(kind);
        InfoWindow->ShowSelectedUnit();
    });
}

// --- Analysis commands ---

void TMainForm::SelectedDataUnitAnalysisMenuItemClick()
{
    Runner.Run(NoMemoryToFitSelectedText, [this] {
        WorkOnUnits([this] {
            const std::optional<AnalysisKind> kind = ActiveAnalysisType();
            return kind && Analysis->AnalyseSelectedUnit(*kind);
        });
    });
}

void TMainForm::SlidingAnalysisMenuItemClick()
{
    Runner.Run(TExperiment::SlidingNoMemoryText, [this] {
        WorkOnUnits([this] {
            if (const std::optional<AnalysisKind> kind = ActiveAnalysisType()) Analysis->AnalyseSlidingUnits(*kind);
            return true;
        });
    });
}

void TMainForm::CIBtnClick()
{
    Runner.Run(NoMemoryToSwitchCIText, [this] {
        Runner.RunBusy([this] { Analysis->SetCIAnalysis(Commands->IsChecked(TCommand::CI)); });
        InfoWindow->ShowSelectedUnit();
    });
    // The button shows what the fits do, also when the switch did not start.
    Commands->SetChecked(TCommand::CI, FExperiment->CIAnalysis);
}

void TMainForm::GenerateSelectedIGMenuItemClick()
{
    Runner.Run(NoMemoryForGuessesText, [this] {
        // Without a selected item there is nothing to estimate.
        const std::optional<AnalysisKind> kind = ActiveAnalysisType();
        if (!kind || UnitLists->SelectedUnit(*kind) == nullptr) return;
        WorkOnUnits([this, k = *kind] {
            Analysis->GuessSelectedUnit(k);
            return true;
        });
    });
}

void TMainForm::GenerateSlidingIGMenuItemClick()
{
    Runner.Run(NoMemoryForGuessesText, [this] {
        WorkOnUnits([this] {
            if (const std::optional<AnalysisKind> kind = ActiveAnalysisType())
                Analysis->GuessSlidingUnits(*kind, SlidingPredicate());
            return true;
        });
    });
}

void TMainForm::GenerateGuessesForAnalysisType(AnalysisKind kind, const TUnitPredicate& filter)
{
    Analysis->GenerateGuesses(kind, filter);
}

void TMainForm::WorkOnUnits(const std::function<bool()>& work)
{
    InfoWindow->Clear();
    ProgressListBox->clear();
    bool refresh = false;
    Runner.RunBusy([&refresh, &work] { refresh = work(); });
    if (refresh) RefreshInfoWindow();
}

// --- Parameter-dependence charts ---

void TMainForm::BuildDependenceSeries(AnalysisKind kind)
{
    DependencePanel->BuildDependenceSeries(kind);
}

void TMainForm::UpdateDependenceCharts(AnalysisKind kind, TDataUnit* unit)
{
    DependencePanel->UpdateDependenceCharts(kind, unit);
}

void TMainForm::ClearDependenceChart(AnalysisKind kind)
{
    DependencePanel->ClearDependenceChart(kind);
}
