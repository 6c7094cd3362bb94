/*
 * Holds the main window's command table: one constant row per TCommand, with its menu, object
 * names, texts, kind, tool image and a handler that calls the matching TCommandHandlers method.
 * CommandTable and CommandRow read the rows, and ToolBarLayout gives the tool bar's order with
 * separators. GenerationRowsOfKind finds a kind's three generation rows, and CommandEnabled maps a
 * TCommandStates answer onto one command. CommandRow indexes the rows by the enum value, so they
 * must stand in the enum's order, and a compile-time check refuses any other order.
 */
#include "app/rules/Commandtable.h"

#include <stdexcept>
#include <string>

#include "app/Toolimages.h"

namespace {

using C = TCommand;
using M = TCommandMenu;
using H = TCommandHandlers;

// A new command needs its row inserted at its enum's place. The generation macro writes three rows
// per kind: the head in the Run menu with a null handler, then the Initial and Sliding items of
// the Generation menu, whose handlers call RunGeneration with the kind and mode. FCS and FCCS have
// a single row each that runs Initial, and the CI row sits in no menu.
constexpr std::array<TCommandRow, CommandCount> Rows = {{
    {C::Import, M::File, false, "ImportTeskDataMenuItem", "&Import Tesk Data...", "Import Tesk data", "", false,
     std::nullopt, tiImport, "ImportTeskDataBtn", "Import Tesk Data", [](H& h) { h.ImportTeskDataMenuItemClick(); }},
    {C::Configuration, M::File, false, "TeskDataConfigurationMenuItem", "Tesk Data &Configuration...",
     "Configuration of imported Tesk data", "", false, std::nullopt, -1, "", "",
     [](H& h) { h.TeskDataConfigurationMenuItemClick(); }},
    {C::ExportData, M::File, true, "ExportDataMenuItem", "&Export Data...", "Export data to ASCII file", "", false,
     std::nullopt, tiExport, "ExportBtn", "Export", [](H& h) { h.ExportDataMenuItemClick(); }},
    {C::ExportMacroTraces, M::File, false, "ExportMacroDataMenuItem", "Export &Macro Traces...",
     "Export macro traces to ASCII file", "", false, std::nullopt, tiExportMacroTraces, "ExportMacroTracesBtn",
     "Export Macro Traces", [](H& h) { h.ExportMacroDataMenuItemClick(); }},
    {C::ExportAutocorrelations, M::File, false, "ExportACMenuItem", "Export Autocorrelations...", "", "", false,
     std::nullopt, tiExportAC, "ExportACBtn", "Export AC", [](H& h) { h.ExportACMenuItemClick(); }},
    {C::Exit, M::File, true, "ExitMenuItem", "E&xit", "", "Alt+X", false, std::nullopt, -1, "", "",
     [](H& h) { h.ExitMenuItemClick(); }},

    {C::MacroTimeCharts, M::View, false, "MacroTimeChartsMenuItem", "Macro Time Charts", "", "", true, std::nullopt, -1,
     "", "", [](H& h) { h.MacroTimeChartsMenuItemClick(); }},
    {C::FPChart, M::View, false, "FPChartMenuItem", "Fluorescence parameters chart", "", "", true, std::nullopt, -1, "",
     "", [](H& h) { h.FPChartMenuItemClick(); }},
    {C::CPChart, M::View, false, "CPChartMenuItem", "Correlation parameters chart", "", "", true, std::nullopt, -1, "",
     "", [](H& h) { h.CPChartMenuItemClick(); }},
    {C::ShiftDetection, M::View, true, "ShiftDetectionMenuItem", "Shift detection", "Open Shift detection dialog", "",
     false, std::nullopt, tiShiftDetection, "ShiftDetectionBtn", "Shift detection",
     [](H& h) { h.ShiftDetectionMenuItemClick(); }},
    {C::AnalysisInfo, M::View, false, "ViewAnalysisInfoMenuItem", "Analysis &info", "Open Data unit info window",
     "Ctrl+I", false, std::nullopt, tiAnalysisInfo, "ViewAnalysisInfoBtn", "Analysis info",
     [](H& h) { h.ViewAnalysisInfoMenuItemClick(true); }},
    {C::Options, M::View, false, "OptionsMenuItem", "&Options...", "", "Ctrl+O", false, std::nullopt, tiOptions,
     "OptionsBtn", "Options", [](H& h) { h.OptionsMenuItemClick(); }},

#define VELKOR_GENERATION_ROWS(SUFFIX, KIND, CAPTION, INITIAL_IMAGE, SLIDING_IMAGE)                                 \
    {C::Generate##SUFFIX,     M::Run, false,  "Generate" #SUFFIX "MenuItem", CAPTION, "", "", false, KIND, -1,      \
     "Prepare" #SUFFIX "Btn", "",     nullptr},                                                                     \
        {C::GenerateInitial##SUFFIX,                                                                                \
         M::Generation,                                                                                             \
         false,                                                                                                     \
         "GenerateInitial" #SUFFIX "MenuItem",                                                                      \
         "&Initial",                                                                                                \
         "",                                                                                                        \
         "",                                                                                                        \
         false,                                                                                                     \
         KIND,                                                                                                      \
         INITIAL_IMAGE,                                                                                             \
         "",                                                                                                        \
         "",                                                                                                        \
         [](H& h) { h.RunGeneration(KIND, TGenerationMode::Initial); }},                                            \
    {                                                                                                               \
        C::GenerateSliding##SUFFIX, M::Generation, false, "GenerateSliding" #SUFFIX "MenuItem", "&Sliding", "", "", \
            false, KIND, SLIDING_IMAGE, "", "", [](H& h) { h.RunGeneration(KIND, TGenerationMode::Sliding); }       \
    }
    VELKOR_GENERATION_ROWS(FD, AnalysisKind::Fluorescence, "Generate &Fluorescence Decays", tiFluorInitial,
                           tiFluorSliding),
    VELKOR_GENERATION_ROWS(AD, AnalysisKind::Anisotropy, "Generate &Anisotropy Decays", tiAnisoInitial, tiAnisoSliding),
    VELKOR_GENERATION_ROWS(AC, AnalysisKind::Autocorrelation, "Generate Auto&correlations", tiACInitial, tiACSliding),
    VELKOR_GENERATION_ROWS(CC, AnalysisKind::Crosscorrelation, "Genarate Crosscorrelations", tiCCInitial, tiCCSliding),
    VELKOR_GENERATION_ROWS(IATD, AnalysisKind::IATD, "Generate &IATD", tiIATDInitial, tiIATDSliding),
#undef VELKOR_GENERATION_ROWS
    {C::GenerateFCS, M::Run, false, "GenerateFCSMenuItem", "Generate FC&S", "Generate FCS", "", false,
     AnalysisKind::FCS, tiFCS, "PrepareFCSBtn", "Generate FCS",
     [](H& h) { h.RunGeneration(AnalysisKind::FCS, TGenerationMode::Initial); }},
    {C::GenerateFCCS, M::Run, false, "GenerateFCCSMenuItem", "&Generate FCCS", "Generate FCCS", "", false,
     AnalysisKind::FCCS, tiFCCS, "PrepareFCCSBtn", "Generate FCCS",
     [](H& h) { h.RunGeneration(AnalysisKind::FCCS, TGenerationMode::Initial); }},

    {C::SelectedGuesses, M::Run, true, "GenerateSelectedIGMenuItem", "Selected data unit initial guesses",
     "Selected data unit initial guesses", "", false, std::nullopt, tiSelectedGuesses, "GenerateSelectedIGBtn",
     "Selected data unit initial guesses", [](H& h) { h.GenerateSelectedIGMenuItemClick(); }},
    {C::SlidingGuesses, M::Run, false, "GenerateSlidingIGMenuItem", "Sliding data units initial guesses",
     "Sliding data units initial guesses", "", false, std::nullopt, tiSlidingGuesses, "GenerateSlidingIGBtn",
     "Sliding data units initial guesses", [](H& h) { h.GenerateSlidingIGMenuItemClick(); }},
    {C::SelectedAnalysis, M::Run, true, "SelectedDataUnitAnalysisMenuItem", "Selected &data unit analysis",
     "Analyze selected data unit", "F7", false, std::nullopt, tiSingleAnalysis, "SingleDecayAnalysisBtn",
     "Single analysis", [](H& h) { h.SelectedDataUnitAnalysisMenuItemClick(); }},
    {C::SlidingAnalysis, M::Run, false, "SlidingAnalysisMenuItem", "S&liding analysis", "Analyze sliding data units",
     "F8", false, std::nullopt, tiSlidingAnalysis, "SlidingDecaysAnalysisBtn", "Sliding analysis",
     [](H& h) { h.SlidingAnalysisMenuItemClick(); }},
    {C::Stop, M::Run, false, "StopMenuItem", "S&top", "Stop", "F9", false, std::nullopt, tiStop, "StopBtn", "Stop",
     [](H& h) { h.StopMenuItemClick(); }},
    {C::CI, M::None, false, "CIBtn", "CI", "CI Analysis", "", true, std::nullopt, tiCI, "CIBtnButton", "CI Analysis",
     [](H& h) { h.CIBtnClick(); }},
    {C::About, M::Help, false, "AboutMenuItem", "&About", "", "", false, std::nullopt, -1, "", "",
     [](H& h) { h.AboutMenuItemClick(); }},
}};

// Evaluated at compile time: each row's Id must equal its index. A row that is missing, doubled or
// out of place stops the build instead of making CommandRow return the wrong row.
constexpr bool RowsFollowTheEnum()
{
    for (std::size_t i = 0; i < Rows.size(); ++i)
        if (static_cast<std::size_t>(Rows[i].Id) != i) return false;
    return true;
}
static_assert(RowsFollowTheEnum(), "the command table lists its rows in the order of TCommand");

}  // namespace

// Hands out the constant table itself; the reference stays valid for the program's whole run
// because Rows is a namespace-scope constant.
const std::array<TCommandRow, CommandCount>& CommandTable()
{
    return Rows;
}

// std::array::at throws std::out_of_range for a value at or past CommandCount instead of reading
// past the table.
const TCommandRow& CommandRow(TCommand command)
{
    return Rows.at(static_cast<std::size_t>(command));
}

const std::vector<TCommand>& ToolBarLayout()
{
    // Built once on the first call and kept for the program's run. TCommandSeparator entries mark
    // the gaps between groups, and each kind's generation appears once, through its head row.
    static const std::vector<TCommand> layout = {
        C::Import,
        TCommandSeparator,
        C::ExportData,
        C::ExportMacroTraces,
        C::ExportAutocorrelations,
        TCommandSeparator,
        C::GenerateFD,
        C::GenerateAD,
        C::GenerateAC,
        C::GenerateCC,
        C::GenerateIATD,
        C::GenerateFCS,
        C::GenerateFCCS,
        TCommandSeparator,
        C::SelectedGuesses,
        C::SlidingGuesses,
        TCommandSeparator,
        C::SelectedAnalysis,
        C::SlidingAnalysis,
        C::Stop,
        C::CI,
        TCommandSeparator,
        C::AnalysisInfo,
        C::ShiftDetection,
        C::Options,
    };
    return layout;
}

// Returns the head, Initial and Sliding rows of a kind in SlidingGenerationKinds.
TGenerationRows GenerationRowsOfKind(AnalysisKind kind)
{
    switch (kind) {
    case AnalysisKind::Fluorescence: return {C::GenerateFD, C::GenerateInitialFD, C::GenerateSlidingFD};
    case AnalysisKind::Anisotropy: return {C::GenerateAD, C::GenerateInitialAD, C::GenerateSlidingAD};
    case AnalysisKind::Autocorrelation: return {C::GenerateAC, C::GenerateInitialAC, C::GenerateSlidingAC};
    case AnalysisKind::Crosscorrelation: return {C::GenerateCC, C::GenerateInitialCC, C::GenerateSlidingCC};
    case AnalysisKind::IATD: return {C::GenerateIATD, C::GenerateInitialIATD, C::GenerateSlidingIATD};
    // FCS and FCCS have one generation row each, so they fall through to the throw, as does any
    // value outside the enumerators.
    case AnalysisKind::FCS:
    case AnalysisKind::FCCS: break;
    }
    throw std::invalid_argument("no Initial and Sliding generation for kind " + AnalysisTypeName(kind));
}

// Returns the rule answer that matches the command; for the generation rows the table row supplies
// the kind.
bool CommandEnabled(const TCommandStates& s, TCommand command)
{
    const TCommandRow& row = CommandRow(command);
    // A row without a handler is enabled only when it sits in the Run menu, where the generation
    // heads are. Those heads then follow their kind's Initial state below.
    if (row.Handler == nullptr && row.Menu != TCommandMenu::Run) return false;
    switch (command) {
    case C::Import: return s.Import;
    case C::Configuration: return s.Configuration;
    case C::ExportData: return s.ExportData;
    case C::ExportMacroTraces: return s.ExportMacroTraces;
    case C::ExportAutocorrelations: return s.ExportAutocorrelations;
    case C::Exit: return s.Exit;
    // The view toggles only show or hide charts.
    case C::MacroTimeCharts:
    // These four take no state: the chart toggles and About stay enabled even while a command
    // runs.
    case C::FPChart:
    case C::CPChart:
    case C::About: return true;
    case C::ShiftDetection: return s.ShiftDetection;
    case C::AnalysisInfo: return s.AnalysisInfo;
    case C::Options: return s.Options;
    case C::GenerateFD:
    case C::GenerateAD:
    case C::GenerateAC:
    case C::GenerateCC:
    case C::GenerateIATD:
    case C::GenerateInitialFD:
    case C::GenerateInitialAD:
    case C::GenerateInitialAC:
    case C::GenerateInitialCC:
    // The head shares the Initial state, so a kind whose Initial generation is disabled also loses
    // its submenu and drop-down button. The macro sets Kind on all three rows; value() would throw
    // for a row without one.
    case C::GenerateInitialIATD: return s.Generation[row.Kind.value()].Initial;
    case C::GenerateSlidingFD:
    case C::GenerateSlidingAD:
    case C::GenerateSlidingAC:
    case C::GenerateSlidingCC:
    // A kind with data and a loaded sample but an empty list of its own enables its Initial row
    // and disables its Sliding row.
    case C::GenerateSlidingIATD: return s.Generation[row.Kind.value()].Sliding;
    case C::GenerateFCS: return s.GenerateFCS;
    case C::GenerateFCCS: return s.GenerateFCCS;
    case C::SelectedGuesses: return s.SelectedInitialGuesses;
    case C::SlidingGuesses: return s.SlidingInitialGuesses;
    case C::SelectedAnalysis: return s.SelectedAnalysis;
    case C::SlidingAnalysis: return s.SlidingAnalysis;
    case C::Stop: return s.Stop;
    case C::CI: return s.CI;
    }
    // Every row of the table has a case above, and a value past the table has already thrown in
    // CommandRow.
    return false;
}
