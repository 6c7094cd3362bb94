// Memory that runs out anywhere in a fit of real data reaches the user as
// the fit's own words. Every allocation of the fit of a real measurement's
// initial anisotropy unit fails in turn, one per run, and every allocation
// of a sliding fit of three windows: never the standard library's "std::bad_alloc", never a
// failed solve ("Error while solving equation system"), never a fit that
// first says it was done, never an exception out of the analysis (which the
// command would show in a box), and afterwards the fit runs as before.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "Failingallocation.h"
#include "Messagerecorder.h"
#include "Realanisotropyunits.h"
#include "rtl/Memoryfailure.h"

namespace {

constexpr AnalysisKind Kind = TRealAnisotropyUnits::Kind;

// What one run with one failed allocation left.
struct TRun {
    bool Happened = false;           // the armed allocation failed
    std::vector<std::string> Lines;  // the progress lines it wrote
    std::string Escaped;             // the text of an exception out of the analysis
};

bool Contains(const std::vector<std::string>& lines, const std::string& part)
{
    return std::any_of(lines.begin(), lines.end(),
                       [&part](const std::string& line) { return line.find(part) != std::string::npos; });
}

// The lines that say memory ran out.
std::vector<std::string> MemoryLines(const std::vector<std::string>& lines)
{
    std::vector<std::string> said;
    for (const std::string& line : lines)
        if (line.rfind("Not enough memory", 0) == 0) said.push_back(line);
    return said;
}

class FitAllocationTest : public ::testing::Test {
protected:
    // Few windows: the sliding fit is swept, not the generation.
    static constexpr int Windows = 3;

    void SetUp() override
    {
        const std::string missing = TRealAnisotropyUnits::Missing();
        if (!missing.empty()) GTEST_SKIP() << missing;
        Units.Build(Windows);
    }

    // Runs `analysis` with the allocation after `skipped` of this thread's
    // failing.
    template <typename F>
    TRun Run(int skipped, F&& analysis)
    {
        const std::size_t from = Units.Services.Lines.size();
        std::exception_ptr escaped;
        FailAllocationAfter(skipped, TFailingThreads::Arming);
        try {
            analysis();
        } catch (...) {
            escaped = std::current_exception();
        }
        TRun run;
        run.Happened = !AllocationFailureArmed();
        FailAllocationAfter(-1);
        if (escaped) {
            try {
                std::rethrow_exception(escaped);
            } catch (const std::exception& e) {
                run.Escaped = std::string("escaped: ") + e.what();
            } catch (...) {
                run.Escaped = "escaped: no std::exception";
            }
        }
        run.Lines.assign(Units.Services.Lines.begin() + static_cast<std::ptrdiff_t>(from), Units.Services.Lines.end());
        return run;
    }

    // The user's texts of every run: nothing bare, nothing numerical,
    // nothing out of the analysis, no box, and the lists empty again.
    void ExpectPlainWords(const TRun& run)
    {
        EXPECT_EQ(run.Escaped, "");
        for (const char* bare : {"std::bad_alloc", "Error while solving equation system"})
            EXPECT_FALSE(Contains(run.Lines, bare)) << bare << ": " << ::testing::PrintToString(run.Lines);
        EXPECT_TRUE(Boxes.Boxes.empty()) << Boxes.Boxes.front().Text;
        Boxes.Boxes.clear();
        EXPECT_TRUE(Units.Experiment->GetModelList().empty());
        EXPECT_TRUE(Units.Experiment->GetDataSetList().empty());
    }

    // A container whose fit did not come through: not analysed, its failure
    // the fit's memory text.
    static void ExpectFailedForMemory(const TDataContainer& container, const std::string& unit)
    {
        EXPECT_FALSE(container.Analyzed);
        EXPECT_EQ(container.FitFailure, TExperiment::FitNoMemoryText(unit, "Total"));
    }

    TRealAnisotropyUnits Units;
    TMessageRecorder Boxes;
};

// The fit of the initial unit, every allocation in turn, each run saying
// it once. A failure in the fit leaves its container not analysed with the
// fit's memory text; one in the analysis's own lines (before the fit, or in
// its closing line after the fit came through) says the unit's.
TEST_F(FitAllocationTest, EveryAllocationOfTheInitialFitFailsInPlainWords)
{
    TDataContainer& initial = *Units.Initial();
    TDataUnit* unit = Units.Experiment->FindDataUnit(Kind, InitialDataUnitName);
    const auto refit = [&] {
        Units.Experiment->MarkUnitNotAnalysed(Kind, *unit);
        Units.Guess([unit](AnalysisKind, TDataUnit* u) { return u == unit; });
    };
    refit();
    Units.Experiment->AnalyzeDataUnit(Kind, InitialDataUnitName);
    ASSERT_TRUE(initial.Analyzed);
    const double clean = initial.CriterionValue;
    const int parameters = initial.GetParametersCount();

    int runs = 0, failedFits = 0;
    for (int skipped = 0;; ++skipped) {
        SCOPED_TRACE(skipped);
        refit();
        const TRun run = Run(skipped, [&] { Units.Experiment->AnalyzeDataUnit(Kind, InitialDataUnitName); });
        if (!run.Happened) {
            // Past the fit's last allocation: a whole fit, as before.
            EXPECT_TRUE(initial.Analyzed);
            EXPECT_EQ(initial.CriterionValue, clean);
            break;
        }
        ++runs;
        ExpectPlainWords(run);
        EXPECT_EQ(initial.DataSet->Model, nullptr);
        // The container keeps a whole result, the held parameter free again.
        ASSERT_EQ(initial.GetParametersCount(), parameters) << ::testing::PrintToString(run.Lines);
        EXPECT_FALSE(initial.FindParameter("r_inf")->Fixed);
        const std::vector<std::string> said = MemoryLines(run.Lines);
        ASSERT_EQ(said.size(), 1u) << ::testing::PrintToString(run.Lines);
        if (said[0] == TExperiment::FitNoMemoryText(InitialDataUnitName, "Total")) {
            ++failedFits;
            ExpectFailedForMemory(initial, InitialDataUnitName);
        } else {
            EXPECT_EQ(said[0], TExperiment::UnitNoMemoryText(InitialDataUnitName));
        }
        if (HasFailure()) break;
    }
    std::printf("initial fit: %d allocations failed, %d in the fit of the container\n", runs, failedFits);
    EXPECT_GT(failedFits, runs / 2);

    // Nothing of the failed fits is left behind: the fit runs as before.
    refit();
    Units.Experiment->AnalyzeDataUnit(Kind, InitialDataUnitName);
    EXPECT_TRUE(initial.Analyzed);
    EXPECT_EQ(initial.CriterionValue, clean);
}

// The sliding fit of three windows from the initial fit, every allocation in
// turn: the window that was being fitted, or whose start could not be
// copied, says so; the others are fitted as without the failure.
TEST_F(FitAllocationTest, AllocationsAcrossASlidingFitFailInPlainWords)
{
    const auto sliding = [](AnalysisKind, TDataUnit* unit) { return unit->Name != InitialDataUnitName; };
    const auto refit = [&] {
        for (int i = 1; i <= Windows; ++i)
            Units.Experiment->MarkUnitNotAnalysed(Kind, *Units.Experiment->GetDataUnit(Kind, i));
        Units.Guess(sliding);
    };
    const auto fit = [&] { Units.Experiment->AnalyzeSlidingUnits(); };
    // What a clean sliding fit fits.
    refit();
    ASSERT_FALSE(Run(1 << 30, fit).Happened);
    std::vector<double> values;
    for (int i = 1; i <= Windows; ++i) {
        const TDataContainer& c = *Units.Experiment->GetDataUnit(Kind, i)->FindContainer("Total");
        ASSERT_TRUE(c.Analyzed);
        values.push_back(c.CriterionValue);
    }
    int runs = 0;
    for (int skipped = 0;; ++skipped) {
        SCOPED_TRACE(skipped);
        refit();
        const TRun run = Run(skipped, fit);
        if (!run.Happened) break;
        ++runs;
        ExpectPlainWords(run);
        const std::vector<std::string> said = MemoryLines(run.Lines);
        ASSERT_EQ(said.size(), 1u) << ::testing::PrintToString(run.Lines);
        bool named = said[0] == TExperiment::SlidingNoMemoryText;
        for (int i = 1; i <= Windows; ++i) {
            const TDataUnit& unit = *Units.Experiment->GetDataUnit(Kind, i);
            const TDataContainer& c = *unit.FindContainer("Total");
            SCOPED_TRACE(unit.Name);
            EXPECT_EQ(c.DataSet->Model, nullptr);
            EXPECT_EQ(c.GetParametersCount(), Units.Initial()->GetParametersCount());
            if (said[0] == TExperiment::FitNoMemoryText(unit.Name, "Total")) {
                named = true;
                ExpectFailedForMemory(c, unit.Name);
            } else if (said[0] == TExperiment::UnitNoMemoryText(unit.Name)) {
                named = true;
                EXPECT_FALSE(c.Analyzed);
                EXPECT_EQ(c.FitFailure, said[0]);
            } else if (said[0] != TExperiment::SlidingNoMemoryText) {
                EXPECT_TRUE(c.Analyzed);
                EXPECT_EQ(c.CriterionValue, values[static_cast<std::size_t>(i - 1)]);
            }
        }
        EXPECT_TRUE(named) << said[0];
        if (HasFailure()) break;
    }
    std::printf("sliding fit: %d allocations failed\n", runs);
    EXPECT_GT(runs, 3 * 50);
}

}  // namespace
