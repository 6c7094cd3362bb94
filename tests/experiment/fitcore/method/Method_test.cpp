/*
 * Tests the pattern-search method by driving it through the fixture's RunFit, which does a first
 * evaluation, runs Execute with the criterion in the running state, and then writes the closing
 * lines kept in the run's record. The progress log tells appended lines from in-place rewrites, so
 * the tests can check which value line each iteration touches. The tests also cover the guards
 * that stop a run before InitMethod, how failures and std::bad_alloc pass out after FinishMethod,
 * what the record keeps, trial-point evaluation and the range check, the stored CIAnalysis switch,
 * and criterion result lines by state.
 */
#include "Methodfixture.h"

#include <algorithm>
#include <functional>
#include <new>

#include "SysLib/Conversions.h"
#include "framework/Dbinfonode.h"

// --- The run frame ---

TEST_F(MethodFixture, WithoutFitParametersOneLineAndNoHook)
{
    // With no fit parameters, Execute writes a single line and never reaches InitMethod or
    // FinishMethod.
    Fit.clear();
    EXPECT_NO_THROW(Method.Execute());
    EXPECT_EQ(Log.Lines, std::vector<std::string>{"Cannot execute analysis because no fit parameters detected"});
    EXPECT_EQ(Method.Inits, 0);
    EXPECT_EQ(Method.Finishes, 0);

    // The guard must also hold with no parameter list at all and no message sink.
    Method.Parameters = nullptr;
    Method.OnMessage = nullptr;
    EXPECT_NO_THROW(Method.Execute());
}

TEST_F(MethodFixture, WithoutCriterionOneLine)
{
    // SetCriterion is never called on this method, so the run stops on the missing criterion
    // before any initialisation.
    TPatternMethod lonely;
    lonely.Parameters = &Fit;
    lonely.OnMessage = Log.Sink();
    EXPECT_NO_THROW(lonely.Execute());
    EXPECT_EQ(Log.Lines, std::vector<std::string>{"Cannot execute analysis because target fit criterion is absent."});
    EXPECT_EQ(lonely.Inits, 0);
}

TEST_F(MethodFixture, FitRewritesItsValueLineInPlace)
{
    // The criterion is 1 + (A-2)^2 + 4(B-1)^2, with its minimum of 1 at A=2, B=1. From A=3, B=-1
    // it starts at 1 + 1 + 16 = 18.
    RunFit();
    EXPECT_NEAR(A.Value, 2.0, 1e-9);
    EXPECT_NEAR(B.Value, 1.0, 1e-9);
    EXPECT_NEAR(Method.CriterionValue, 1.0, 1e-12);
    const std::vector<std::string> expected = {"Analysis is running...", "Parabola final value: 1.000", "Done", ""};
    EXPECT_EQ(Log.Lines, expected);
    // One rewrite per iteration and the final one, all of the value line.
    EXPECT_EQ(static_cast<int>(Log.Rewrites.size()), Method.Iterations + 1);
    // Index 1 is the value line appended right after "Analysis is running..." at index 0.
    EXPECT_TRUE(std::all_of(Log.Rewrites.begin(), Log.Rewrites.end(), [](int line) { return line == 1; }));
    EXPECT_EQ(Method.Inits, 1);
    EXPECT_EQ(Method.Finishes, 1);
    EXPECT_FALSE(Method.ValidFlags);
}

TEST_F(MethodFixture, AnisotropyFitWritesThreeValueLines)
{
    // Each of the three value lines at indices 1 to 3 is rewritten on every iteration and once
    // more at the end. The final 1.0 splits into 1/3 and 2/3 because the parabola divides its
    // value that way.
    Model.AnisotropyFit = true;
    RunFit();
    const std::vector<std::string> expected = {"Anisotropy analysis:",
                                               "Total Parabola final value: 1.000",
                                               "Parallel Parabola final value:0.333",
                                               "Perpendicular Parabola final value:0.667",
                                               "Done",
                                               ""};
    EXPECT_EQ(Log.Lines, expected);
    EXPECT_EQ(static_cast<int>(Log.Rewrites.size()), 3 * (Method.Iterations + 1));
    EXPECT_TRUE(std::all_of(Log.Rewrites.begin(), Log.Rewrites.end(), [](int line) { return line >= 1 && line <= 3; }));
    EXPECT_NEAR(Method.ParallelValue, 1.0 / 3, 1e-12);
    EXPECT_NEAR(Method.PerpendicularValue, 2.0 / 3, 1e-12);
}

TEST_F(MethodFixture, TheStartValueLinesCarryTheStartingValue)
{
    Model.AnisotropyFit = true;
    Method.StopAt = 1;
    std::vector<std::string> firstLines;
    // The sink records only appended lines and returns their index, so later rewrites go to the
    // same line numbers but leave firstLines holding the starting text.
    Method.OnMessage = [&](const std::string& text, int line) {
        if (line < 0) firstLines.push_back(text);
        return line < 0 ? static_cast<int>(firstLines.size()) - 1 : line;
    };
    RunFit();
    // 1 + 1 + 4 * 4 at the start; no blank after the colon in this form.
    ASSERT_GE(firstLines.size(), 4u);
    // The starting total of 18 splits into 18/3 = 6 and 2*18/3 = 12.
    EXPECT_EQ(firstLines[1], "Total Parabola value:18.000");
    EXPECT_EQ(firstLines[2], "Parallel Parabola value:6.000");
    EXPECT_EQ(firstLines[3], "Perpendicular Parabola value:12.000");
}

TEST_F(MethodFixture, AFailingIterationStillFinishesAndIsRaised)
{
    // The third iteration raises. FinishMethod must still run once, and the exception leaves
    // RunFit before WriteClosingLines, so neither "Done" nor the CI header appears.
    Method.FailAt = 3;
    Method.CIAnalysis = true;
    try {
        RunFit();
        FAIL() << "no exception";
    } catch (const rtl::Exception& e) {
        EXPECT_EQ(e.Message(), "Iteration failed");
    }
    EXPECT_EQ(Method.Iterations, 3);
    EXPECT_EQ(Method.Finishes, 1);
    EXPECT_FALSE(Method.ValidFlags);
    EXPECT_EQ(IndexOfLine("Done"), -1);
    EXPECT_EQ(IndexOfLine("Analysis of Confidential intervals:"), -1);
}

// "Done", the final values and the margins say what the fit keeps: the
// criterion's evaluation of the final point as the result. A fit whose
// result cannot be evaluated ends with its failure alone.
TEST_F(MethodFixture, TheClosingLinesFollowThePassedEvaluationOfTheResult)
{
    // A's optimum (-1) lies beyond its left margin (0), where it ends.
    Criterion.Terms[0].centre = -1.0;
    // SetUp gave A a left margin of 0. The search stops at A=0, where the criterion is 1 + (0+1)^2
    // + 0 = 2, matching the final value line.
    Model.Refuses = [](int index, double value) { return index == 0 && value < 0; };
    Method.CIAnalysis = true;
    A.SetNeedsCIAnalysis(true);
    // A is marked for CI analysis and given a variance, so a kept result carries an interval
    // section after the margin line.
    Method.Variances = {0.25, 1};
    const auto has = [this](const std::string& part) {
        return std::any_of(Log.Lines.begin(), Log.Lines.end(),
                           [&part](const std::string& line) { return line.find(part) != std::string::npos; });
    };

    RunFit();
    EXPECT_EQ(A.Value, 0.0);
    const std::vector<std::string> closing = {"Parabola final value: 2.000", "Done",
                                              "Ended on a margin: A = 0.000 (Minimum)", "",
                                              "Analysis of Confidential intervals:"};
    ASSERT_GE(Log.Lines.size(), 1 + closing.size());
    EXPECT_EQ(std::vector<std::string>(Log.Lines.begin() + 1, Log.Lines.begin() + 1 + closing.size()), closing);
    EXPECT_EQ(Method.LastRun().EndedOnMargin, std::vector<std::string>{"A"});
    EXPECT_TRUE(Method.LastRun().Evaluated);

    // The second run starts from the same point with a fresh log. Fails answers true only in
    // csFinishing, so only the evaluation of the result fails.
    Log = {};
    A.SetValue(3.0);
    B.SetValue(-1.0);
    Criterion.Fails = [this] { return Criterion.State == TBaseCriterion::csFinishing; };
    try {
        RunFit();
        FAIL() << "no exception";
    } catch (const rtl::Exception& e) {
        EXPECT_EQ(e.Message(), "Criterion failed");
    }
    // Even though the evaluation of the result raised, the criterion state is expected back at
    // csMethodRunning.
    EXPECT_EQ(Criterion.State, TBaseCriterion::csMethodRunning);
    EXPECT_EQ(Method.Finishes, 2);
    EXPECT_FALSE(Method.ValidFlags);
    // The record of a run whose result failed holds no closing lines, so writing it adds nothing.
    WriteClosingLines();
    for (const char* line : {"final value", "Done", "Ended on a margin", "Confidential"})
        EXPECT_FALSE(has(line)) << line << ": " << ::testing::PrintToString(Log.Lines);
    EXPECT_TRUE(Method.LastRun().EndedOnMargin.empty());
    EXPECT_FALSE(Method.LastRun().Evaluated);
}

// Memory that runs out in the run passes as such, not as the platform's
// exception with "std::bad_alloc" for a message, after the run finished;
// the run's record holds no margins and no evaluated result, and the
// closing lines of a step it cut short are not among those it holds.
TEST_F(MethodFixture, MemoryThatRunsOutPassesAsItIsAfterTheRunFinished)
{
    // Each case arms std::bad_alloc at a different stage, and fitDone says whether the fit's own
    // "Done" already sits in the record.
    struct TCase {
        const char* where;
        std::function<void()> arm;
        bool fitDone;  // the fit's own "Done" comes before the failure
    };
    const auto noMemory = [] { throw std::bad_alloc(); };
    const std::vector<TCase> cases = {
        {"an iteration", [&] { Method.IterationRaise = noMemory; }, false},
        {"the result",
         [&] {
             Criterion.Raise = [&] {
                 if (Criterion.State == TBaseCriterion::csFinishing) noMemory();
             };
         },
         false},
        {"the confidence intervals", [&] { Method.StandardErrorsRaise = noMemory; }, true},
    };
    // The fixture lives across all cases, so every hook and starting value is reset first.
    // Finishes keeps counting, which is why it is compared against a snapshot.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.where);
        Log = {};
        A.SetValue(3.0);
        B.SetValue(-1.0);
        Method.IterationRaise = nullptr;
        Method.StandardErrorsRaise = nullptr;
        Criterion.Raise = nullptr;
        Method.CIAnalysis = true;
        A.SetNeedsCIAnalysis(true);
        Method.Variances = {0.25, 1};
        const int finishes = Method.Finishes;
        c.arm();
        // The exception must keep its type, std::bad_alloc, rather than arrive wrapped as an
        // rtl::Exception.
        EXPECT_THROW(RunFit(), std::bad_alloc);
        EXPECT_EQ(Method.Finishes, finishes + 1);
        EXPECT_FALSE(Method.ValidFlags);
        EXPECT_TRUE(Method.LastRun().EndedOnMargin.empty());
        EXPECT_FALSE(Method.LastRun().Evaluated);
        // Before the record is written, nothing the run itself appended may be "Done".
        EXPECT_EQ(IndexOfLine("Done"), -1) << "a closing line written by the run itself";
        WriteClosingLines();
        // Only the confidence-interval case keeps one "Done": the fit's own, written before the
        // interval step that raised.
        EXPECT_EQ(std::count(Log.Lines.begin(), Log.Lines.end(), "Done"), c.fitDone ? 1 : 0)
            << ::testing::PrintToString(Log.Lines);
    }
}

// The closing lines wait in the run's record for its owner: the run ends
// with its value lines as the loop left them; written from the record, the
// closing lines come once, rewrites of the value lines and of the search's
// own lines included, and the record is handed over whole.
TEST_F(MethodFixture, TheClosingLinesWaitInTheRunsRecord)
{
    struct TCase {
        const char* fit;
        bool anisotropy;
        bool ci;
        bool exhaustive;
        std::vector<std::string> closing;  // the lines from the first value line on
    };
    // The exhaustive case leaves closing empty, because its bound lines are checked by content
    // below.
    for (const TCase& c : {TCase{"plain", false, false, false, {"Parabola final value: 1.000", "Done", ""}},
                           TCase{"anisotropy",
                                 true,
                                 false,
                                 false,
                                 {"Total Parabola final value: 1.000", "Parallel Parabola final value:0.333",
                                  "Perpendicular Parabola final value:0.667", "Done", ""}},
                           TCase{"standard errors",
                                 false,
                                 true,
                                 false,
                                 {"Parabola final value: 1.000", "Done", "",
                                  "Analysis of Confidential intervals:", "  (Confidential probability: 0.67)",
                                  "CI Analysis method: Standard Errors", "", "Parameter - A: Value: 2.000",
                                  "Deviation:0.500", "Left bound: 1.500", "Right bound: 2.500", "Done", ""}},
                           TCase{"exhaustive search", false, true, true, {}}}) {
        SCOPED_TRACE(c.fit);
        Log = {};
        A.SetValue(3.0);
        B.SetValue(-1.0);
        Model.AnisotropyFit = c.anisotropy;
        Method.CIAnalysis = c.ci;
        Method.CIMethod = c.exhaustive;
        A.SetNeedsCIAnalysis(c.ci);
        Method.Variances = {0.25, 1};
        // This probability appears as "0.67" in the interval heading.
        Criterion.CIProbability = 0.67;
        // This is RunFit without its last step, so the log can be inspected before the record is
        // written.
        Criterion.State = TBaseCriterion::csFirstEvaluation;
        Criterion.Calculate();
        Criterion.State = TBaseCriterion::csMethodRunning;
        Method.Execute();
        Criterion.State = TBaseCriterion::csIdle;

        EXPECT_EQ(IndexOfLine("Done"), -1) << ::testing::PrintToString(Log.Lines);
        // Until the record is written, each value line still holds its in-loop text, without
        // "final value".
        for (const std::string& line : Log.Lines) EXPECT_EQ(line.find("final value"), std::string::npos) << line;
        const std::size_t before = Log.Lines.size();

        // TakeLastRun moves the record out, leaving LastRun with no closing lines.
        TBaseMethod::TRunResult run = Method.TakeLastRun();
        EXPECT_TRUE(Method.LastRun().ClosingLines.Empty());
        // WriteTo goes through the method's sink, so rewrites in the record land on the line
        // indices the run already produced.
        run.ClosingLines.WriteTo(Method.OnMessage);
        if (!c.closing.empty()) {
            // For A=2 with variance 0.25, the expected deviation is 0.500 and the bounds are 2.000
            // ± 0.500.
            EXPECT_EQ(std::vector<std::string>(Log.Lines.begin() + 1, Log.Lines.end()), c.closing);
        } else {
            // Each bound's line, written as the search goes and rewritten
            // in place, ends as the bound it found.
            EXPECT_NE(IndexOfLine("Left bound: " + FormatNumber3(rtl::StrToFloat(A.LeftDeviation))), -1)
                << ::testing::PrintToString(Log.Lines);
            EXPECT_NE(IndexOfLine("Right bound: " + FormatNumber3(rtl::StrToFloat(A.RightDeviation))), -1);
        }
        EXPECT_GT(Log.Lines.size(), before);
        EXPECT_TRUE(run.Evaluated);
        // Written once: what the method keeps now has nothing to write.
        const std::vector<std::string> written = Log.Lines;
        // Writing again from the emptied LastRun must leave the log unchanged.
        WriteClosingLines();
        EXPECT_EQ(Log.Lines, written);
    }
    Model.AnisotropyFit = false;
}

TEST_F(MethodFixture, StopEndsTheLoopAfterTheCurrentIteration)
{
    // Iteration 2 sets the stop flag but still completes. The fit then closes with "Done" yet
    // skips CI analysis, although CIAnalysis is on.
    Method.StopAt = 2;
    Method.CIAnalysis = true;
    RunFit();
    EXPECT_EQ(Method.Iterations, 2);
    EXPECT_EQ(Method.Finishes, 1);
    EXPECT_NE(IndexOfLine("Done"), -1);
    EXPECT_EQ(Log.Lines[1], "Parabola final value: " + FormatNumber3(Method.CriterionValue));
    EXPECT_EQ(IndexOfLine("Analysis of Confidential intervals:"), -1);
    // The next run starts with the flag cleared.
    Method.StopAt = 0;
    // This run reaching the optimum shows the stop flag from the previous run was cleared.
    RunFit();
    EXPECT_NEAR(A.Value, 2.0, 1e-9);
}

TEST_F(MethodFixture, TrialPointsPassTheRangeCheckAndKeepTheLowestValue)
{
    // InitMethod is called directly to fill Point and the starting state without going through
    // Execute.
    Method.InitMethod();
    // B=1 is refused, so B falls back to its start of -1 and the value is 1 + 0 + 4*(-2)^2 = 17.
    // That is not below 5, so CriterionValue stays 5.
    Model.Refuses = [](int index, double value) { return index == 1 && value > 0; };
    Method.CriterionValue = 5;
    const double start[2] = {3, -1};
    double proposal[2] = {2, 1};
    // B is refused and evaluated at its old value: 1 + 0 + 4 * 4.
    EXPECT_EQ(Method.CalculatePointCriterionValue(start, proposal), 17);
    EXPECT_EQ(proposal[0], 2);
    EXPECT_EQ(proposal[1], -1);
    EXPECT_EQ(A.Value, 2);
    EXPECT_EQ(B.Value, -1);
    EXPECT_EQ(Method.CriterionValue, 5);

    Model.AnisotropyFit = true;
    Method.CriterionValue = 17;
    Method.ParallelValue = -1;
    // The same 17 again is not strictly lower, so the kept anisotropy values stay as they were.
    EXPECT_EQ(Method.CalculatePointCriterionValue(start, proposal), 17);
    EXPECT_EQ(Method.ParallelValue, -1) << "an equal value is no improvement";
    double better[2] = {2, -0.5};
    // For A=2, B=-0.5 the value is 1 + 0 + 4*(1.5)^2 = 10, which is kept along with 10/3 and 20/3.
    EXPECT_EQ(Method.CalculatePointCriterionValue(start, better), 10);
    EXPECT_EQ(Method.CriterionValue, 10);
    EXPECT_DOUBLE_EQ(Method.ParallelValue, 10.0 / 3);
    EXPECT_DOUBLE_EQ(Method.PerpendicularValue, 20.0 / 3);
    Method.FinishMethod();

    const double inside[2] = {1, 0};
    // B=11 lies past its right margin of 10, while A=1 is inside [0, 10].
    const double outside[2] = {1, 11};
    EXPECT_TRUE(Method.PointParametersInRange(inside));
    EXPECT_FALSE(Method.PointParametersInRange(outside));
}

TEST_F(MethodFixture, StoresTheConfidenceIntervalSwitch)
{
    TDBInfoNode node;
    Method.CIAnalysis = true;
    Method.SaveToDataBase(&node);
    EXPECT_EQ(node.Fields.Text(), "CIAnalysis=True\r\n");
    Method.CIAnalysis = false;
    Method.LoadFromDataBase(&node);
    EXPECT_TRUE(Method.CIAnalysis);

    // With CIAnalysis true before loading, each of these texts turns it off: only the exact "True"
    // form reads as on.
    for (const char* stored : {"CIAnalysis=true", "CIAnalysis=1", "Other=True"}) {
        TDBInfoNode other;
        other.Fields.Add(stored);
        Method.LoadFromDataBase(&other);
        EXPECT_FALSE(Method.CIAnalysis) << stored;
    }
    EXPECT_EQ(Method.ExecuteConfigDlg(), 2);
}

TEST_F(MethodFixture, CriterionResultLinesOnlyOutsideAFit)
{
    // An idle evaluation at the start point gives 18 and fills ResultLines.
    Criterion.State = TBaseCriterion::csIdle;
    Criterion.Calculate();
    EXPECT_EQ(Criterion.ResultLines.Text(), "Parabola: 18.000\r\n");
    EXPECT_EQ(Criterion.Value, 18);

    Model.AnisotropyFit = true;
    Criterion.State = TBaseCriterion::csFinishing;
    Criterion.Calculate();
    EXPECT_EQ(Criterion.ResultLines.Text(),
              "Parabola total: 18.000\r\nParabola parallel: 6.000\r\nParabola perpendicular: 12.000\r\n");

    // With A=2 the value is 1 + 0 + 16 = 17. During a run ResultLines is left as the last idle
    // evaluation wrote it.
    Criterion.State = TBaseCriterion::csMethodRunning;
    A.SetValue(2);
    Criterion.Calculate();
    EXPECT_EQ(Criterion.Value, 17);
    EXPECT_EQ(Criterion.ResultLines.Count(), 3) << "the lines of the last idle evaluation stay";

    // A data set without a model contributes nothing.
    Model.DataSets.clear();
    // CalculateDataSetCriterion adds to Value, so a result of 0 shows that Calculate clears Value
    // before summing.
    Criterion.Calculate();
    EXPECT_EQ(Criterion.Value, 0);
}
