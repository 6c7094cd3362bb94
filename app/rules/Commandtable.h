#pragma once
// The main window's commands, one row each: the object name its menu item
// (and tool button) carries, caption, hint, shortcut, tool-bar image and
// handler. The menus, the tool bar and the enabling are all made from this
// table, so a command is added in one place. No Qt: the window turns the
// rows into actions and asks CommandEnabled (Commandstates.h) for their
// state.

#include <array>
#include <cstddef>
#include <vector>

#include "app/rules/Commandstates.h"

enum class TCommand {
    Import,
    Configuration,
    ExportData,
    ExportMacroTraces,
    ExportAutocorrelations,
    Exit,
    MacroTimeCharts,
    FPChart,
    CPChart,
    ShiftDetection,
    AnalysisInfo,
    Options,
    // Per kind with Initial and Sliding: the submenu, then its two items.
    GenerateFD,
    GenerateInitialFD,
    GenerateSlidingFD,
    GenerateAD,
    GenerateInitialAD,
    GenerateSlidingAD,
    GenerateAC,
    GenerateInitialAC,
    GenerateSlidingAC,
    GenerateCC,
    GenerateInitialCC,
    GenerateSlidingCC,
    GenerateIATD,
    GenerateInitialIATD,
    GenerateSlidingIATD,
    GenerateFCS,
    GenerateFCCS,
    SelectedGuesses,
    SlidingGuesses,
    SelectedAnalysis,
    SlidingAnalysis,
    Stop,
    CI,
    About,
};
inline constexpr std::size_t CommandCount = static_cast<std::size_t>(TCommand::About) + 1;

// What the commands run: the main window implements these.
class TCommandHandlers {
public:
    virtual void ImportTeskDataMenuItemClick() = 0;
    virtual void TeskDataConfigurationMenuItemClick() = 0;
    virtual void ExportDataMenuItemClick() = 0;
    virtual void ExportMacroDataMenuItemClick() = 0;
    virtual void ExportACMenuItemClick() = 0;
    virtual void ExitMenuItemClick() = 0;
    virtual void MacroTimeChartsMenuItemClick() = 0;
    virtual void FPChartMenuItemClick() = 0;
    virtual void CPChartMenuItemClick() = 0;
    virtual void ShiftDetectionMenuItemClick() = 0;
    // From the command (not from a page change): places and shows the window.
    virtual void ViewAnalysisInfoMenuItemClick(bool fromCommand) = 0;
    virtual void OptionsMenuItemClick() = 0;
    virtual void RunGeneration(AnalysisKind kind, TGenerationMode mode) = 0;
    virtual void GenerateSelectedIGMenuItemClick() = 0;
    virtual void GenerateSlidingIGMenuItemClick() = 0;
    virtual void SelectedDataUnitAnalysisMenuItemClick() = 0;
    virtual void SlidingAnalysisMenuItemClick() = 0;
    virtual void StopMenuItemClick() = 0;
    virtual void CIBtnClick() = 0;
    virtual void AboutMenuItemClick() = 0;

protected:
    ~TCommandHandlers() = default;
};

using TCommandHandler = void (*)(TCommandHandlers& handlers);

// Where a command's menu item goes. Generation: the submenu of the row's
// kind; None: a tool button only (CI).
enum class TCommandMenu { None, File, View, Run, Help, Generation };

struct TCommandRow {
    TCommand Id;
    TCommandMenu Menu;
    // A separator goes above the item in its menu.
    bool SeparatorBefore;
    const char* ObjectName;
    const char* Caption;
    // Status-bar hint and tool tip; "" for none.
    const char* Hint;
    // In the portable text form ("Alt+X", "F7"); "" for none.
    const char* Shortcut;
    bool Checkable;
    // The analysis kind of a generation command; none for the others.
    std::optional<AnalysisKind> Kind;
    // Tool-bar image (see Toolicons.h); -1: no tool button of its own.
    int Image;
    // The tool button: its object name and the caption its tool tip gives
    // when the command has no hint; "" for none.
    const char* ButtonName;
    const char* ButtonCaption;
    // Null for a submenu, and for a command whose handler is not written
    // yet: such a command stays disabled.
    TCommandHandler Handler;
};

// Rows in the order of TCommand.
const std::array<TCommandRow, CommandCount>& CommandTable();
const TCommandRow& CommandRow(TCommand command);

// The tool bar from left to right; TCommandSeparator between groups. A
// generation submenu stands for its drop-down button.
inline constexpr TCommand TCommandSeparator = static_cast<TCommand>(-1);
const std::vector<TCommand>& ToolBarLayout();

// The rows of the five kinds with Initial and Sliding: submenu, Initial
// item, Sliding item.
struct TGenerationRows {
    TCommand Menu;
    TCommand Initial;
    TCommand Sliding;
};
TGenerationRows GenerationRowsOfKind(AnalysisKind kind);

// Whether the rule enables the command; a row without a handler (not a
// submenu) is never enabled.
bool CommandEnabled(const TCommandStates& states, TCommand command);
