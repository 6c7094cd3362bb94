/*
 * Tests the fitting method's confidence-interval analysis through MethodFixture's two parameters,
 * A and B. Standard errors turn each variance into a deviation, scaled by the criterion value and
 * the quantile, and store the bounds as text, or "-" when none is found. The exhaustive search
 * holds one parameter at trial values, refits the other, and bisects until the criterion meets an
 * F-statistics threshold. Whether it finishes, fails, is stopped or cannot start, the parameters'
 * values, fixed flags, optimisation indices and fit order must end as the fit left them.
 */
#include "Methodfixture.h"

#include <cmath>

#include "SysLib/Conversions.h"
#include "Messagerecorder.h"

namespace {

// The exhaustive-search threshold for two fitted parameters, with the F
// quantile in closed form: for two numerator degrees the upper tail is
// (1 + 2F/d)^(-d/2).
double TwoParameterThreshold(double chi2min, int dof, double probability)
{
    // Sets the tail to 1 - p and solves for F. Example: d = 2, p = 0.75 gives (0.25)^(-1) - 1 = 3,
    // so F = 3.
    const double F = dof / 2.0 * (std::pow(1 - probability, -2.0 / dof) - 1);
    // The threshold is chi2min times (1 + 2F/d), where 2 is the number of fitted parameters. In
    // the example that is 1 + 3 = 4 times the minimum.
    return chi2min * (1 + 2 * F / dof);
}

double Number(const std::string& text)
{
    // Reads a bound back from its text so it can be compared within a tolerance.
    return rtl::StrToFloat(text);
}

}  // namespace

// --- Standard errors ---

TEST_F(MethodFixture, StandardErrorBoundsAreTheValuePlusAndMinusTheDeviation)
{
    struct TCase {
        double value, variance, left, right;
        const char* lower;
        const char* upper;
    };
    // With criterion value and quantile both 1, the deviation is sqrt(variance). For value 2 and
    // variance 0.25 it is 0.5, giving bounds 1.5 and 2.5. At value 0.4 the same 0.5 reaches the
    // value's magnitude, so neither bound is given.
    const TCase cases[] = {
        {2, 0.25, 0, 10, "1.5", "2.5"},
        // A deviation not below the value's magnitude gives no bounds at all.
        {0.4, 0.25, 0, 10, "-", "-"},
        // Each side on its own against the margins.
        {2, 0.25, 1.6, 10, "-", "2.5"},
        {2, 0.25, 0, 2.4, "1.5", "-"},
        {-2, 0.25, -10, 10, "-2.5", "-1.5"},
        // A negative variance is no deviation.
        {2, -0.25, 0, 10, "-", "-"},
    };
    Method.CriterionValue = 1;
    Criterion.Quantile = 1;
    // Only A is marked; B's texts are preset so the check below shows they are never touched.
    A.SetNeedsCIAnalysis(true);
    B.LeftDeviation = "left of B";
    B.RightDeviation = "right of B";
    for (const TCase& c : cases) {
        A.SetLeftMargin(c.left);
        A.SetRightMargin(c.right);
        A.SetValue(c.value);
        // Variances are indexed in parameter order, with A first.
        Method.Variances = {c.variance, 1};
        Method.CalculateConfidentialIntervals();
        EXPECT_EQ(A.LeftDeviation, c.lower) << c.value << " " << c.left << " " << c.right;
        EXPECT_EQ(A.RightDeviation, c.upper) << c.value << " " << c.left << " " << c.right;
    }
    EXPECT_EQ(B.LeftDeviation, "left of B");
    EXPECT_EQ(B.RightDeviation, "right of B");
}

TEST_F(MethodFixture, StandardErrorLinesScaleByCriterionAndQuantile)
{
    Method.CriterionValue = 4;
    Criterion.Quantile = 1.5L;
    A.SetNeedsCIAnalysis(true);
    // B is marked too, so it is the NaN variance below that makes the method skip it.
    B.SetNeedsCIAnalysis(true);
    A.SetValue(2);
    // B's element is left alone: its texts stay "-" and it gets no lines.
    Method.Variances = {0.01, std::nan("")};
    Method.CalculateConfidentialIntervals();
    // sqrt(0.01 * 4) * 1.5 = 0.3
    const std::vector<std::string> expected = {"CI Analysis method: Standard Errors",
                                               "",
                                               "Parameter - A: Value: 2.000",
                                               "Deviation:0.300",
                                               "Left bound: 1.700",
                                               "Right bound: 2.300"};
    // The log holds a header and a blank line, then one block per parameter, with three decimals.
    EXPECT_EQ(Log.Lines, expected);
    EXPECT_NEAR(Number(A.LeftDeviation), 1.7, 1e-12);
    EXPECT_EQ(B.LeftDeviation, "-");
}

TEST_F(MethodFixture, NotFoundBoundsReportBothLines)
{
    Method.CriterionValue = 1;
    A.SetNeedsCIAnalysis(true);
    A.SetValue(0.4);
    Method.Variances = {0.25, 1};
    // At 0.4 the deviation of 0.5 fails on both sides, so each side logs its own line.
    Method.CIByStandardErrors();
    EXPECT_NE(IndexOfLine("Left bound value was not found..."), -1);
    EXPECT_NE(IndexOfLine("Right bound value was not found..."), -1);
}

TEST_F(MethodFixture, ConfidenceIntervalsFollowASuccessfulFit)
{
    // CIAnalysis makes the fit run the interval analysis when it finishes. The comma scope lasts
    // to the end of the test, so the log prints "0,67".
    Method.CIAnalysis = true;
    A.SetNeedsCIAnalysis(true);
    Method.Variances = {0.25, 1};
    rtl::TDecimalSeparatorScope comma(',');
    RunFit();
    EXPECT_NE(IndexOfLine("Analysis of Confidential intervals:"), -1);
    EXPECT_NE(IndexOfLine("  (Confidential probability: 0,67)"), -1);
    EXPECT_NE(IndexOfLine("CI Analysis method: Standard Errors"), -1);
    // The log ends with "Done" followed by a blank line.
    EXPECT_EQ(Log.Lines.back(), "");
    EXPECT_EQ(Log.Lines[Log.Lines.size() - 2], "Done");
    EXPECT_NEAR(Number(A.LeftDeviation), 1.5, 1e-9);
    EXPECT_NEAR(Number(A.RightDeviation), 2.5, 1e-9);
}

// --- Exhaustive search ---

TEST_F(MethodFixture, ExhaustiveSearchFindsWhereTheRefittedParabolaMeetsTheThreshold)
{
    Method.CIAnalysis = true;
    // CIMethod set to true selects the exhaustive search rather than standard errors.
    Method.CIMethod = true;
    A.SetNeedsCIAnalysis(true);
    B.SetNeedsCIAnalysis(true);
    // B's bracket is negative: it narrows like a positive one.
    Criterion.Terms[1].centre = -1.5;
    RunFit();

    // Holding one parameter at v, the refit puts the other at its centre, so
    // the criterion is 1 + weight * (v - centre)^2.
    const double rise = TwoParameterThreshold(1.0, Criterion.Dof, Criterion.CIProbability) - 1;
    // Solving 1 + w(v - centre)^2 = 1 + rise gives a half-width of sqrt(rise / w), with weight 1
    // for A and 4 for B.
    const double halfA = std::sqrt(rise / 1.0);
    const double halfB = std::sqrt(rise / 4.0);
    // The bisection stops at a relative bracket width of 0.005.
    EXPECT_NEAR(Number(A.LeftDeviation), 2 - halfA, 0.003 * 2);
    EXPECT_NEAR(Number(A.RightDeviation), 2 + halfA, 0.003 * 2);
    EXPECT_NEAR(Number(B.LeftDeviation), -1.5 - halfB, 0.003 * 1.5);
    EXPECT_NEAR(Number(B.RightDeviation), -1.5 + halfB, 0.003 * 1.5);
    // The threshold appears in the log as "Maximum Parabola value".
    EXPECT_NE(IndexOfLine("Maximum Parabola value: " + FormatNumber3(1 + rise)), -1);
    EXPECT_NE(IndexOfLine("Left bound: " + FormatNumber3(Number(A.LeftDeviation))), -1);
    EXPECT_NE(IndexOfLine("Right bound: " + FormatNumber3(Number(B.RightDeviation))), -1);

    // Everything is back where the fit left it.
    EXPECT_EQ(Fit, (std::vector<TParameterBase*>{&A, &B}));
    EXPECT_NEAR(A.Value, 2, 1e-9);
    EXPECT_NEAR(B.Value, -1.5, 1e-9);
    EXPECT_FALSE(A.Fixed);
    EXPECT_FALSE(B.Fixed);
    EXPECT_EQ(A.OptimizationIndex, 0);
    EXPECT_EQ(B.OptimizationIndex, 1);
    EXPECT_FALSE(Method.SavedValues);
}

TEST_F(MethodFixture, ExhaustiveSearchRefusesNonPositiveDegreesOfFreedom)
{
    Method.CIMethod = true;
    A.SetNeedsCIAnalysis(true);
    Criterion.Dof = 0;
    const int evaluations = Criterion.Evaluations;
    try {
        Method.CalculateConfidentialIntervals();
        FAIL() << "no exception";
    } catch (const rtl::Exception& e) {
        EXPECT_EQ(e.Message(), "Cannot calculate F-Statistics for non-positive number of degrees of freedom");
    }
    EXPECT_EQ(Criterion.Evaluations, evaluations);
    // The throw comes before any evaluation, so A keeps the value 3 it started with and is not
    // fixed.
    EXPECT_EQ(A.Value, 3);
    EXPECT_FALSE(A.Fixed);
}

TEST_F(MethodFixture, ExhaustiveSearchEndsASideThatCannotMove)
{
    // A sits at 0 with a left margin of 0: a step of a hundredth of the
    // margin is no step at all.
    Criterion.Terms[0].centre = 0;
    A.SetValue(0);
    B.SetValue(1);
    A.SetNeedsCIAnalysis(true);
    Method.CIMethod = true;
    Criterion.Calculate();
    // The criterion is computed at the current values, so the search starts from that minimum
    // without running a fit.
    Method.CriterionValue = Criterion.Value;
    Method.CalculateConfidentialIntervals();
    EXPECT_EQ(A.LeftDeviation, "-");
    EXPECT_NE(IndexOfLine("Left bound value was not found..."), -1);
    // The right side steps by a hundredth of the right margin.
    const double rise = TwoParameterThreshold(1.0, Criterion.Dof, Criterion.CIProbability) - 1;
    EXPECT_NEAR(Number(A.RightDeviation), std::sqrt(rise), 0.003 * std::sqrt(rise));
    // A is put back at 0 after the search.
    EXPECT_EQ(A.Value, 0);
}

TEST_F(MethodFixture, ExhaustiveSearchAtACriterionOfZeroFindsNoBracket)
{
    // With Chi0 at 0 the minimum is 0, and a threshold that scales the minimum is 0 as well, so no
    // value can rise above it.
    Criterion.Chi0 = 0;
    A.SetValue(2);
    B.SetValue(1);
    A.SetNeedsCIAnalysis(true);
    // Preset so the check shows that both texts are overwritten with "-".
    A.LeftDeviation = A.RightDeviation = "7";
    Method.CIMethod = true;
    Criterion.Calculate();
    Method.CriterionValue = Criterion.Value;
    Method.CalculateConfidentialIntervals();
    EXPECT_EQ(A.LeftDeviation, "-");
    EXPECT_EQ(A.RightDeviation, "-");
    EXPECT_NE(IndexOfLine("Right bound value was not found..."), -1);
    EXPECT_EQ(A.Value, 2);
}

TEST_F(MethodFixture, ACriterionFailingDuringTheSearchEndsItAndRestoresTheFit)
{
    Method.CIAnalysis = true;
    Method.CIMethod = true;
    A.SetNeedsCIAnalysis(true);
    B.SetNeedsCIAnalysis(true);
    // Fails as soon as B is held out of the fit.
    Criterion.Fails = [this] { return B.Fixed; };
    try {
        RunFit();
        FAIL() << "no exception";
    } catch (const rtl::Exception& e) {
        EXPECT_EQ(e.Message(), "Criterion failed");
    }
    // Even though the criterion threw, the fit order, values, fixed flags and indices are
    // restored.
    EXPECT_EQ(Fit, (std::vector<TParameterBase*>{&A, &B}));
    EXPECT_NEAR(A.Value, 2, 1e-9);
    EXPECT_NEAR(B.Value, 1, 1e-9);
    EXPECT_FALSE(B.Fixed);
    EXPECT_EQ(A.OptimizationIndex, 0);
    EXPECT_EQ(B.OptimizationIndex, 1);
    EXPECT_FALSE(Method.SavedValues);
    // A was searched before B failed.
    EXPECT_NE(A.LeftDeviation, "-");
}

TEST_F(MethodFixture, ARefitFailureIsShownAndTheSearchGoesOn)
{
    // Fitting first leaves B at its optimum.
    RunFit();
    // Created after the fit, so it records only the boxes the search raises.
    TMessageRecorder recorder;
    Method.FailAt = 1;
    Method.CIMethod = true;
    A.SetNeedsCIAnalysis(true);
    Method.CalculateConfidentialIntervals();
    ASSERT_FALSE(recorder.Boxes.empty());
    for (const rtl::TMessageBoxRequest& box : recorder.Boxes) {
        EXPECT_TRUE(box.Text == "Error while finding local range" || box.Text == "Error while getting CI bound")
            << box.Text;
        EXPECT_EQ(box.Caption, "Analysis Error");
        EXPECT_EQ(box.Icon, rtl::TMsgIcon::Error);
    }
    // B stays at its optimum, so the bounds are right without refits.
    const double rise = TwoParameterThreshold(1.0, Criterion.Dof, Criterion.CIProbability) - 1;
    // Refits are not needed when B stays at its optimum, so A's bound matches the one-parameter
    // answer.
    EXPECT_NEAR(Number(A.RightDeviation), 2 + std::sqrt(rise), 0.006);
}

TEST_F(MethodFixture, AThresholdThatCannotBeComputedIsReportedAndNothingIsSearched)
{
    // A probability of 1 leaves no tail. Unlike zero degrees of freedom, this is written to the
    // log instead of thrown, and the search never starts.
    Criterion.CIProbability = 1;
    Method.CIMethod = true;
    A.SetNeedsCIAnalysis(true);
    Method.CriterionValue = 18;
    Method.CalculateConfidentialIntervals();
    EXPECT_NE(IndexOfLine("Cannot calculate F-Statistics threshold: Probability must lie between 0 and 1"), -1);
    EXPECT_EQ(A.LeftDeviation, "-");
    EXPECT_FALSE(A.Fixed);
    EXPECT_FALSE(Method.SavedValues);
}

TEST_F(MethodFixture, StopDuringTheSearchPutsTheParameterBack)
{
    Method.CIMethod = true;
    A.SetNeedsCIAnalysis(true);
    A.SetValue(2);
    B.SetValue(1);
    A.LeftDeviation = "old";
    Criterion.Calculate();
    Method.CriterionValue = Criterion.Value;
    int calls = 0;
    // The stop flag is raised on the third criterion call, while the search is still running.
    Criterion.Fails = [&] {
        if (++calls == 3) Method.StopFlag = true;
        return false;
    };
    Method.CalculateConfidentialIntervals();
    EXPECT_EQ(A.LeftDeviation, "old") << "an unfinished bound is not stored";
    EXPECT_EQ(A.Value, 2);
    EXPECT_FALSE(A.Fixed);
    EXPECT_EQ(Fit, (std::vector<TParameterBase*>{&A, &B}));
    // A stopped search writes no "Done" line.
    EXPECT_EQ(IndexOfLine("Done"), -1);
}
