#include "Methodfixture.h"

#include <algorithm>
#include <functional>
#include <new>

#include "SysLib/Conversions.h"
#include "framework/Dbinfonode.h"

// --- The run frame ---

TEST_F(MethodFixture, WithoutFitParametersOneLineAndNoHook)
{
    Fit.clear();
    EXPECT_NO_THROW(Method.Execute());
    EXPECT_EQ(Log.Lines, std::vector<std::string>{"Cannot execute analysis because no fit parameters detected"});
    EXPECT_EQ(Method.Inits, 0);
    EXPECT_EQ(Method.Finishes, 0);

    Method.Parameters = nullptr;
    Method.OnMessage = nullptr;
    EXPECT_NO_THROW(Method.Execute());
}

TEST_F(MethodFixture, WithoutCriterionOneLine)
{
    TPatternMethod lonely;
    lonely.Parameters = &Fit;
    lonely.OnMessage = Log.Sink();
    EXPECT_NO_THROW(lonely.Execute());
    EXPECT_EQ(Log.Lines, std::vector<std::string>{"Cannot execute analysis because target fit criterion is absent."});
    EXPECT_EQ(lonely.Inits, 0);
}

TEST_F(MethodFixture, FitRewritesItsValueLineInPlace)
{
    RunFit();
    EXPECT_NEAR(A.Value, 2.0, 1e-9);
    EXPECT_NEAR(B.Value, 1.0, 1e-9);
    EXPECT_NEAR(Method.CriterionValue, 1.0, 1e-12);
    const std::vector<std::string> expected = {"Analysis is running...", "Parabola final value: 1.000", "Done", ""};
    EXPECT_EQ(Log.Lines, expected);
    // One rewrite per iteration and the final one, all of the value line.
    EXPECT_EQ(static_cast<int>(Log.Rewrites.size()), Method.Iterations + 1);
    EXPECT_TRUE(std::all_of(Log.Rewrites.begin(), Log.Rewrites.end(), [](int line) { return line == 1; }));
    EXPECT_EQ(Method.Inits, 1);
    EXPECT_EQ(Method.Finishes, 1);
    EXPECT_FALSE(Method.ValidFlags);
}

TEST_F(MethodFixture, AnisotropyFitWritesThreeValueLines)
{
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
    Method.OnMessage = [&](const std::string& text, int line) {
        if (line < 0) firstLines.push_back(text);
        return line < 0 ? static_cast<int>(firstLines.size()) - 1 : line;
    };
    RunFit();
    // 1 + 1 + 4 * 4 at the start; no blank after the colon in this form.
    ASSERT_GE(firstLines.size(), 4u);
    EXPECT_EQ(firstLines[1], "Total Parabola value:18.000");
    EXPECT_EQ(firstLines[2], "Parallel Parabola value:6.000");
    EXPECT_EQ(firstLines[3], "Perpendicular Parabola value:12.000");
}

TEST_F(MethodFixture, AFailingIterationStillFinishesAndIsRaised)
{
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
    Model.Refuses = [](int index, double value) { return index == 0 && value < 0; };
    Method.CIAnalysis = true;
    A.SetNeedsCIAnalysis(true);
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
    EXPECT_EQ(Method.EndedOnMargin, std::vector<std::string>{"A"});
    EXPECT_TRUE(Method.ResultEvaluated());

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
    EXPECT_EQ(Criterion.State, TBaseCriterion::csMethodRunning);
    EXPECT_EQ(Method.Finishes, 2);
    EXPECT_FALSE(Method.ValidFlags);
    for (const char* line : {"final value", "Done", "Ended on a margin", "Confidential"})
        EXPECT_FALSE(has(line)) << line << ": " << ::testing::PrintToString(Log.Lines);
    EXPECT_TRUE(Method.EndedOnMargin.empty());
    EXPECT_FALSE(Method.ResultEvaluated());
}

// Memory that runs out in the run passes as such, not as the platform's
// exception with "std::bad_alloc" for a message, after the run finished;
// the closing lines of a step it cut short are not written.
TEST_F(MethodFixture, MemoryThatRunsOutPassesAsItIsAfterTheRunFinished)
{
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
        EXPECT_THROW(RunFit(), std::bad_alloc);
        EXPECT_EQ(Method.Finishes, finishes + 1);
        EXPECT_FALSE(Method.ValidFlags);
        EXPECT_TRUE(Method.EndedOnMargin.empty());
        EXPECT_FALSE(Method.ResultEvaluated());
        EXPECT_EQ(std::count(Log.Lines.begin(), Log.Lines.end(), "Done"), c.fitDone ? 1 : 0)
            << ::testing::PrintToString(Log.Lines);
    }
}

// Held for the run's owner, the closing lines wait: the run ends with its
// value lines as the loop left them, and the lines written afterwards are
// those a run writes at once, rewrites of the value lines and of the
// search's own lines included; dropped, none comes.
TEST_F(MethodFixture, HeldClosingLinesAreWrittenAsARunWritesThem)
{
    struct TCase {
        const char* fit;
        bool anisotropy;
        bool ci;
        bool exhaustive;
    };
    for (const TCase& c :
         {TCase{"plain", false, false, false}, TCase{"anisotropy", true, false, false},
          TCase{"standard errors", false, true, false}, TCase{"exhaustive search", true, true, true}}) {
        SCOPED_TRACE(c.fit);
        const auto run = [&](bool hold) {
            Log = {};
            A.SetValue(3.0);
            B.SetValue(-1.0);
            Model.AnisotropyFit = c.anisotropy;
            Method.CIAnalysis = c.ci;
            Method.CIMethod = c.exhaustive;
            A.SetNeedsCIAnalysis(c.ci);
            Method.Variances = {0.25, 1};
            Method.HoldClosingLines = hold;
            RunFit();
        };
        run(false);
        const std::vector<std::string> atOnce = Log.Lines;
        ASSERT_NE(IndexOfLine("Done"), -1);

        run(true);
        EXPECT_EQ(IndexOfLine("Done"), -1) << ::testing::PrintToString(Log.Lines);
        for (const std::string& line : Log.Lines) EXPECT_EQ(line.find("final value"), std::string::npos) << line;
        Method.WriteClosingLines();
        EXPECT_EQ(Log.Lines, atOnce);
        // Written once: a second call has nothing left.
        Method.WriteClosingLines();
        EXPECT_EQ(Log.Lines, atOnce);

        run(true);
        const std::vector<std::string> held = Log.Lines;
        Method.DropClosingLines();
        Method.WriteClosingLines();
        EXPECT_EQ(Log.Lines, held);
    }
    Method.HoldClosingLines = false;
}

TEST_F(MethodFixture, StopEndsTheLoopAfterTheCurrentIteration)
{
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
    RunFit();
    EXPECT_NEAR(A.Value, 2.0, 1e-9);
}

TEST_F(MethodFixture, TrialPointsPassTheRangeCheckAndKeepTheLowestValue)
{
    Method.InitMethod();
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
    EXPECT_EQ(Method.CalculatePointCriterionValue(start, proposal), 17);
    EXPECT_EQ(Method.ParallelValue, -1) << "an equal value is no improvement";
    double better[2] = {2, -0.5};
    EXPECT_EQ(Method.CalculatePointCriterionValue(start, better), 10);
    EXPECT_EQ(Method.CriterionValue, 10);
    EXPECT_DOUBLE_EQ(Method.ParallelValue, 10.0 / 3);
    EXPECT_DOUBLE_EQ(Method.PerpendicularValue, 20.0 / 3);
    Method.FinishMethod();

    const double inside[2] = {1, 0};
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
    Criterion.State = TBaseCriterion::csIdle;
    Criterion.Calculate();
    EXPECT_EQ(Criterion.ResultLines.Text(), "Parabola: 18.000\r\n");
    EXPECT_EQ(Criterion.Value, 18);

    Model.AnisotropyFit = true;
    Criterion.State = TBaseCriterion::csFinishing;
    Criterion.Calculate();
    EXPECT_EQ(Criterion.ResultLines.Text(),
              "Parabola total: 18.000\r\nParabola parallel: 6.000\r\nParabola perpendicular: 12.000\r\n");

    Criterion.State = TBaseCriterion::csMethodRunning;
    A.SetValue(2);
    Criterion.Calculate();
    EXPECT_EQ(Criterion.Value, 17);
    EXPECT_EQ(Criterion.ResultLines.Count(), 3) << "the lines of the last idle evaluation stay";

    // A data set without a model contributes nothing.
    Model.DataSets.clear();
    Criterion.Calculate();
    EXPECT_EQ(Criterion.Value, 0);
}
