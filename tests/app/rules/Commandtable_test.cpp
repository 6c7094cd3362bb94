// The main window's command table: every row runs its own handler, names
// its own widgets, and takes its enabled state from the rule.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/rules/Commandtable.h"

namespace {

// Records which handler a row ran.
class TRecordingHandlers : public TCommandHandlers {
public:
    // Handler names in call order; a row that runs two handlers, or none, shows up as a length
    // other than one.
    std::vector<std::string> Calls;

    void ImportTeskDataMenuItemClick() override { Calls.push_back("Import"); }
    void TeskDataConfigurationMenuItemClick() override { Calls.push_back("Configuration"); }
    void ExportDataMenuItemClick() override { Calls.push_back("ExportData"); }
    void ExportMacroDataMenuItemClick() override { Calls.push_back("ExportMacroData"); }
    void ExportACMenuItemClick() override { Calls.push_back("ExportAC"); }
    void ExitMenuItemClick() override { Calls.push_back("Exit"); }
    void MacroTimeChartsMenuItemClick() override { Calls.push_back("MacroTimeCharts"); }
    void FPChartMenuItemClick() override { Calls.push_back("FPChart"); }
    void CPChartMenuItemClick() override { Calls.push_back("CPChart"); }
    void ShiftDetectionMenuItemClick() override { Calls.push_back("ShiftDetection"); }
    // The flag is written into the name, so the table can check that the command row passes true.
    void ViewAnalysisInfoMenuItemClick(bool fromCommand) override
    {
        Calls.push_back(fromCommand ? "AnalysisInfo(command)" : "AnalysisInfo");
    }
    void OptionsMenuItemClick() override { Calls.push_back("Options"); }
    void RunGeneration(AnalysisKind kind, TGenerationMode mode) override
    {
        Calls.push_back("Generate " + std::to_string(AnalysisKindNumber(kind)) +
                        (mode == TGenerationMode::Initial ? " I" : " S"));
    }
    void GenerateSelectedIGMenuItemClick() override { Calls.push_back("SelectedGuesses"); }
    void GenerateSlidingIGMenuItemClick() override { Calls.push_back("SlidingGuesses"); }
    void SelectedDataUnitAnalysisMenuItemClick() override { Calls.push_back("SelectedAnalysis"); }
    void SlidingAnalysisMenuItemClick() override { Calls.push_back("SlidingAnalysis"); }
    void StopMenuItemClick() override { Calls.push_back("Stop"); }
    void CIBtnClick() override { Calls.push_back("CI"); }
    void AboutMenuItemClick() override { Calls.push_back("About"); }
};

}  // namespace

TEST(CommandTable, EveryRowRunsItsOwnHandler)
{
    using C = TCommand;
    struct TCase {
        TCommand command;
        const char* call;  // "" for none
    };
    // The plain Generate rows (GenerateFD, GenerateAD and so on) expect no call. FCS and FCCS have
    // a single row each, which runs the Initial mode.
    const TCase cases[] = {
        {C::Import, "Import"},
        {C::Configuration, "Configuration"},
        {C::ExportData, "ExportData"},
        {C::ExportMacroTraces, "ExportMacroData"},
        {C::ExportAutocorrelations, "ExportAC"},
        {C::Exit, "Exit"},
        {C::MacroTimeCharts, "MacroTimeCharts"},
        {C::FPChart, "FPChart"},
        {C::CPChart, "CPChart"},
        {C::ShiftDetection, "ShiftDetection"},
        {C::AnalysisInfo, "AnalysisInfo(command)"},
        {C::Options, "Options"},
        {C::GenerateFD, ""},
        {C::GenerateInitialFD, "Generate 1 I"},
        {C::GenerateSlidingFD, "Generate 1 S"},
        {C::GenerateAD, ""},
        {C::GenerateInitialAD, "Generate 2 I"},
        {C::GenerateSlidingAD, "Generate 2 S"},
        {C::GenerateAC, ""},
        {C::GenerateInitialAC, "Generate 3 I"},
        {C::GenerateSlidingAC, "Generate 3 S"},
        {C::GenerateCC, ""},
        {C::GenerateInitialCC, "Generate 6 I"},
        {C::GenerateSlidingCC, "Generate 6 S"},
        {C::GenerateIATD, ""},
        {C::GenerateInitialIATD, "Generate 5 I"},
        {C::GenerateSlidingIATD, "Generate 5 S"},
        {C::GenerateFCS, "Generate 4 I"},
        {C::GenerateFCCS, "Generate 7 I"},
        {C::SelectedGuesses, "SelectedGuesses"},
        {C::SlidingGuesses, "SlidingGuesses"},
        {C::SelectedAnalysis, "SelectedAnalysis"},
        {C::SlidingAnalysis, "SlidingAnalysis"},
        {C::Stop, "Stop"},
        {C::CI, "CI"},
        {C::About, "About"},
    };
    // The table must cover every command: a TCommand added without a case fails here before the
    // loop runs.
    ASSERT_EQ(std::size(cases), CommandCount);
    for (const TCase& c : cases) {
        // Looking up a command must give back the row with that same Id.
        const TCommandRow& row = CommandRow(c.command);
        EXPECT_EQ(row.Id, c.command);
        TRecordingHandlers handlers;
        // A null handler counts as running nothing, which matches an empty expected call.
        if (row.Handler != nullptr) row.Handler(handlers);
        const std::vector<std::string> expected =
            *c.call == '\0' ? std::vector<std::string>{} : std::vector<std::string>{c.call};
        EXPECT_EQ(handlers.Calls, expected) << row.ObjectName;
    }
}

TEST(CommandTable, ObjectNamesAndToolBarPlacesAreUnique)
{
    // One set holds both kinds of name, so an object name also may not repeat a button name.
    std::set<std::string> names;
    for (const TCommandRow& row : CommandTable()) {
        EXPECT_TRUE(names.insert(row.ObjectName).second) << row.ObjectName;
        // An empty ButtonName marks a row without a button of its own.
        if (*row.ButtonName != '\0') {
            EXPECT_TRUE(names.insert(row.ButtonName).second) << row.ButtonName;
        }
    }
    // Every command with a button of its own is on the bar once; a
    // generation submenu stands for its drop-down button.
    std::set<TCommand> placed;
    for (TCommand command : ToolBarLayout()) {
        // Separators may repeat, so they are skipped.
        if (command == TCommandSeparator) continue;
        EXPECT_TRUE(placed.insert(command).second) << CommandRow(command).ObjectName;
        EXPECT_NE(*CommandRow(command).ButtonName, '\0') << CommandRow(command).ObjectName;
    }
    // The converse check: every row with a button is placed exactly once, and a row without one is
    // never placed.
    for (const TCommandRow& row : CommandTable())
        EXPECT_EQ(placed.count(row.Id), *row.ButtonName != '\0' ? 1u : 0u) << row.ObjectName;
}

TEST(CommandTable, EnablingFollowsTheRule)
{
    // Busy: only Stop runs, besides the view toggles and About, which start
    // no pass.
    TCommandInput busy;
    busy.Busy = true;
    busy.SampleLoaded = true;
    busy.ActiveKind = AnalysisKind::Fluorescence;
    // The view toggles and About: the only rows besides Stop that stay enabled while busy.
    const std::set<TCommand> always = {TCommand::MacroTimeCharts, TCommand::FPChart, TCommand::CPChart,
                                       TCommand::About};
    for (const TCommandRow& row : CommandTable())
        EXPECT_EQ(CommandEnabled(CommandStates(busy), row.Id), row.Id == TCommand::Stop || always.count(row.Id) == 1)
            << row.ObjectName;

    // Idle with everything loaded: every command but Stop.
    TCommandInput in;
    in.SampleLoaded = true;
    in.IsConvolution = true;
    in.ActiveKind = AnalysisKind::Autocorrelation;
    in.InitialAnalysed = true;
    // Data and two units for every kind, with the initial unit analysed, so the sliding commands
    // are enabled too.
    for (AnalysisKind k : AllAnalysisKinds) {
        in.Data[k] = true;
        in.Units[k] = 2;
    }
    const TCommandStates s = CommandStates(in);
    // Autocorrelation is the active page, so the autocorrelation export, which needs a correlation
    // page, is on; the loop below depends on that row.
    ASSERT_TRUE(s.ExportAutocorrelations);
    for (const TCommandRow& row : CommandTable())
        EXPECT_EQ(CommandEnabled(s, row.Id), row.Id != TCommand::Stop) << row.ObjectName;

    // A kind's Sliding item follows its own units.
    in.Units[AnalysisKind::Anisotropy] = 0;
    // Initial generation needs no units and sliding needs at least one, while Fluorescence still
    // has two.
    EXPECT_TRUE(CommandEnabled(CommandStates(in), TCommand::GenerateInitialAD));
    EXPECT_FALSE(CommandEnabled(CommandStates(in), TCommand::GenerateSlidingAD));
    EXPECT_TRUE(CommandEnabled(CommandStates(in), TCommand::GenerateSlidingFD));
}
