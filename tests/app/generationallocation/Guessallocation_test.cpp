// Run > Sliding data units initial guesses through the main window's
// command, with one allocation made to fail, every allocation of the
// command in turn, then the same command again. Memory that runs out in the
// guesses ends them at once: one line counts the units left without them,
// and exactly those units (the failed one and every later one) are marked;
// no unit reports a failure of its own, nothing escapes or aborts, and a
// failure outside the guesses gets one box in words. No event runs between
// the failure and its line or box. The window is idle again, and the retry
// leaves every unit as a run without failure does.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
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
#include "app/Main.h"
#include "experiment/Datacontainer.h"
#include "experiment/Dataunit.h"
#include "experiment/Experiment.h"
#include "experiment/Guessloop.h"
#include "rtl/Memoryreserve.h"

namespace {

constexpr AnalysisKind Kind = AnalysisKind::Autocorrelation;

// What the guesses leave in a unit: its mark and every container's
// analysed flag and parameter values, bit for bit.
struct TUnitState {
    std::string Name;
    bool GuessesMissing = false;
    std::vector<std::string> Containers;
    bool operator==(const TUnitState&) const = default;
};

TUnitState StateOf(const TDataUnit& unit)
{
    TUnitState state{unit.Name, unit.GuessesMissing, {}};
    for (int i = 0; i < unit.GetContainersCount(); ++i) {
        const TDataContainer& container = *unit.GetContainer(i);
        std::string text = container.Analyzed ? "analysed" : "not analysed";
        for (int p = 0; p < container.GetParametersCount(); ++p) {
            const TParameter& parameter = *container.GetParameter(p);
            std::uint64_t bits = 0;
            std::memcpy(&bits, &parameter.Value, sizeof bits);
            text += " " + parameter.Name + "=" + std::to_string(bits);
        }
        state.Containers.push_back(text);
    }
    return state;
}

class GuessAllocation : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char* missing = MissingSweepPlugin()) GTEST_SKIP() << "Waits for " << missing;
        Form = ShowSweepWindow(Folder);
        ASSERT_NE(Form, nullptr);
        ASSERT_TRUE(ImportAutocorrelationWindows(*Form, Folder, 0.875));
        Form->RunGeneration(Kind, TGenerationMode::Initial);
        Form->RunGeneration(Kind, TGenerationMode::Sliding);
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
        for (int i = 0; i < e.GetDataUnitsCount(Kind); ++i) units.push_back(StateOf(*e.GetDataUnit(Kind, i)));
        return units;
    }
    std::vector<std::string> ProgressLines() const { return ::ProgressLines(*Form); }
    // The command with allocation `failing` made to fail (-1: none): true
    // when that allocation was reached.
    bool Guess(int failing)
    {
        Witness->Begin(failing >= 0);
        FailAllocationAfter(failing, TFailingThreads::Arming);
        const int pumped = Witness->Pumped;
        Form->GenerateSlidingIGMenuItemClick();
        PumpedInCommand = Witness->Pumped - pumped;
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
    int PumpedInCommand = 0;
};

TEST_F(GuessAllocation, MemoryThatRunsOutEndsTheGuessesWithOneLineAndMarksTheUnitsLeft)
{
    ASSERT_FALSE(Guess(-1));
    // The command runs events (its busy states are drawn, the guesses let
    // events run): what the sweep counts after a failure can be seen.
    ASSERT_GT(PumpedInCommand, 0);
    const std::vector<TUnitState> clean = Units();
    const std::vector<std::string> cleanLines = ProgressLines();
    ASSERT_GE(clean.size(), 5u);
    ASSERT_EQ(cleanLines.back(), "done.");
    for (const std::string& line : cleanLines) ASSERT_EQ(line.rfind("Error generating IG", 0), std::string::npos);
    ASSERT_TRUE(Told().empty());

    int failures = 0;
    // Runs told in one of the program's own boxes.
    int boxed = 0;
    int stoppedGuesses = 0;
    // The first failure that the guesses' line ended.
    int firstStop = -1;
    for (int skipped = 0;; ++skipped) {
        SCOPED_TRACE("allocation " + std::to_string(skipped) + " fails");
        const bool failed = Guess(skipped);
        const std::vector<TUnitState> units = Units();
        const std::vector<std::string> lines = ProgressLines();
        ASSERT_EQ(units.size(), clean.size());
        // Every failure in words, told before any event ran; none of a
        // unit's own.
        EXPECT_LE(Boxes(), 1);
        boxed += Boxes();
        for (const TFailureWitness::TTold& told : Told()) {
            EXPECT_EQ(told.Text.rfind("Not enough memory", 0), 0u) << told.Text;
            EXPECT_EQ(told.Pumped, 0) << told.What << ": " << told.Text;
        }
        for (const std::string& line : lines) EXPECT_EQ(line.rfind("Error generating IG", 0), std::string::npos);
        // The first unit marked: the guesses ended there, and the line
        // counts the units from there on; the units before it were guessed
        // as in the clean run.
        std::size_t firstMarked = units.size();
        for (std::size_t i = units.size(); i-- > 1;)
            if (units[i].GuessesMissing) firstMarked = i;
        const int marked = static_cast<int>(units.size() - firstMarked);
        for (std::size_t i = firstMarked; i < units.size(); ++i) EXPECT_TRUE(units[i].GuessesMissing) << i;
        EXPECT_FALSE(units[0].GuessesMissing);
        for (std::size_t i = 1; i < firstMarked; ++i) EXPECT_EQ(units[i], clean[i]) << i;
        const int memoryLines = static_cast<int>(std::count(lines.begin(), lines.end(), GuessesLeftText(marked)));
        if (marked > 0) {
            ++stoppedGuesses;
            if (firstStop < 0) firstStop = skipped;
            EXPECT_EQ(memoryLines, 1);
            EXPECT_EQ(lines.back(), GuessesLeftText(marked));
            EXPECT_EQ(Boxes(), 0);
            // The room kept for the window went to the line.
            EXPECT_TRUE(rtl::AtMemoryEdge());
        }
        // The window is idle again, its commands on, and the next command
        // holds the reserve again.
        EXPECT_FALSE(Form->IsBusy());
        EXPECT_TRUE(Command(*Form, "GenerateSelectedIGMenuItem")->isEnabled());

        EXPECT_FALSE(Guess(-1));
        EXPECT_TRUE(rtl::MemoryReserveHeld());
        EXPECT_TRUE(Told().empty());
        EXPECT_EQ(Units(), clean);
        EXPECT_EQ(ProgressLines(), cleanLines);
        if (::testing::Test::HasFailure()) return;
        if (!failed) break;
        ++failures;
    }
    std::printf(
        "Sliding initial guesses through the window: %d failing runs, %d ended by the guesses' line, %d told in "
        "a box\n",
        failures, stoppedGuesses, boxed);
    EXPECT_GT(stoppedGuesses, 20);
    EXPECT_GT(boxed, 0);

    // The mark is what the analysis-info window says of a unit left without
    // guesses.
    ASSERT_TRUE(Guess(firstStop));
    const std::vector<TUnitState> units = Units();
    const auto first = std::find_if(units.begin(), units.end(), [](const TUnitState& u) { return u.GuessesMissing; });
    ASSERT_NE(first, units.end());
    Form->ListViewOfAnalysisType(Kind)->setCurrentRow(static_cast<int>(first - units.begin()));
    Form->ViewAnalysisInfoMenuItemClick(true);
    const auto* memo = Form->findChild<QLineEdit*>(QStringLiteral("FitCriterionMemo"));
    ASSERT_NE(memo, nullptr);
    EXPECT_EQ(memo->text().toStdString(), "Not analysed: " + GuessesMissingText(first->Name));
}

}  // namespace
