// Memory that runs out anywhere in a fit of real data reaches the user as
// the fit's own words. Every allocation of the fit of a real measurement's
// initial anisotropy unit fails in turn, one per run, every allocation of a
// sliding fit of three windows, and every allocation of the fit of the same
// measurement's autocorrelation unit that Generate > Initial made: never the
// standard library's "std::bad_alloc", never a failed solve ("Error while
// solving equation system"), never a fit that first says it was done (its
// "Done" or final value above the memory line), never an exception out of
// the analysis (which the command would show in a box), never a fit that
// stands as fitted reported as failed nor one reported as failed that
// stands as fitted, and afterwards the fit runs as before. A sliding fit
// ends at its first memory failure, with one line for the windows left.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "Failingallocation.h"
#include "Messagerecorder.h"
#include "Realanisotropyunits.h"
#include "Realautocorrelationunits.h"
#include "rtl/Memoryfailure.h"
#include "rtl/Memoryreserve.h"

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

bool Said(const TRun& run, const std::string& line)
{
    return std::find(run.Lines.begin(), run.Lines.end(), line) != run.Lines.end();
}

// The lines that say memory ran out.
std::vector<std::string> MemoryLines(const std::vector<std::string>& lines)
{
    std::vector<std::string> said;
    for (const std::string& line : lines)
        if (line.rfind("Not enough memory", 0) == 0) said.push_back(line);
    return said;
}

// No fit that ran out of memory first said it was done: from a fit's
// "Analyzing" line to its memory line ("Not enough memory to fit U -> C.")
// stands no "Done" and no final value, also when the memory ran out after
// the method finished (the models giving back what they held, the result
// stored).
void ExpectNoClosingLinesAboveTheFitsMemoryLine(const std::vector<std::string>& lines)
{
    for (auto said = lines.begin(); said != lines.end(); ++said) {
        const std::string start = "Not enough memory to fit ";
        if (said->rfind(start, 0) != 0 || said->find(" -> ") == std::string::npos) continue;
        const std::string analysing = "Analyzing " + said->substr(start.size(), said->size() - start.size() - 1);
        auto line = said;
        while (line != lines.begin() && line->rfind("Analyzing ", 0) != 0) --line;
        // A fit whose own first line could not be written has none.
        if (*line != analysing) continue;
        for (; line != said; ++line)
            EXPECT_TRUE(*line != "Done" && line->find("final value") == std::string::npos)
                << *line << " above " << *said << ": " << ::testing::PrintToString(lines);
    }
}

// Runs `analysis` with the allocation after `skipped` of this thread's
// failing; the run's lines are those `lines` gained.
template <typename F>
TRun RunFailing(int skipped, const std::vector<std::string>& lines, F&& analysis)
{
    const std::size_t from = lines.size();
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
    run.Lines.assign(lines.begin() + static_cast<std::ptrdiff_t>(from), lines.end());
    return run;
}

// The user's texts of every run: nothing bare, nothing numerical,
// nothing out of the analysis, no box, and the lists empty again.
void ExpectPlainWords(const TRun& run, TMessageRecorder& boxes, const TExperiment& experiment)
{
    EXPECT_EQ(run.Escaped, "");
    for (const char* bare : {"std::bad_alloc", "Error while solving equation system"})
        EXPECT_FALSE(Contains(run.Lines, bare)) << bare << ": " << ::testing::PrintToString(run.Lines);
    ExpectNoClosingLinesAboveTheFitsMemoryLine(run.Lines);
    EXPECT_TRUE(boxes.Boxes.empty()) << boxes.Boxes.front().Text;
    boxes.Boxes.clear();
    EXPECT_TRUE(experiment.GetModelList().empty());
    EXPECT_TRUE(experiment.GetDataSetList().empty());
}

// What a container holds as its result: the criterion value, then each
// parameter's value.
std::vector<double> Result(const TDataContainer& container)
{
    std::vector<double> result{container.CriterionValue};
    for (int i = 0; i < container.GetParametersCount(); ++i) result.push_back(container.GetParameter(i)->Value);
    return result;
}

// The report and the store of one fit agree: a fit the run's lines call
// failed (by its own memory line, its unit's or its pass's) is not analysed
// and holds no result of the clean run; one that stands analysed holds the
// clean run's result.
void ExpectTheReportToMatchTheStore(const TRun& run, const TDataUnit& unit, const std::string& container,
                                    const std::vector<double>& clean, const std::string& passText = "")
{
    SCOPED_TRACE(unit.Name + " -> " + container);
    const TDataContainer& c = *unit.FindContainer(container);
    const bool reported = Said(run, TExperiment::FitNoMemoryText(unit.Name, container)) ||
                          Said(run, TExperiment::UnitNoMemoryText(unit.Name)) ||
                          (!passText.empty() && Said(run, passText));
    if (reported) {
        EXPECT_FALSE(c.Analyzed) << "reported as failed, stored as fitted: " << ::testing::PrintToString(run.Lines);
        EXPECT_NE(Result(c), clean) << "reported as failed, holds the clean fit: "
                                    << ::testing::PrintToString(run.Lines);
    }
    if (c.Analyzed) {
        EXPECT_EQ(Result(c), clean);
    }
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

    template <typename F>
    TRun Run(int skipped, F&& analysis)
    {
        return RunFailing(skipped, Units.Services.Lines, std::forward<F>(analysis));
    }
    void ExpectPlainWords(const TRun& run) { ::ExpectPlainWords(run, Boxes, *Units.Experiment); }

    // A container whose fit did not come through: not analysed, its failure
    // the fit's memory text, and the result it had before the fit.
    static void ExpectFailedForMemory(const TDataContainer& container, const std::string& unit,
                                      const std::vector<double>& before)
    {
        EXPECT_FALSE(container.Analyzed);
        EXPECT_EQ(container.FitFailure, TExperiment::FitNoMemoryText(unit, "Total"));
        EXPECT_EQ(Result(container), before);
    }

    TRealAnisotropyUnits Units;
    TMessageRecorder Boxes;
};

// The fit of the initial unit, every allocation in turn, each run saying
// it once at most. A failure in the fit leaves its container not analysed
// with the fit's memory text; one in the analysis's own lines before the fit
// says the unit's. One in the lines that close a fit already stored (its
// "Done", its final values, the analysis's "... is finished.") leaves them
// out: the fit stands, and nothing calls it failed.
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
    const std::vector<double> clean = Result(initial);
    const int parameters = initial.GetParametersCount();

    int runs = 0, failedFits = 0, unsaid = 0;
    for (int skipped = 0;; ++skipped) {
        SCOPED_TRACE(skipped);
        refit();
        const std::vector<double> before = Result(initial);
        const TRun run = Run(skipped, [&] { Units.Experiment->AnalyzeDataUnit(Kind, InitialDataUnitName); });
        if (!run.Happened) {
            // Past the fit's last allocation: a whole fit, as before.
            EXPECT_TRUE(initial.Analyzed);
            EXPECT_EQ(Result(initial), clean);
            break;
        }
        ++runs;
        ExpectPlainWords(run);
        EXPECT_EQ(initial.DataSet->Model, nullptr);
        // The container keeps a whole result, the held parameter free again.
        ASSERT_EQ(initial.GetParametersCount(), parameters) << ::testing::PrintToString(run.Lines);
        EXPECT_FALSE(initial.FindParameter("r_inf")->Fixed);
        ExpectTheReportToMatchTheStore(run, *unit, "Total", clean);
        const std::vector<std::string> said = MemoryLines(run.Lines);
        ASSERT_LE(said.size(), 1u) << ::testing::PrintToString(run.Lines);
        if (said.empty()) {
            // Only a closing line was left out: the fit is whole.
            ++unsaid;
            EXPECT_TRUE(initial.Analyzed) << ::testing::PrintToString(run.Lines);
        } else if (said[0] == TExperiment::FitNoMemoryText(InitialDataUnitName, "Total")) {
            ++failedFits;
            ExpectFailedForMemory(initial, InitialDataUnitName, before);
        } else {
            EXPECT_EQ(said[0], TExperiment::UnitNoMemoryText(InitialDataUnitName));
        }
        if (HasFailure()) break;
    }
    std::printf("initial fit: %d allocations failed, %d in the fit of the container, %d in its closing lines\n", runs,
                failedFits, unsaid);
    EXPECT_GT(failedFits, runs / 2);

    // Nothing of the failed fits is left behind: the fit runs as before.
    refit();
    Units.Experiment->AnalyzeDataUnit(Kind, InitialDataUnitName);
    EXPECT_TRUE(initial.Analyzed);
    EXPECT_EQ(Result(initial), clean);
}

// The sliding fit of three windows from the initial fit, every allocation
// of the clean run in turn. Memory that runs out ends the pass where it ran
// out: the windows before it keep the clean run's fits; that window and
// every later one are not analysed and keep the result they had, and one
// line counts them, with no fit after it, written once the reserve kept
// for the window is out and what the pass held is freed. A window whose
// closing lines could not all be written stands fitted, and neither it nor
// the pass is called failed. The pass run again fits what was left as the
// clean run fitted it.
TEST_F(FitAllocationTest, MemoryThatRunsOutInASlidingFitEndsThePassWithOneLine)
{
    const auto sliding = [](AnalysisKind, TDataUnit* unit) { return unit->Name != InitialDataUnitName; };
    const auto refit = [&] {
        for (int i = 1; i <= Windows; ++i)
            Units.Experiment->MarkUnitNotAnalysed(Kind, *Units.Experiment->GetDataUnit(Kind, i));
        Units.Guess(sliding);
    };
    const auto fit = [&] { Units.Experiment->AnalyzeSlidingUnits(); };
    const auto window = [&](int i) -> const TDataContainer& {
        return *Units.Experiment->GetDataUnit(Kind, i)->FindContainer("Total");
    };
    // What the memory line found: the reserve, and the bytes held beyond
    // those before the pass.
    bool reserveHeldAtTheLine = true;
    std::ptrdiff_t heldAtTheLine = 0;
    std::size_t heldBefore = 0;
    Units.Services.OnWrite = [&](const std::string& text, int) {
        if (text.rfind("Not enough memory", 0) != 0) return;
        reserveHeldAtTheLine = rtl::MemoryReserveHeld();
        heldAtTheLine = static_cast<std::ptrdiff_t>(LiveBytes()) - static_cast<std::ptrdiff_t>(heldBefore);
    };

    // What a clean sliding fit fits.
    refit();
    fit();
    std::vector<std::vector<double>> clean;
    for (int i = 1; i <= Windows; ++i) {
        ASSERT_TRUE(window(i).Analyzed);
        clean.push_back(Result(window(i)));
    }
    // Run again as each swept run is (the first pass makes some room once
    // for good): its allocations, and the most it holds at once, what a
    // failure frees before its line.
    refit();
    // The lines of the earlier runs go, their room stays: the lists do not
    // grow while the pass runs.
    Units.Services.Lines.clear();
    Units.Services.Calls.clear();
    heldBefore = LiveBytes();
    ResetPeakLiveBytes();
    CountAllocations(TFailingThreads::Arming);
    fit();
    const int allocations = CountedAllocations();
    FailAllocationAfter(-1);
    const std::size_t peak = PeakLiveBytes() - heldBefore;
    ASSERT_GT(allocations, 0);

    int ended = 0, unsaid = 0;
    std::ptrdiff_t mostHeldAtTheLine = 0;
    for (int skipped = 0; skipped < allocations; ++skipped) {
        SCOPED_TRACE(skipped);
        refit();
        std::vector<std::vector<double>> before;
        for (int i = 1; i <= Windows; ++i) before.push_back(Result(window(i)));
        ASSERT_TRUE(rtl::TakeMemoryReserve());
        Units.Services.Lines.clear();
        Units.Services.Calls.clear();
        heldBefore = LiveBytes();
        const TRun run = Run(skipped, fit);
        ASSERT_TRUE(run.Happened);
        ExpectPlainWords(run);
        // The pass ended at the first window it left not analysed.
        int first = Windows + 1;
        for (int i = Windows; i >= 1; --i)
            if (!window(i).Analyzed) first = i;
        const int left = Windows + 1 - first;
        const std::vector<std::string> said = MemoryLines(run.Lines);
        ASSERT_LE(said.size(), 1u) << ::testing::PrintToString(run.Lines);
        if (said.empty()) {
            // Only closing lines were left out: every window is whole.
            ++unsaid;
            ASSERT_EQ(left, 0) << ::testing::PrintToString(run.Lines);
        } else {
            ++ended;
            EXPECT_EQ(said[0], TExperiment::SlidingUnfittedText(left));
            const auto line = std::find(run.Lines.begin(), run.Lines.end(), said[0]);
            EXPECT_TRUE(std::none_of(line, run.Lines.end(), [](const std::string& l) {
                return l.rfind("Analyzing ", 0) == 0;
            })) << ::testing::PrintToString(run.Lines);
            EXPECT_FALSE(reserveHeldAtTheLine);
            mostHeldAtTheLine = std::max(mostHeldAtTheLine, heldAtTheLine);
        }
        for (int i = 1; i <= Windows; ++i) {
            const TDataUnit& unit = *Units.Experiment->GetDataUnit(Kind, i);
            const TDataContainer& c = window(i);
            const std::vector<double>& windowBefore = before[static_cast<std::size_t>(i - 1)];
            SCOPED_TRACE(unit.Name);
            EXPECT_EQ(c.DataSet->Model, nullptr);
            EXPECT_EQ(c.GetParametersCount(), Units.Initial()->GetParametersCount());
            ExpectTheReportToMatchTheStore(run, unit, "Total", clean[static_cast<std::size_t>(i - 1)],
                                           i >= first ? said.at(0) : "");
            if (i < first) continue;
            // Memory says nothing of the data: the window keeps its result.
            // The window the pass ended at names why, in words, unless the
            // pass ended before it; the later ones were not even given
            // their start.
            EXPECT_EQ(c.CriterionValue, windowBefore.front());
            if (i > first || c.FitFailure.rfind("Not enough memory", 0) != 0) {
                EXPECT_EQ(Result(c), windowBefore) << c.FitFailure;
            }
        }

        // Run again, the pass fits the windows left as the clean run did.
        const TRun retry = Run(1 << 30, fit);
        EXPECT_FALSE(retry.Happened);
        EXPECT_TRUE(MemoryLines(retry.Lines).empty()) << ::testing::PrintToString(retry.Lines);
        for (int i = 1; i <= Windows; ++i) {
            EXPECT_TRUE(window(i).Analyzed) << i;
            EXPECT_EQ(Result(window(i)), clean[static_cast<std::size_t>(i - 1)]) << i;
        }
        if (HasFailure()) break;
    }
    std::printf(
        "sliding fit: %d allocations, %d failures ended the pass, %d only closing lines; at the line "
        "%td bytes held beyond those before the pass, which held %zu at most\n",
        allocations, ended, unsaid, mostHeldAtTheLine, peak);
    EXPECT_EQ(ended + unsaid, allocations);
    EXPECT_GT(ended, allocations / 2);
    // What the failed fit held was freed before its line.
    EXPECT_LT(mostHeldAtTheLine, static_cast<std::ptrdiff_t>(peak) / 4);
}

// The copy of the initial parameters to the windows that an edit in the
// analysis-info window starts, every allocation in turn: one line says the
// copy ran out of memory, nothing leaves the experiment, and the next copy
// gives every window the initial unit's margins.
TEST_F(FitAllocationTest, ACopyToTheWindowsThatRunsOutOfMemorySaysSo)
{
    std::vector<std::string> lines;
    TExperiment::TPassHooks hooks;
    hooks.Write = [&lines](const std::string& text, int line) {
        if (line >= 0 && line < static_cast<int>(lines.size())) {
            lines[static_cast<std::size_t>(line)] = text;
            return line;
        }
        lines.push_back(text);
        return static_cast<int>(lines.size()) - 1;
    };
    const auto copy = [&] { Units.Experiment->CopyInitialParametersToSliding(Kind, hooks); };
    TParameter* initial = Units.Initial()->FindParameter("phi1");
    ASSERT_NE(initial, nullptr);
    int runs = 0;
    for (int skipped = 0;; ++skipped) {
        SCOPED_TRACE(skipped);
        // A new margin on the initial unit that each window must take.
        initial->SetRightMargin(100 + skipped);
        lines.clear();
        const TRun run = Run(skipped, copy);
        EXPECT_EQ(run.Escaped, "");
        if (!run.Happened) {
            EXPECT_EQ(lines.back(), "done.");
            break;
        }
        ++runs;
        EXPECT_EQ(std::count(lines.begin(), lines.end(), TExperiment::CopyNoMemoryText), 1)
            << ::testing::PrintToString(lines);
        lines.clear();
        copy();
        EXPECT_EQ(lines.back(), "done.");
        for (int i = 1; i <= Windows; ++i)
            EXPECT_EQ(
                Units.Experiment->GetDataUnit(Kind, i)->FindContainer("Total")->FindParameter("phi1")->RightMargin,
                100 + skipped);
        if (HasFailure()) break;
    }
    EXPECT_GT(runs, 0);
}

// The fit of an autocorrelation unit that Generate > Initial made from the
// measurement, both of its containers, every allocation of Run > Single in
// turn: a fit stored whole is never reported as failed, though the lines
// that close it (its "Done", its final values, the analysis's
// "Autocorrelation analysis is finished.") may be left out; a fit reported
// as failed is never stored as fitted; a run that says nothing of memory
// left every fit whole.
TEST(AutocorrelationFitAllocation, AFitStoredWholeIsNeverReportedAsFailed)
{
    const std::string missing = TRealAutocorrelationUnits::Missing();
    if (!missing.empty()) GTEST_SKIP() << missing;
    TRealAutocorrelationUnits units;
    const std::vector<std::string> names = {"Total", "Channel1"};
    ASSERT_NO_FATAL_FAILURE(units.Build({"Total", "Channel1"}));
    constexpr AnalysisKind kind = TRealAutocorrelationUnits::Kind;
    TExperiment& experiment = *units.Experiment;
    TDataUnit& unit = *units.Initial();
    const auto refit = [&] {
        experiment.MarkUnitNotAnalysed(kind, unit);
        units.Guess([&unit](AnalysisKind, TDataUnit* u) { return u == &unit; });
    };
    const auto fit = [&] { experiment.AnalyzeDataUnit(kind, InitialDataUnitName); };
    refit();
    fit();
    std::vector<std::vector<double>> clean;
    for (const std::string& name : names) {
        ASSERT_TRUE(unit.FindContainer(name)->Analyzed)
            << name << ": " << ::testing::PrintToString(units.Services.Lines);
        clean.push_back(Result(*unit.FindContainer(name)));
    }

    TMessageRecorder boxes;
    int runs = 0, unsaid = 0;
    for (int skipped = 0;; ++skipped) {
        SCOPED_TRACE("allocation " + std::to_string(skipped) + " fails");
        refit();
        const TRun run = RunFailing(skipped, units.Services.Lines, fit);
        if (!run.Happened) {
            for (std::size_t c = 0; c < names.size(); ++c) {
                EXPECT_TRUE(unit.FindContainer(names[c])->Analyzed) << names[c];
                EXPECT_EQ(Result(*unit.FindContainer(names[c])), clean[c]) << names[c];
            }
            break;
        }
        ++runs;
        ExpectPlainWords(run, boxes, experiment);
        const std::vector<std::string> said = MemoryLines(run.Lines);
        ASSERT_LE(said.size(), 1u) << ::testing::PrintToString(run.Lines);
        if (said.empty()) ++unsaid;
        for (std::size_t c = 0; c < names.size(); ++c) {
            ExpectTheReportToMatchTheStore(run, unit, names[c], clean[c]);
            // Nothing said: nothing failed but lines.
            if (said.empty()) {
                EXPECT_TRUE(unit.FindContainer(names[c])->Analyzed)
                    << names[c] << ": " << ::testing::PrintToString(run.Lines);
            }
        }
        if (::testing::Test::HasFailure()) break;
    }
    std::printf("autocorrelation fit: %d allocations failed, %d in closing lines\n", runs, unsaid);
    EXPECT_GT(runs, 100);
}

}  // namespace
