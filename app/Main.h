#pragma once
// The main window: it owns the plug-in loader, the experiment, the options
// record and the import configuration record, carries every menu command
// and tool button, lists the data units of the seven analysis kinds and
// writes the progress list.
//
// What is enabled follows CommandStates (Commandstates.h) from the data
// state; the window only gathers that state and applies the answer.

#include <QMainWindow>

#include <array>
#include <exception>
#include <memory>
#include <string>

#include "views/Chartsettings.h"
#include "app/Commandstates.h"
#include "app/Configfile.h"
#include "experiment/Experimentservices.h"
#include "app/Unitdescriptors.h"

class QAction;
class QActionGroup;
class QGroupBox;
class QListWidget;
class QMenu;
class QSplitter;
class QStackedWidget;
class QStatusBar;
class QToolBar;
class QToolButton;
class TChartCurveChart;
class TContainerViewFormLink;
class TContainerViewLink;
class TDataContainerViewForm;
class TMainFormViewHost;
class TDataUnit;
class TExperiment;
class TOptionsInfo;
class TPageRows;
class TProgressWriter;
class TTeskDataSetFrame;
class TTeskDataSetInfo;
class TTeskWizard;

namespace gui {
class TChart;
class TChartZooming;
}  // namespace gui

class TMainForm : public QMainWindow, public TExperimentServices {
    Q_OBJECT
public:
    // `libFolder` is the plug-in root the loader scans; empty means the
    // program's own ("Lib/" beside the program's folder).
    explicit TMainForm(QWidget* owner = nullptr, const std::string& libFolder = {});
    ~TMainForm() override;

    // --- What the window owns ---
    std::unique_ptr<TExperiment> Experiment;
    std::unique_ptr<TOptionsInfo> Options;
    std::unique_ptr<TTeskDataSetInfo> DataSetInfo;
    // Set by Stop, cleared and polled by the generation drivers.
    bool StopRequested = false;

    // --- Commands and their enabling ---
    void UpdateCommandStates(bool busy);
    // The data state the enabling rules read.
    TCommandInput CommandInput(bool busy) const;
    bool IsBusy() const { return Busy; }
    // Passes the model chosen in the options for every kind to the experiment.
    void ApplyModelSelection();
    // Deletes the readers set into the experiment's three calculators.
    void FreeFlowSources();

    // --- Measurement import ---
    // The import wizard over DataSetInfo; created on first use.
    TTeskWizard* TeskWizard();
    void ImportTeskDataMenuItemClick();
    void TeskDataConfigurationMenuItemClick();
    // (Re)creates the readers of the measurements (all when `reload`, else
    // those whose settings changed), scans them, lets the frame draw them
    // and names the files in the caption.
    void LoadFlowSources(bool reload);
    // Empties the seven data-unit lists with their units and the
    // dependence charts.
    void ClearDataUnitViews();

    // --- Configuration file ---
    // Where the configuration is kept; empty: nowhere.
    std::string ConfigFileName;
    // Reads the configuration file into the records (nothing when absent).
    void ReadConfigFile();
    // Writes the whole configuration file; the ranges the frame does not
    // hold keep the values read at start.
    void WriteConfigFile();
    // The stored ranges as read at start.
    TStoredRanges StartRanges{};

    // A long command: busy from construction to destruction. A close
    // request that arrived meanwhile is carried out when the last scope ends.
    class TBusyScope {
    public:
        explicit TBusyScope(TMainForm& form);
        ~TBusyScope();
        TBusyScope(const TBusyScope&) = delete;
        TBusyScope& operator=(const TBusyScope&) = delete;

    private:
        TMainForm& Form;
    };
    // A close was asked for while busy and waits for the command to end.
    bool IsClosePending() const { return ClosePending; }

    // --- Progress list and data-unit lists ---
    int AddProgressMessage(const std::string& text, int line) override;
    int ActiveAnalysisType() const;
    void SetActiveAnalysisType(int kind);
    QListWidget* ListViewOfAnalysisType(int kind) const;
    void UpdateUnitIcon(int kind, TDataUnit* unit);
    void DataNamesOfAnalysisType(int kind, rtl::TStringList& list) const;
    void BuildDataToGenerateLists();
    // The list item of a unit: item i of the kind's list for the unit at
    // index i of the kind (appended when the list is shorter), captioned
    // with the unit's name, image 0 (not analysed).
    void SetUnitListItem(int kind, TDataUnit* unit);
    // The unit of the selected item of the kind's list; null when no item
    // is selected or no unit has its caption.
    TDataUnit* SelectedUnit(int kind) const;

    // --- The data-container view (analysis-info window) ---
    // Set by the view once it exists; null means no view: the data sets
    // keep their own analysis windows.
    TContainerViewLink* DataContainerView = nullptr;
    // The analysis-info window the program binds at start.
    TDataContainerViewForm* DataContainerViewForm = nullptr;
    bool IsInfoWindowVisible() const;
    void ClearInfoWindow();
    // What the analysis-info command does without a sender: show the
    // selected unit of the active list, or clear the window.
    void RefreshInfoWindow();

    // --- Analysis ---
    // Copies the view's analysis window of every container of the unit into
    // its data set and lets the data set size its arrays.
    void CopyAnalysisWindow(int kind, TDataUnit* unit);

    // --- Initial guesses ---
    // Lets the models of the kind estimate starting values for every unit
    // the filter accepts (every unit for an empty filter), with the
    // progress lines of RunGuessLoop; never raises.
    void GenerateGuessesForAnalysisType(int kind, const TUnitPredicate& filter);
    // The starting values of one unit; raises the first container's error.
    void GenerateUnitGuesses(int kind, TDataUnit* unit);
    // True for the unit of the selected item of its kind's list.
    bool SelectedUnitFilter(int kind, TDataUnit* unit) const;

    // --- Parameter-dependence charts (kinds 1, 3, 5, 6) ---
    gui::TChart* DependenceChartOfKind(int kind) const;
    // The zoom group of the sample traces that the dependence charts follow.
    gui::TChartZooming* SampleZooming() const;
    void BuildDependenceSeries(int kind);
    void AddUnitToDependenceChart(int kind, TDataUnit* unit);
    // Adds, moves or removes the unit's points on its kind's chart.
    void UpdateDependenceCharts(int kind, TDataUnit* unit);
    // Refills the kind's curves from the units of its list.
    void RebuildDependenceChart(int kind);
    void RebuildAllDependenceCharts();
    // Empties the curves of the kind (0: all four kinds).
    void ResetDependenceCharts(int kind);
    // What a Sliding generation does to its kind's chart: undo the zoom and
    // empty every series with the curves' container lists.
    void ClearDependenceChart(int kind);
    // Marks the points of the list's selected unit on the kind's chart.
    void MarkSelectedUnit(QListWidget* list, int kind);
    // Shows, hides and sizes the macro-time and dependence chart panels by
    // the options' visibility flags (see Chartpanels.h).
    void ArrangeChartPanels();

    // --- Handlers ---
    void ExitMenuItemClick();
    void SelectedDataUnitAnalysisMenuItemClick();
    void SlidingAnalysisMenuItemClick();
    void StopMenuItemClick();
    void CIBtnClick();
    void GenerateSelectedIGMenuItemClick();
    void GenerateSlidingIGMenuItemClick();
    // Selection of an item in the list of a kind.
    void ListBoxSelectItem(int kind);
    void ParametersDependenceChartDblClick(gui::TChart* chart);
    // The dependence charts' "Histogram": the chart under the popup in the
    // histogram preview.
    void FitParsHistogramClick();
    void Defaultview1Click();
    void AboutMenuItemClick();
    void DataSetsPageControlChange();
    void MacroTimeChartsMenuItemClick();
    // The View menu's check marks from the options' visibility flags.
    void SetViewCheckMarks();
    void OptionsMenuItemClick();
    void ShiftDetectionMenuItemClick();
    void ExportDataMenuItemClick();
    void ExportMacroDataMenuItemClick();
    // Shows the selected unit in the analysis-info window (or clears it).
    // Placing and showing the window from the command is the view's own
    // business once it is bound; the command is disabled until then.
    void ViewAnalysisInfoMenuItemClick(bool fromCommand);
    void FPChartMenuItemClick();
    void CPChartMenuItemClick();
    // A drop-down item of a generation button was chosen: the button takes
    // its image and click action, the item is checked, and it runs.
    void GenerationDropDownClick(int kind, TGenerationMode mode);
    // The generation command of a kind: its units from the frame's
    // selection, their curves, then the models' initial guesses.
    void RunGeneration(int kind, TGenerationMode mode);
    // The frame's ranges and selected bursts as generation reads them.
    TFrameSelection FrameSelection() const;
    // The analysis-info window takes the analysis window of every container
    // of the kind's Initial unit from its data set.
    void TakeAnalysisWindowsOfInitialUnit(int kind);
    void ShowHintInStatusBar(const QString& hint);

    // --- Controls, named as the handlers know them ---
    QAction* ImportTeskDataMenuItem = nullptr;
    QAction* TeskDataConfigurationMenuItem = nullptr;
    QAction* ExportDataMenuItem = nullptr;
    QAction* ExportMacroDataMenuItem = nullptr;
    QAction* ExportACMenuItem = nullptr;
    QAction* ExitMenuItem = nullptr;
    QAction* MacroTimeChartsMenuItem = nullptr;
    QAction* FPChartMenuItem = nullptr;
    QAction* CPChartMenuItem = nullptr;
    QAction* ShiftDetectionMenuItem = nullptr;
    QAction* ViewAnalysisInfoMenuItem = nullptr;
    QAction* OptionsMenuItem = nullptr;
    // Per kind (index 1..7): the generation submenu (kinds 1, 2, 3, 5, 6)
    // with its Initial and Sliding items; kinds 4 and 7 have one item.
    std::array<QMenu*, 8> GenerateMenus{};
    std::array<QAction*, 8> GenerateInitialMenuItems{};
    std::array<QAction*, 8> GenerateSlidingMenuItems{};
    QAction* GenerateFCSMenuItem = nullptr;
    QAction* GenerateFCCSMenuItem = nullptr;
    QAction* GenerateSelectedIGMenuItem = nullptr;
    QAction* GenerateSlidingIGMenuItem = nullptr;
    QAction* SelectedDataUnitAnalysisMenuItem = nullptr;
    QAction* SlidingAnalysisMenuItem = nullptr;
    QAction* StopMenuItem = nullptr;
    QAction* CIBtn = nullptr;
    QAction* AboutMenuItem = nullptr;

    QToolBar* ToolBar1 = nullptr;
    // The drop-down generation buttons of kinds 1, 2, 3, 5, 6 with the two
    // radio items of their menus and the mode they run.
    struct TGenerationButton {
        QToolButton* Button = nullptr;
        QAction* InitialItem = nullptr;
        QAction* SlidingItem = nullptr;
        int InitialImage = 0;
        int SlidingImage = 0;
        TGenerationMode Mode = TGenerationMode::Initial;
    };
    std::array<TGenerationButton, 8> GenerationButtons{};

    QWidget* ExperimentPanel = nullptr;
    TPageRows* DataSetsPageControl = nullptr;
    std::array<QListWidget*, 8> ListViews{};
    QListWidget* ProgressListBox = nullptr;
    QWidget* ChartsPanel = nullptr;
    QSplitter* ChartsSplitter = nullptr;
    QGroupBox* MacroTimeChartsGroupBox = nullptr;
    // The macro-time frame and the place it fills.
    QWidget* TeskDataSetFramePlace = nullptr;
    TTeskDataSetFrame* TeskDataSetFrame = nullptr;
    QStackedWidget* ParametersDependencePageControl = nullptr;
    QWidget* FluorAndcorrDependenciesTabSheet = nullptr;
    QWidget* IATDParameterDependenceTabSheet = nullptr;
    QWidget* CrosscorrDependenciesTabSheet = nullptr;
    QGroupBox* FluorDependenceGroupBox = nullptr;
    gui::TChart* FluorLifeTimeDependenceChart = nullptr;
    gui::TChart* TripletLifeTimeDependenceChart = nullptr;
    gui::TChart* IATDChart = nullptr;
    gui::TChart* CrossCorrChart = nullptr;
    // The popup of the four dependence charts and the chart it was opened on.
    QMenu* DependChartsPopupMenu = nullptr;
    QAction* Defaultview1 = nullptr;
    QAction* FitParsHistogram = nullptr;
    views::TChartPopupItems DependChartsPopupItems;
    gui::TChart* PopupChart = nullptr;
    QStatusBar* StatusBar1 = nullptr;

    // The page height of the dependence charts for a charts panel height.
    static int DependencePageHeight(int chartsPanelHeight);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    void FormCreate(const std::string& libFolder);
    void FormShow();
    void FormClose();
    void CreateMenus();
    void CreateToolBar();
    void CreatePanels();
    gui::TChart* CreateDependenceChart(const QString& name, QWidget* parent);
    QAction* AddCommand(QMenu* menu, const QString& name, const QString& caption, const QString& hint = {});
    void ApplyCommandStates(const TCommandStates& states);
    void SetGenerationMode(int kind, TGenerationMode mode);
    void CreateDependencePopup();
    // The application's exception box.
    static void ShowException(const std::exception& error);
    static void ShowUnknownException();
    // The zoom-group steps after the dependence curves changed.
    void RangeDependenceCharts();
    void CreateTeskDataSetFrame();
    // The import and configuration commands: run the wizard, and on OK
    // load the measurements.
    void RunTeskWizard(bool importMode);

    std::unique_ptr<TProgressWriter> Progress;
    TTeskWizard* FTeskWizard = nullptr;
    std::unique_ptr<TMainFormViewHost> ViewHost;
    std::unique_ptr<TContainerViewFormLink> ViewLink;
    std::array<std::unique_ptr<TChartCurveChart>, 8> CurveCharts;
    bool Busy = false;
    int BusyDepth = 0;
    bool ClosePending = false;
    bool Shown = false;
};

// The program's main window while it exists.
extern TMainForm* MainForm;
