#include "app/Main.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QHBoxLayout>
#include <QListWidget>
#include <QShowEvent>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QToolButton>

#include <optional>
#include <vector>

#include "SysLib/Messages.h"
#include "app/Aboutbox.h"
#include "app/Chartpanels.h"
#include "app/Chartsarea.h"
#include "app/Containerview.h"
#include "app/Containerviewlink.h"
#include "app/Correlationexport.h"
#include "app/Datanames.h"
#include "app/Dependencecharts.h"
#include "app/Dependencepanel.h"
#include "app/Experimentpanel.h"
#include "app/Exportcommands.h"
#include "app/Generation.h"
#include "app/Maincommands.h"
#include "app/Measurementload.h"
#include "app/Modelselection.h"
#include "app/Progresswriter.h"
#include "app/Sessiondialogs.h"
#include "app/Toolicons.h"
#include "app/Unitlists.h"
#include "dialogs/Exportdatadlg.h"
#include "dialogs/Optionsdlg.h"
#include "dialogs/Optionsinfo.h"
#include "dialogs/Tdsinfo.h"
#include "dialogs/Teskwizard.h"
#include "experiment/Dataunit.h"
#include "experiment/Experiment.h"
#include "experiment/Guessloop.h"
#include "flow/Flowcalculator.h"
#include "flow/Flowsource.h"
#include "framework/Analysiskinds.h"
#include "experiment/fitcore/Basecriterion.h"
#include "experiment/fitcore/Dllloader.h"
#include "rtl/Filepaths.h"
#include "rtl/Messagebox.h"
#include "views/Shiftdetection.h"
#include "views/Teskdatasetframe.h"
#include "views/Teskselection.h"

TMainForm* MainForm = nullptr;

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
    TeskDataSetFrame->SetDataSetInfo(FDataSetInfo.get());
    ConfigFileName = ProgramConfigFileName();
    InfoWindow = std::make_unique<TInfoWindow>(*this);
    CreateSessionDialogs(this);
    MainForm = this;
}

void TMainForm::FormCreate(const std::string& libFolder)
{
    // The loader scans the model and criterion folders at once; the
    // experiment selects its criterion through it.
    DllLoader = libFolder.empty() ? new TDllLoader() : new TDllLoader(libFolder);
    FExperiment = std::make_unique<TExperiment>();
    Connect(FExperiment.get());
    UnitLists->SetExperiment(FExperiment.get());
    CreateTeskDataSetFrame();
}

TMainForm::~TMainForm()
{
    if (MainForm == this) MainForm = nullptr;
    // The wizard works on the record.
    delete FTeskWizard;
    FTeskWizard = nullptr;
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
    UnitLists->OnSelectItem = [this](int kind) { ListBoxSelectItem(kind); };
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
}

void TMainForm::CreateTeskDataSetFrame()
{
    TeskDataSetFrame = new TTeskDataSetFrame(ChartsPanel->FramePlace());
    TeskDataSetFrame->setObjectName(QStringLiteral("TeskDataSetFrame"));
    ChartsPanel->FramePlace()->layout()->addWidget(TeskDataSetFrame);
    TeskDataSetFrame->SampleCalculator = FExperiment->SampleCalculator.get();
    TeskDataSetFrame->ScatterCalculator = FExperiment->IRFCalculator.get();
    TeskDataSetFrame->BackgroundCalculator = FExperiment->BackgroundCalculator.get();
    TeskDataSetFrame->OnMessage = [this](const std::string& text, int line) { return AddProgressMessage(text, line); };
    // The dependence charts follow the time axis of the sample traces.
    DependencePanel->JoinZooming(TeskDataSetFrame->SampleZooming);
    // The "Tesk" button's burst form and "Calculate Photons Count...".
    InstallTeskSelection(TeskDataSetFrame);
    TeskDataSetFrame->OnReadStoredRanges = [this](const std::vector<std::string>& keys,
                                                  std::vector<std::optional<double>>& values) {
        if (ConfigFileName.empty() || !rtl::FileExists(ConfigFileName)) return false;
        values = views::ReadStoredRanges(rtl::ReadWholeFile(ConfigFileName), keys);
        return true;
    };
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

void TMainForm::FormClose()
{
    WriteConfigFile();
}

// --- Configuration file ---

void TMainForm::ReadConfigFile()
{
    if (ConfigFileName.empty() || !rtl::FileExists(ConfigFileName)) return;
    const std::string text = rtl::ReadWholeFile(ConfigFileName);
    StartRanges = StoredRangesOfText(text);
    ReadConfiguration(text, *FDataSetInfo, *FOptions);
}

void TMainForm::WriteConfigFile()
{
    if (ConfigFileName.empty()) return;
    TStoredRanges ranges = StartRanges;
    for (views::TRangeKind kind : {views::TRangeKind::Sliding, views::TRangeKind::Initial, views::TRangeKind::Compound,
                                   views::TRangeKind::Background}) {
        if (!TeskDataSetFrame->HoldsRange(kind)) continue;
        TStoredRange& range = ranges[static_cast<std::size_t>(kind)];
        range.Begin = TeskDataSetFrame->RangeBegin(kind);
        range.End = TeskDataSetFrame->RangeEnd(kind);
    }
    if (!SaveConfigurationFile(ConfigFileName, ConfigurationText(*FDataSetInfo, *FOptions, ranges)))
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

void TMainForm::ShowHintInStatusBar(const QString& hint)
{
    StatusBar1->showMessage(hint);
}

// --- Busy state and command states ---

TMainForm::TBusyScope::TBusyScope(TMainForm& form) : Form(form)
{
    if (Form.BusyDepth++ > 0) return;
    // A command starts: the Stop of the one before no longer applies.
    if (Form.FExperiment) Form.FExperiment->ClearStop();
    Form.UpdateCommandStates(true);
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

TCommandInput TMainForm::CommandInput(bool busy) const
{
    TCommandInput in;
    in.Busy = busy;
    in.SampleLoaded = FExperiment && FExperiment->SampleCalculator->GetFlowSource() != nullptr;
    for (int kind = 1; kind <= 7; ++kind) {
        const auto k = static_cast<size_t>(kind);
        if (FOptions) {
            rtl::TStringList names;
            FOptions->GetDataToGenerate(AnalysisTypeName(kind), names);
            in.Data[k] = names.Count() > 0;
        }
        in.Units[k] = UnitLists->Count(kind);
    }
    in.ActiveKind = ActiveAnalysisType();
    if (FExperiment && in.ActiveKind != 0 && FExperiment->GetDataUnitsCount(in.ActiveKind) > 0)
        in.InitialAnalysed = FExperiment->GetDataUnit(in.ActiveKind, 0)->IsAnalyzed();
    in.IsConvolution = FDataSetInfo && FDataSetInfo->IsConvolution;
    in.NoInfoWindow = !InfoWindow || InfoWindow->Link() == nullptr;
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
    Commands->Apply(s, Busy);
    if (TeskDataSetFrame != nullptr) {
        TeskDataSetFrame->SetPassCommandsEnabled(s.FrameLogAndRedraw);
        TeskDataSetFrame->TeskSelectionBtn->setEnabled(s.FrameSelection);
    }
    UnitLists->SetPagesEnabled(s.DataUnitPages);
    DependencePanel->ShowPage(s.DependencePage);
}

void TMainForm::ApplyModelSelection()
{
    ::ApplyModelSelection(*FExperiment, *FOptions, [this](int kind) {
        BuildDependenceSeries(kind);
        ResetDependenceCharts(kind);
    });
}

void TMainForm::FreeFlowSources()
{
    if (FExperiment) ::FreeFlowSources(*FExperiment);
}

// --- Measurement import ---

gui::TChartZooming* TMainForm::SampleZooming() const
{
    return TeskDataSetFrame != nullptr ? TeskDataSetFrame->SampleZooming : nullptr;
}

TTeskWizard* TMainForm::TeskWizard()
{
    if (FTeskWizard == nullptr) {
        FTeskWizard = new TTeskWizard(this);
        FTeskWizard->setObjectName(QStringLiteral("TeskWizard"));
        FTeskWizard->DataSetInfo = FDataSetInfo.get();
    }
    return FTeskWizard;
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
    InfoWindow->BeforeImport(importMode);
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
        if (UnitLists->Count(kind) == 0) continue;
        UnitLists->Clear(kind);
        FExperiment->ClearDataUnits(kind);
    }
    for (int kind : DependenceRebuildOrder) ClearDependenceChart(kind);
}

void TMainForm::LoadFlowSources(bool reload)
{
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

void TMainForm::ClearProgressList()
{
    ProgressListBox->clear();
}

int TMainForm::ActiveAnalysisType() const
{
    return UnitLists->ActiveAnalysisType();
}

void TMainForm::SetActiveAnalysisType(int kind)
{
    UnitLists->SetActiveAnalysisType(kind);
}

QListWidget* TMainForm::ListViewOfAnalysisType(int kind) const
{
    return UnitLists->ListViewOfAnalysisType(kind);
}

void TMainForm::UpdateUnitIcon(int kind, TDataUnit* unit)
{
    UnitLists->UpdateUnitIcon(kind, unit);
}

void TMainForm::SetUnitListItem(int kind, TDataUnit* unit)
{
    UnitLists->SetUnitListItem(kind, unit);
}

TDataUnit* TMainForm::SelectedUnit(int kind) const
{
    return UnitLists->SelectedUnit(kind);
}

bool TMainForm::IsCIChecked() const
{
    return Commands->IsChecked(TCommand::CI);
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
    TAboutDBForm about(this);
    about.exec();
}

void TMainForm::DataSetsPageControlChange()
{
    UpdateCommandStates(false);
    // The FP item names the active page's chart: its mark is that chart's.
    SetViewCheckMarks();
    if (InfoWindow->IsVisible()) RefreshInfoWindow();
}

void TMainForm::SetViewCheckMarks()
{
    Commands->SetChecked(TCommand::MacroTimeCharts, FOptions->MacroTimeChartsVisibility);
    Commands->SetChecked(TCommand::FPChart, SecondChartFlag(*FOptions, ActiveAnalysisType()));
    Commands->SetChecked(TCommand::CPChart, FOptions->TripletLifeTimeDependenceChartVisibility);
}

void TMainForm::ViewAnalysisInfoMenuItemClick(bool fromCommand)
{
    if (!fromCommand) return RefreshInfoWindow();
    // Exactly over the charts panel.
    InfoWindow->ShowFromCommand(QRect(ChartsPanel->mapToGlobal(QPoint(0, 0)), ChartsPanel->size()),
                                UnitLists->HasSelection(ActiveAnalysisType()));
}

void TMainForm::OptionsMenuItemClick()
{
    InfoWindow->Clear();
    TOptionsDlgForm form(this);
    form.OptionsInfo = FOptions.get();
    TTeskDataSetFrame& frame = *TeskDataSetFrame;
    if (FExperiment->SampleCalculator->GetFlowSource() != nullptr && frame.HoldsRange(views::TRangeKind::Sliding)) {
        FOptions->SlidingRangeBegin = frame.GetSlidingRangeBegin();
        FOptions->SlidingRangeEnd = frame.GetSlidingRangeEnd();
        form.SampleCalculator = FExperiment->SampleCalculator.get();
        form.SetBurstsCountAndChannelSet(frame.SelectedBursts()->Count(), FDataSetInfo->ActiveChannelsSet);
    }
    if (form.exec() == QDialog::Accepted) {
        try {
            const TOptionsChanges& changes = form.Changes();
            const std::array<TUnitsDiscard, 8> discard = UnitsToDiscard(changes);
            for (int kind = 1; kind <= 7; ++kind) {
                const TUnitsDiscard& d = discard[static_cast<std::size_t>(kind)];
                if (!d.DeleteUnits || FExperiment->GetDataUnitsCount(kind) == 0) continue;
                FExperiment->ClearDataUnits(kind);
                UnitLists->Clear(kind);
                if (d.ResetChart) ResetDependenceCharts(kind);
                if (kind == ActiveAnalysisType() && InfoWindow->IsVisible()) RefreshInfoWindow();
            }
            if (changes.CIChanged && FExperiment->Criterion != nullptr)
                FExperiment->Criterion->CIProbability = FOptions->CIProbability;
            SetViewCheckMarks();
            ArrangeChartPanels();
            ApplyModelSelection();
            UpdateAllUnitIcons(changes.CIChanged && IsCIChecked());
            DependencePanel->RebuildAllDependenceCharts();
        } catch (const std::exception& e) {
            ShowException(e);
        }
        UpdateCommandStates(false);
    }
    InfoWindow->ShowSelectedUnit();
}

void TMainForm::ShiftDetectionMenuItemClick()
{
    TShiftDetectionForm& form = SessionDialog<TShiftDetectionForm>(this);
    form.Experiment = FExperiment.get();
    form.DataSetInfo = FDataSetInfo.get();
    const TTeskDataSetFrame& frame = *TeskDataSetFrame;
    if (FDataSetInfo->IsConvolution) {
        form.IRFRangeBegin = frame.GetCompoundRangeBegin();
        form.IRFRangeEnd = frame.GetCompoundRangeEnd();
    }
    form.SampleRangeBegin = frame.GetSlidingRangeBegin();
    form.SampleRangeEnd = frame.GetSlidingRangeEnd();
    form.exec();
}

void TMainForm::ExportDataMenuItemClick()
{
    TExportDataDlg& dialog = SessionDialog<TExportDataDlg>(this);
    dialog.Experiment = FExperiment.get();
    dialog.exec();
}

void TMainForm::ExportACMenuItemClick()
{
    TCorrelationExportHost host;
    host.Parent = this;
    host.Experiment = FExperiment.get();
    host.Kind = ActiveAnalysisType();
    host.SetBusy = [this](bool busy) { UpdateCommandStates(busy); };
    host.Message = [this](const std::string& text, int line) { return AddProgressMessage(text, line); };
    host.StopRequested = [this] { return StopRequested; };
    host.ClearStop = [this] { StopRequested = false; };
    ExportCorrelationsCommand(host);
}

void TMainForm::ExportMacroDataMenuItemClick()
{
    ShowMacroTracesExport(this, *TeskDataSetFrame, *DependencePanel, FDataSetInfo.get());
}

void TMainForm::MacroTimeChartsMenuItemClick()
{
    FOptions->MacroTimeChartsVisibility = Commands->IsChecked(TCommand::MacroTimeCharts);
    ArrangeChartPanels();
}

void TMainForm::FPChartMenuItemClick()
{
    SecondChartFlag(*FOptions, ActiveAnalysisType()) = Commands->IsChecked(TCommand::FPChart);
    ArrangeChartPanels();
}

void TMainForm::CPChartMenuItemClick()
{
    FOptions->TripletLifeTimeDependenceChartVisibility = Commands->IsChecked(TCommand::CPChart);
    ArrangeChartPanels();
}

void TMainForm::GenerationDropDownClick(int kind, TGenerationMode mode)
{
    Commands->SetGenerationMode(kind, mode);
    RunGeneration(kind, mode);
}

TGenerationMode TMainForm::GenerationButtonMode(int kind) const
{
    return Commands->GenerationMode(kind);
}

void TMainForm::TakeAnalysisWindowsOfInitialUnit(int kind)
{
    InfoWindow->TakeAnalysisWindowsOfInitialUnit(*FExperiment, kind);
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
    if (FExperiment->SampleCalculator->GetFlowSource() == nullptr) return;
    const bool initial = mode == TGenerationMode::Initial;
    ProgressListBox->clear();
    InfoWindow->Clear();
    try {
        TBusyScope busy(*this);
        SetActiveAnalysisType(kind);
        SetViewCheckMarks();
        const TFrameSelection selection = FrameSelection();
        const TDescriptorSources sources{*FDataSetInfo, *FOptions, selection,
                                         [this](const std::string& text) { AddProgressMessage(text, -1); }};
        const TUnitBuilder builder =
            KindUnitBuilder(kind, sources, [this, kind](TDataUnit& unit) { SetUnitListItem(kind, &unit); });
        TGenerationHooks hooks;
        hooks.Write = [this](const std::string& text, int line) { return AddProgressMessage(text, line); };
        hooks.UnitReset = [this](int k, TDataUnit& unit) { UpdateUnitIcon(k, &unit); };
        hooks.UnitDeleted = [this](int k, int index) { UnitLists->RemoveItem(k, index); };
        hooks.GenerateGuesses = [this, initial](int k, const TUnitPredicate& filter) {
            // The guesses work inside the view's analysis window: after an
            // Initial generation it is the one its fresh data sets chose.
            if (initial) TakeAnalysisWindowsOfInitialUnit(k);
            GenerateGuessesForAnalysisType(k, filter);
        };
        hooks.ShowError = [](const std::string& message) {
            rtl::MessageBox(message, rtl::ApplicationTitle(), rtl::TMsgIcon::Error);
        };
        TGenerationDriver driver(*FExperiment, *FDataSetInfo, *FOptions, selection, StopRequested, std::move(hooks));
        if (initial) {
            // Stopped or failed, the new Initial unit's analysis windows still
            // replace the previous unit's; the guesses took them otherwise.
            if (!driver.GenerateInitialUnit(kind, builder).GuessesRun) TakeAnalysisWindowsOfInitialUnit(kind);
        } else {
            driver.GenerateSlidingUnits(kind, builder);
        }

        UnitLists->SelectFirstWhenNone(kind);
        if (InfoWindow->IsVisible()) RefreshInfoWindow();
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

// --- The data-container view ---

void TMainForm::SetDataContainerView(TContainerViewLink* view)
{
    InfoWindow->SetLink(view);
}

void TMainForm::RefreshInfoWindow()
{
    InfoWindow->Refresh(UnitLists->HasSelection(ActiveAnalysisType()));
}

void TMainForm::ListBoxSelectItem(int kind)
{
    if (!UnitLists->HasSelection(kind)) return;
    if (HasDependenceChart(kind)) MarkSelectedUnit(kind);
    InfoWindow->ShowSelectedUnit();
}

// --- Analysis commands ---

void TMainForm::SelectedDataUnitAnalysisMenuItemClick()
{
    RunOnUnits([this] {
        const int kind = ActiveAnalysisType();
        // No item, or an item without a unit of its name: nothing to fit.
        TDataUnit* unit = SelectedUnit(kind);
        if (unit == nullptr) {
            AddProgressMessage("Data set is not selected!", -1);
            return false;
        }
        try {
            InfoWindow->CopyAnalysisWindow(kind, unit);
            FExperiment->AnalyzeDataUnit(kind, unit->Name);
        } catch (const std::exception& e) {
            ShowException(e);
        } catch (...) {
            ShowUnknownException();
        }
        // Also after a failure: the icon shows what the containers now are.
        UpdateUnitIcon(kind, unit);
        ShowUnitOnCharts(kind, unit);
        return true;
    });
}

void TMainForm::SlidingAnalysisMenuItemClick()
{
    RunOnUnits([this] {
        const int kind = ActiveAnalysisType();
        const int count = FExperiment->GetDataUnitsCount(kind);
        try {
            FExperiment->ClearEnabledAnalysisTypes();
            FExperiment->EnableAnalysisType(kind, true);
            for (int i = 1; i < count; ++i) InfoWindow->CopyAnalysisWindow(kind, FExperiment->GetDataUnit(kind, i));
            FExperiment->AnalyzeSlidingUnits();
        } catch (const std::exception& e) {
            ShowException(e);
        } catch (...) {
            ShowUnknownException();
        }
        for (int i = 1; i < FExperiment->GetDataUnitsCount(kind); ++i)
            UpdateUnitIcon(kind, FExperiment->GetDataUnit(kind, i));
        DependencePanel->RebuildAllDependenceCharts();
        return true;
    });
}

void TMainForm::CIBtnClick()
{
    {
        TBusyScope busy(*this);
        FExperiment->SetCIAnalysis(IsCIChecked());
        // Every unit is fitted again to get its intervals.
        if (IsCIChecked()) UpdateAllUnitIcons(true);
    }
    InfoWindow->ShowSelectedUnit();
}

void TMainForm::RunOnUnits(const std::function<bool()>& work)
{
    InfoWindow->Clear();
    ProgressListBox->clear();
    bool refresh = false;
    {
        TBusyScope busy(*this);
        refresh = work();
    }
    if (refresh) RefreshInfoWindow();
}

void TMainForm::UpdateAllUnitIcons(bool markNotAnalysed)
{
    rtl::TStringList kinds;
    FillAnalysisTypeNames(kinds);
    for (int k = 0; k < kinds.Count(); ++k) {
        const int kind = AnalysisTypeFromName(kinds.Strings(k));
        for (int i = 0; i < FExperiment->GetDataUnitsCount(kind); ++i) {
            TDataUnit* unit = FExperiment->GetDataUnit(kind, i);
            if (markNotAnalysed)
                for (int c = 0; c < unit->GetContainersCount(); ++c) unit->GetContainer(c)->Analyzed = false;
            UpdateUnitIcon(kind, unit);
        }
    }
}

void TMainForm::ShowUnitOnCharts(int kind, TDataUnit* unit)
{
    // The initial unit has no point of its own.
    if (unit == nullptr || unit->Name.find("Initial") != std::string::npos) return;
    UpdateDependenceCharts(kind, unit);
    DependencePanel->MarkSelectedUnits();
}

// --- Initial guesses ---

TGuessHooks TMainForm::GuessHooks()
{
    TGuessHooks hooks;
    hooks.Write = [this](const std::string& text, int line) { return AddProgressMessage(text, line); };
    hooks.AnalysisWindow = [this](int kind, const std::string& name, int& start, int& end) {
        return InfoWindow->AnalysisWindow(kind, name, start, end);
    };
    hooks.UnitGuessed = [this](int kind, TDataUnit* unit) {
        UpdateUnitIcon(kind, unit);
        if (kind == atIATD) DependencePanel->RebuildAllDependenceCharts();
    };
    hooks.ProcessMessages = [] { QCoreApplication::processEvents(); };
    return hooks;
}

void TMainForm::GenerateGuessesForAnalysisType(int kind, const TUnitPredicate& filter)
{
    ::GenerateGuessesForAnalysisType(*FExperiment, kind, filter, GuessHooks());
}

void TMainForm::GenerateSelectedIGMenuItemClick()
{
    const int kind = ActiveAnalysisType();
    // Without a selected item there is nothing to estimate.
    if (SelectedUnit(kind) == nullptr) return;
    RunOnUnits([this, kind] {
        GenerateGuessesForAnalysisType(
            kind, [this](int k, TDataUnit* unit) { return unit != nullptr && unit == SelectedUnit(k); });
        ShowUnitOnCharts(kind, SelectedUnit(kind));
        return true;
    });
}

void TMainForm::GenerateSlidingIGMenuItemClick()
{
    RunOnUnits([this] {
        const int kind = ActiveAnalysisType();
        ResetDependenceCharts(kind);
        GenerateGuessesForAnalysisType(kind, SlidingPredicate());
        return true;
    });
}

// --- Parameter-dependence charts ---

void TMainForm::BuildDependenceSeries(int kind)
{
    DependencePanel->BuildDependenceSeries(kind);
}

void TMainForm::UpdateDependenceCharts(int kind, TDataUnit* unit)
{
    DependencePanel->UpdateDependenceCharts(kind, unit);
}

void TMainForm::ResetDependenceCharts(int kind)
{
    DependencePanel->ResetDependenceCharts(kind);
}

void TMainForm::ClearDependenceChart(int kind)
{
    DependencePanel->ClearDependenceChart(kind);
}

void TMainForm::MarkSelectedUnit(int kind)
{
    DependencePanel->MarkSelectedUnit(kind);
}
