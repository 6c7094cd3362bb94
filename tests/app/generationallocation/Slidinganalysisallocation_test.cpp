// Run > Sliding analysis through the main window's command, with one
// allocation made to fail, every allocation of the command in turn, then
// the same command again. Memory that runs out in the pass ends it at once:
// one line counts the windows left unfitted, the summary follows it, no
// window is fitted after the failure and no event runs between the failure
// and its line or box. The window is idle again, and the command run again
// fits what was left as a run without failure fits it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QListWidget>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Failingallocation.h"
#include "Guitestmain.h"
#include "Mainformwidgets.h"
#include "Sweepmeasurement.h"
#include "Tempfolder.h"
#include "app/Analysiscommands.h"
#include "app/Main.h"
#include "experiment/Datacontainer.h"
#include "experiment/Dataunit.h"
#include "experiment/Experiment.h"
#include "rtl/Memoryreserve.h"

namespace {

constexpr AnalysisKind Kind = AnalysisKind::Autocorrelation;

// What a fit leaves in a unit: every container's analysed flag, criterion
// value and parameter values, bit for bit.
struct TUnitState {
    std::string Name;
    bool Analysed = false;
    std::vector<std::string> Containers;
    bool operator==(const TUnitState&) const = default;
};

std::string Bits(double value)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return std::to_string(bits);
}

TUnitState StateOf(const TDataUnit& unit)
{
    TUnitState state{unit.Name, unit.IsAnalyzed(), {}};
    for (int i = 0; i < unit.GetContainersCount(); ++i) {
        const TDataContainer& container = *unit.GetContainer(i);
        std::string text = std::string(container.Analyzed ? "analysed" : "not analysed") +
                           " criterion=" + Bits(container.CriterionValue);
        for (int p = 0; p < container.GetParametersCount(); ++p)
            text += " " + container.GetParameter(p)->Name + "=" + Bits(container.GetParameter(p)->Value);
        state.Containers.push_back(text);
    }
    return state;
}

class SlidingAnalysisAllocation : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char* missing = MissingSweepPlugin()) GTEST_SKIP() << "Waits for " << missing;
        Form = ShowSweepWindow(Folder);
        ASSERT_NE(Form, nullptr);
        // Three windows of 0.125 s.
        ASSERT_TRUE(ImportAutocorrelationWindows(*Form, Folder, 0.5));
        Form->RunGeneration(Kind, TGenerationMode::Initial);
        // The photons have no correlation: its amplitude may fall below
        // zero, and the windows take the margin from the initial unit.
        TParameter* amplitude = Form->Experiment()->GetDataUnit(Kind, 0)->FindContainer("Total")->FindParameter("p1");
        ASSERT_NE(amplitude, nullptr);
        amplitude->SetLeftMargin(-10);
        Form->ListViewOfAnalysisType(Kind)->setCurrentRow(0);
        Form->SelectedDataUnitAnalysisMenuItemClick();
        ASSERT_TRUE(Form->Experiment()->GetDataUnit(Kind, 0)->IsAnalyzed())
            << ::testing::PrintToString(ProgressLines());
        Form->RunGeneration(Kind, TGenerationMode::Sliding);
        ASSERT_EQ(Form->Experiment()->GetDataUnitsCount(Kind), 1 + 3);
        // Drawing is Qt's, whose own failures no code of the program can
        // answer for (see Windowgeneration_test.cpp).
        Form->hide();
        QApplication::processEvents();

        Witness = std::make_unique<TFailureWitness>(*Form);
    }
    void TearDown() override
    {
        Witness.reset();
        Form.reset();
    }

    std::vector<TUnitState> Units() const
    {
        std::vector<TUnitState> units;
        const TExperiment& e = *Form->Experiment();
        for (int i = 1; i < e.GetDataUnitsCount(Kind); ++i) units.push_back(StateOf(*e.GetDataUnit(Kind, i)));
        return units;
    }
    std::vector<std::string> ProgressLines() const { return ::ProgressLines(*Form); }
    // The sliding windows start again from their guesses, not analysed.
    void Reset()
    {
        Form->GenerateSlidingIGMenuItemClick();
        for (const TUnitState& unit : Units()) ASSERT_FALSE(unit.Analysed) << unit.Name;
    }
    // The command with allocation `failing` made to fail (-1: none): true
    // when that allocation was reached.
    bool Analyse(int failing)
    {
        Witness->Begin(failing >= 0);
        FailAllocationAfter(failing, TFailingThreads::Arming);
        Form->SlidingAnalysisMenuItemClick();
        const bool failed = failing >= 0 && !AllocationFailureArmed();
        FailAllocationAfter(-1);
        Witness->End();
        QCoreApplication::processEvents();
        return failed;
    }
    int Boxes() const { return Witness->Boxes(); }
    const std::vector<TFailureWitness::TTold>& Told() const { return Witness->Told; }

    TTempFolder Folder;
    std::unique_ptr<TMainForm> Form;
    std::unique_ptr<TFailureWitness> Witness;
};

TEST_F(SlidingAnalysisAllocation, MemoryThatRunsOutEndsThePassWithOneLineAndTheSummary)
{
    Reset();
    ASSERT_FALSE(Analyse(-1));
    const std::vector<TUnitState> clean = Units();
    for (const TUnitState& unit : clean) ASSERT_TRUE(unit.Analysed) << unit.Name;
    ASSERT_TRUE(Told().empty());

    int failures = 0;
    // Runs told in one of the program's own boxes.
    int boxed = 0;
    int ended = 0;
    for (int skipped = 0;; ++skipped) {
        SCOPED_TRACE("allocation " + std::to_string(skipped) + " fails");
        Reset();
        const bool failed = Analyse(skipped);
        const std::vector<TUnitState> units = Units();
        const std::vector<std::string> lines = ProgressLines();
        ASSERT_EQ(units.size(), clean.size());
        // Every failure in words, told before any event ran.
        EXPECT_LE(Boxes(), 1);
        boxed += Boxes();
        for (const TFailureWitness::TTold& told : Told()) {
            EXPECT_EQ(told.Text.rfind("Not enough memory", 0), 0u) << told.Text;
            EXPECT_EQ(told.Pumped, 0) << told.What << ": " << told.Text;
        }
        // The pass ended at the first window not analysed; the windows
        // before it were fitted as in the clean run.
        std::size_t first = units.size();
        for (std::size_t i = units.size(); i-- > 0;)
            if (!units[i].Analysed) first = i;
        for (std::size_t i = 0; i < first; ++i) EXPECT_EQ(units[i], clean[i]) << i;
        for (std::size_t i = first; i < units.size(); ++i) EXPECT_FALSE(units[i].Analysed) << i;
        const int left = static_cast<int>(units.size() - first);
        const auto line = std::find(lines.begin(), lines.end(), TExperiment::SlidingUnfittedText(left));
        if (line != lines.end()) {
            ++ended;
            EXPECT_EQ(Told().size(), 1u);
            // No window fitted after it, and the summary closes the pass.
            EXPECT_TRUE(std::none_of(line, lines.end(), [](const std::string& l) {
                return l.rfind("Analyzing ", 0) == 0;
            })) << ::testing::PrintToString(lines);
            const std::vector<std::string> summary = SlidingAnalysisSummary(*Form->Experiment(), Kind);
            ASSERT_GE(lines.end() - line, static_cast<std::ptrdiff_t>(summary.size() + 2));
            EXPECT_EQ(*(line + 1), "");
            EXPECT_EQ(std::vector<std::string>(line + 2, lines.end()), summary);
            // The room kept for the window went to the line.
            EXPECT_TRUE(rtl::AtMemoryEdge());
        } else if (left > 0) {
            // Not even the line could be written: the box says it.
            EXPECT_EQ(Boxes(), 1) << ::testing::PrintToString(lines);
        }
        // The window is idle again, its commands on.
        EXPECT_FALSE(Form->IsBusy());
        EXPECT_TRUE(Command(*Form, "SlidingAnalysisMenuItem")->isEnabled());

        // Run again, the command fits what was left as the clean run did.
        EXPECT_FALSE(Analyse(-1));
        EXPECT_TRUE(rtl::MemoryReserveHeld());
        EXPECT_TRUE(Told().empty());
        EXPECT_EQ(Units(), clean);
        if (::testing::Test::HasFailure()) return;
        if (!failed) break;
        ++failures;
    }
    std::printf("Sliding analysis through the window: %d failing runs, %d ended by the pass's line, %d told in a box\n",
                failures, ended, boxed);
    EXPECT_GT(ended, failures / 2);
    EXPECT_GT(boxed, 0);
}

}  // namespace
