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
#include <memory>
#include <string>

#include "Commandstates.h"
#include "Experimentservices.h"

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
class TDataUnit;
class TExperiment;
class TOptionsInfo;
class TPageRows;
class TProgressWriter;
class TTeskDataSetInfo;

namespace gui {
class TChart;
}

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
    bool IsBusy() const { return busy_; }
    // Passes the model chosen in the options for every kind to the experiment.
    void ApplyModelSelection();
    // Deletes the readers set into the experiment's three calculators.
    void FreeFlowSources();

    // A long command: busy from construction to destruction. A close
    // request that arrived meanwhile is carried out when the last scope ends.
    class TBusyScope {
    public:
        explicit TBusyScope(TMainForm& form);
        ~TBusyScope();
        TBusyScope(const TBusyScope&) = delete;
        TBusyScope& operator=(const TBusyScope&) = delete;

    private:
        TMainForm& form_;
    };
    // A close was asked for while busy and waits for the command to end.
    bool IsClosePending() const { return closePending_; }

    // --- Progress list and data-unit lists ---
    int AddProgressMessage(const std::string& text, int line) override;
    int ActiveAnalysisType() const;
    void SetActiveAnalysisType(int kind);
    QListWidget* ListViewOfAnalysisType(int kind) const;
    void UpdateUnitIcon(int kind, TDataUnit* unit);
    void DataNamesOfAnalysisType(int kind, rtl::TStringList& list) const;
    void BuildDataToGenerateLists();
    // The rebuild of a kind's dependence series after its model changed.
    void RebuildDependenceChart(int kind);

    // --- Handlers ---
    void ExitMenuItemClick();
    void StopMenuItemClick();
    void AboutMenuItemClick();
    void DataSetsPageControlChange();
    void MacroTimeChartsMenuItemClick();
    void FPChartMenuItemClick();
    void CPChartMenuItemClick();
    // A drop-down item of a generation button was chosen: the button takes
    // its image and click action, the item is checked, and it runs.
    void GenerationDropDownClick(int kind, TGenerationMode mode);
    void RunGeneration(int kind, TGenerationMode mode);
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
    // Where the macro-time frame sits once it exists.
    QWidget* TeskDataSetFramePlace = nullptr;
    QStackedWidget* ParametersDependencePageControl = nullptr;
    QWidget* FluorAndcorrDependenciesTabSheet = nullptr;
    QWidget* IATDParameterDependenceTabSheet = nullptr;
    QWidget* CrosscorrDependenciesTabSheet = nullptr;
    QGroupBox* FluorDependenceGroupBox = nullptr;
    gui::TChart* FluorLifeTimeDependenceChart = nullptr;
    gui::TChart* TripletLifeTimeDependenceChart = nullptr;
    gui::TChart* IATDChart = nullptr;
    gui::TChart* CrossCorrChart = nullptr;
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

    std::unique_ptr<TProgressWriter> progress_;
    bool busy_ = false;
    int busyDepth_ = 0;
    bool closePending_ = false;
    bool shown_ = false;
};

// The program's main window while it exists.
extern TMainForm* MainForm;
