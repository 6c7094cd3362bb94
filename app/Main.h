#pragma once
// The main window: it owns the plug-in loader, the experiment, the options
// record and the import configuration record, and wires its parts to the
// commands: the menus and tool bar (Maincommands.h, from the command table),
// the seven data-unit lists (Unitlists.h), the parameter-dependence charts
// (Dependencepanel.h), the macro-time frame and the progress list. The
// commands' work lives in their own classes (Analysiscommands.h,
// Generationcommand.h, Optionscommand.h, Importcommand.h, Configstore.h).
//
// Every command reads handler -> rule -> apply: a handler runs its work
// through the window's one command runner (Commandrunner.h), busy where the
// command is long; UpdateCommandStates gathers the data state, asks
// CommandStates (Commandstates.h) and applies the answer.

#include <QMainWindow>

#include <functional>
#include <memory>
#include <string>

#include "app/rules/Commandtable.h"
#include "app/Commandrunner.h"
#include "app/Configstore.h"
#include "experiment/Experimentservices.h"

class QListWidget;
class QStatusBar;
class QTimer;
class TAnalysisCommands;
class TChartsArea;
class TContainerViewLink;
class TDataUnit;
class TDependencePanel;
class TExperiment;
class TExperimentPanel;
class TGenerationCommand;
class TImportCommand;
class TInfoWindow;
class TMainCommands;
class TOptionsInfo;
class TProgressWriter;
class TTeskDataSetFrame;
class TTeskDataSetInfo;
class TTeskWizard;
class TUnitLists;
struct TWindowParts;

namespace gui {
class TChartZooming;
}  // namespace gui

class TMainForm : public QMainWindow, public TExperimentServices, public TCommandHandlers {
    Q_OBJECT
public:
    // `libFolder` is the plug-in root the loader scans; empty means the
    // program's own ("Lib/" beside the program's folder).
    explicit TMainForm(QWidget* owner = nullptr, const std::string& libFolder = {});
    ~TMainForm() override;

    // --- What the window owns ---
    TExperiment* Experiment() const { return FExperiment.get(); }
    TOptionsInfo* Options() const { return FOptions.get(); }
    TTeskDataSetInfo* DataSetInfo() const { return FDataSetInfo.get(); }
    // Set by Stop, cleared and polled by the generation drivers.
    bool IsStopRequested() const { return StopRequested; }

    // --- Commands and their enabling ---
    void UpdateCommandStates(bool busy);
    bool IsBusy() const { return Busy; }

    // --- Measurement import ---
    // The import wizard over DataSetInfo; created on first use.
    TTeskWizard* TeskWizard();
    void ImportTeskDataMenuItemClick() override;
    void TeskDataConfigurationMenuItemClick() override;
    // (Re)creates the readers of the measurements (all when `reload`, else
    // those whose settings changed), scans them, lets the frame draw them
    // and names the files in the caption.
    void LoadFlowSources(bool reload);

    // Where the configuration is kept; empty: nowhere.
    void SetConfigFileName(const std::string& fileName) { Config.SetFileName(fileName); }

    // A long command: busy from construction to destruction (the commands
    // open theirs through the runner's RunBusy; see TCommandRunner's
    // BeginBusy). A close request that arrived meanwhile is carried out
    // when the last scope ends.
    class TBusyScope {
    public:
        explicit TBusyScope(TMainForm& form) : Form(form) { Form.Runner.BeginBusy(); }
        ~TBusyScope() { Form.Runner.EndBusy(); }
        TBusyScope(const TBusyScope&) = delete;
        TBusyScope& operator=(const TBusyScope&) = delete;

    private:
        TMainForm& Form;
    };
    // A close was asked for while busy (or while the frame redraws) and
    // waits for the command or the pass to end.
    bool IsClosePending() const { return Runner.IsClosePending(); }

    // --- Progress list and data-unit lists ---
    int AddProgressMessage(const std::string& text, int line) override;
    // The kind of the shown data-units page; none when no page is shown.
    std::optional<AnalysisKind> ActiveAnalysisType() const;
    void SetActiveAnalysisType(AnalysisKind kind);
    QListWidget* ListViewOfAnalysisType(AnalysisKind kind) const;
    void UpdateUnitIcon(AnalysisKind kind, TDataUnit* unit);
    void BuildDataToGenerateLists();
    // The list item of a unit (see TUnitLists::SetUnitListItem).
    void SetUnitListItem(AnalysisKind kind, TDataUnit* unit);

    // The parts the command classes and the analysis-info window work on.
    TWindowParts Parts();

    // --- The data-container view (analysis-info window) ---
    // What the commands ask of the view; null means no view: the data sets
    // keep their own analysis windows. The program binds its own at start.
    void SetDataContainerView(TContainerViewLink* view);

    // --- Initial guesses (the loop itself is the experiment's) ---
    // Lets the models of the kind estimate starting values for every unit
    // the filter accepts (every unit for an empty filter); raises only what
    // writing its lines raises.
    void GenerateGuessesForAnalysisType(AnalysisKind kind, const TUnitPredicate& filter);

    // --- Parameter-dependence charts (see DependenceRebuildOrder) ---
    // The zoom group of the sample traces that the dependence charts follow.
    gui::TChartZooming* SampleZooming() const;
    void BuildDependenceSeries(AnalysisKind kind);
    // Adds, moves or removes the unit's points on its kind's chart.
    void UpdateDependenceCharts(AnalysisKind kind, TDataUnit* unit);
    // What a Sliding generation does to its kind's chart.
    void ClearDependenceChart(AnalysisKind kind);
    // The page height of the dependence charts for a charts panel height.
    static int DependencePageHeight(int chartsPanelHeight);

    // --- Handlers ---
    void ExitMenuItemClick() override;
    void SelectedDataUnitAnalysisMenuItemClick() override;
    void SlidingAnalysisMenuItemClick() override;
    void StopMenuItemClick() override;
    void CIBtnClick() override;
    void GenerateSelectedIGMenuItemClick() override;
    void GenerateSlidingIGMenuItemClick() override;
    void AboutMenuItemClick() override;
    void DataSetsPageControlChange();
    void MacroTimeChartsMenuItemClick() override;
    void OptionsMenuItemClick() override;
    void ShiftDetectionMenuItemClick() override;
    void ExportDataMenuItemClick() override;
    void ExportACMenuItemClick() override;
    void ExportMacroDataMenuItemClick() override;
    // Shows the selected unit in the analysis-info window (or clears it).
    // Placing and showing the window from the command is the view's own
    // business once it is bound; the command is disabled until then.
    void ViewAnalysisInfoMenuItemClick(bool fromCommand) override;
    void FPChartMenuItemClick() override;
    void CPChartMenuItemClick() override;
    // A drop-down item of a generation button was chosen: the button takes
    // its image and click action, the item is checked, and it runs.
    void GenerationDropDownClick(AnalysisKind kind, TGenerationMode mode);
    // What the drop-down generation button of the kind runs on a click.
    TGenerationMode GenerationButtonMode(AnalysisKind kind) const;
    // The generation command of a kind: its units from the frame's
    // selection, their curves, then the models' initial guesses.
    void RunGeneration(AnalysisKind kind, TGenerationMode mode) override;
    // The analysis-info window takes the analysis window of every container
    // of the kind's Initial unit from its data set.
    void TakeAnalysisWindowsOfInitialUnit(AnalysisKind kind);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    // It keeps the busy state and shows the command states.
    friend class TCommandRunner;

    void FormCreate(const std::string& libFolder);
    void FormShow();
    void FormClose();
    void CreatePanels();
    void CreateTeskDataSetFrame();
    void BindTeskDataSetFrame();
    // The data state the enabling rules read; without `dataNames` no kind
    // has data to generate (what reading them needs no memory for).
    TCommandInput CommandInput(bool busy, bool dataNames = true) const;
    void ApplyCommandStates(const TCommandStates& states);
    // Passes the model chosen in the options for every kind to the experiment.
    void ApplyModelSelection();
    // Deletes the readers set into the experiment's three calculators.
    void FreeFlowSources();
    // The import and configuration commands: run the wizard, and on OK
    // load the measurements.
    void RunTeskWizard(bool importMode);
    // A command's work over the units: the analysis-info window and the
    // progress list are emptied first, `work` runs with the window busy,
    // and the window shows the selected unit again when it returns true.
    void WorkOnUnits(const std::function<bool()>& work);
    // What the analysis-info command does without a sender: show the
    // selected unit of the active list, or clear the window.
    void RefreshInfoWindow();
    // Selection of an item in the list of a kind.
    void ListBoxSelectItem(AnalysisKind kind);
    // The View menu's check marks from the options' visibility flags.
    void SetViewCheckMarks();
    // Shows, hides and sizes the macro-time and dependence chart panels by
    // the options' visibility flags (see Chartpanels.h).
    void ArrangeChartPanels();
    void ShowHintInStatusBar(const QString& hint);

    std::unique_ptr<TExperiment> FExperiment;
    std::unique_ptr<TOptionsInfo> FOptions;
    std::unique_ptr<TTeskDataSetInfo> FDataSetInfo;
    bool StopRequested = false;
    TConfigStore Config;
    TCommandRunner Runner{*this};

    TMainCommands* Commands = nullptr;
    TUnitLists* UnitLists = nullptr;
    TDependencePanel* DependencePanel = nullptr;
    TExperimentPanel* ExperimentPanel = nullptr;
    QListWidget* ProgressListBox = nullptr;
    TChartsArea* ChartsPanel = nullptr;
    TTeskDataSetFrame* TeskDataSetFrame = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    // Draws the status bar again once the window kept its size a moment.
    QTimer* StatusBarRedraw = nullptr;

    std::unique_ptr<TInfoWindow> InfoWindow;
    std::unique_ptr<TProgressWriter> Progress;
    std::unique_ptr<TAnalysisCommands> Analysis;
    std::unique_ptr<TGenerationCommand> Generation;
    std::unique_ptr<TImportCommand> Import;
    bool Busy = false;
    bool Shown = false;
};

// The program's main window while it exists.
extern TMainForm* MainForm;
