// The multinomial criterion on hand-made curves: its value, deviance
// residuals and their autocorrelation against sums written out here, the
// value over all data sets, the per-data-set result lines with their storage,
// and the run sequence's handling of failing models.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "SysLib/Conversions.h"
#include "experiment/fitcore/Basecriterionresiduals.h"
#include "plugins/fitting/Dampfit.h"
#include "framework/Dbinfonode.h"
#include "Fitfixture.h"
#include "plugins/fitting/Mlecriterion.h"
#include "rtl/Exceptions.h"

namespace {

class MleCriterionTest : public ::testing::Test {
protected:
    void SetUp() override { rtl::SetDecimalSeparator('.'); }
    void TearDown() override
    {
        for (auto& ds : owned_)
            if (ds->Model) ds->Model->RemoveDataSet(ds.get());
    }
    TFluorDataSet* Add(std::unique_ptr<TFluorDataSet> ds, bool withModel)
    {
        TFluorDataSet* raw = ds.get();
        owned_.push_back(std::move(ds));
        DataSets.push_back(raw);
        if (withModel) {
            if (!Model.FluorescenceAnalysis) {
                Model.SetFluorescenceAnalysis(true);
                Models.push_back(&Model);
            }
            Model.AddDataSet(raw);
            // a1 and the instrument constant stay fixed: bg, a2, a3 are free.
            Model.ParameterWithName("a1")->SetFixed(true);
            for (const char* constant : {"c", "c_par", "c_perp"})
                if (TParameter* parameter = Model.ParameterWithName(constant)) parameter->SetFixed(true);
        }
        Criterion.DataSets = &DataSets;
        Criterion.SetModels(nullptr);
        Criterion.SetModels(&Models);
        return raw;
    }

    TStretchedModel Model;
    std::vector<TFluorDataSet*> DataSets;
    std::vector<TTheoreticalModel*> Models;
    TMLEMultiNomialCriterion Criterion;

private:
    std::vector<std::unique_ptr<TFluorDataSet>> owned_;
};

double ExpectedResidual(double y, double f)
{
    if (y == 0 || f == 0 || (y > 0) != (f > 0)) return 0;
    const double r = std::sqrt(2 * std::fabs(y * std::log(y / f)));
    return y >= f ? r : -r;
}

TEST_F(MleCriterionTest, ValueResidualsAndAutocorrelationFromTheCriterionStartOn)
{
    // Window 10..149, criterion from channel 40: D = 30, N = 110.
    TFluorDataSet* ds = Add(MakeDecay(200, 10, 149, 40), true);
    EXPECT_TRUE(Model.KeepMultinomialNormalization);
    const int s = 10, p = 140, d = 30;
    double* y = ds->Experiment[ccTotal];
    double* f = ds->ThTotal;
    for (int j = 0; j < 200; ++j) y[j] = j % 7 == 0 ? 0 : 50 + (j * 37) % 101;
    for (int i = 0; i < p; ++i) f[i] = 60 + (i * 53) % 89;
    f[d + 1] = y[s + d + 1];           // y = f
    f[d + 2] = -5;                     // y > 0, f < 0
    y[s + d + 3] = -4, f[d + 3] = -7;  // both negative
    f[d + 4] = 0;                      // model value 0
    y[s + d - 1] = 1e6;                // before the criterion start: ignored

    int used = 0;
    const long double sum = reference::DevianceSum(y + s + d, f + d, p - d, used);
    double values[3] = {-1, -2, -3};
    Criterion.Value = 0;
    Criterion.ValueCount = 0;
    Criterion.CalculateDataSetCriterion(ds, values);
    EXPECT_EQ(Criterion.CountFreeParameters(ds), 3);
    EXPECT_EQ(Criterion.CountCriterionChannels(ds), used);
    EXPECT_EQ(Criterion.ValueCount, used);
    EXPECT_NEAR(Criterion.Value, static_cast<double>(2 * sum), 1e-9 * std::fabs(static_cast<double>(sum)));
    EXPECT_NEAR(values[0], static_cast<double>(2 * sum / (used - 3 - 1)), 1e-12 * std::fabs(values[0]));
    EXPECT_EQ(values[1], -2);  // left alone without an anisotropy fit
    EXPECT_EQ(values[2], -3);

    Criterion.CalculateDataSetResiduals(ds);
    const double* r = ds->RTotal;
    for (int i = 0; i < d; ++i) ASSERT_EQ(r[i], 0) << i;
    for (int i = d; i < p; ++i) ASSERT_NEAR(r[i], ExpectedResidual(y[s + i], f[i]), 1e-12) << i;
    EXPECT_EQ(r[d + 1], 0);
    EXPECT_EQ(r[d + 2], 0);
    EXPECT_NE(r[d + 3], 0);
    EXPECT_EQ(r[d + 4], 0);

    Criterion.CalculateResidualAutocorrelation(ds);
    const double* c = ds->CTotal;
    const int n = p - d;
    double m = 0;
    for (int i = 0; i < n; ++i) m += r[d + i] * r[d + i];
    m /= n;
    for (int i = 0; i < d; ++i) ASSERT_EQ(c[i], 0) << i;
    EXPECT_EQ(c[d], 1);
    for (int j = 1; j < n / 2; ++j) {
        double lag = 0;
        for (int k = 0; k < n - j; ++k) lag += r[d + k] * r[d + k + j];
        ASSERT_NEAR(c[d + j], lag / ((n - j) * m), 1e-12) << j;
    }
    for (int j = n / 2; j < n; ++j) ASSERT_EQ(c[d + j], 0) << j;

    // A residual curve that is zero everywhere leaves the autocorrelation 0.
    std::fill(ds->RTotal, ds->RTotal + p, 0.0);
    Criterion.CalculateResidualAutocorrelation(ds);
    for (int i = 0; i < p; ++i) ASSERT_EQ(c[i], 0) << i;
}

// Windows of thousands of channels, as a measurement's whole TAC range: the
// residuals of a slow ripple on noise, every lag against its own sum, and
// lag 0 at 1; the lags from N/2 on stay 0.
TEST_F(MleCriterionTest, AutocorrelationOfLongWindowsAgreesWithEachLagsSum)
{
    for (const int channels : {700, 4096, 5000}) {
        SCOPED_TRACE(channels);
        const int d = 13, p = channels - 3, n = p - d;
        TFluorDataSet* ds = Add(MakeDecay(channels, 3, channels - 1, 3 + d), true);
        double* r = ds->RTotal;
        std::mt19937 random(static_cast<unsigned>(channels));
        std::normal_distribution<double> noise(0.0, 1.0);
        for (int i = 0; i < p; ++i) r[i] = 3 * std::sin(i / 40.0) + noise(random) + 0.5;
        Criterion.CalculateResidualAutocorrelation(ds);
        const double* c = ds->CTotal;
        long double m = 0;
        for (int i = 0; i < n; ++i) m += static_cast<long double>(r[d + i]) * r[d + i];
        m /= n;
        for (int i = 0; i < d; ++i) ASSERT_EQ(c[i], 0) << i;
        EXPECT_EQ(c[d], 1);
        for (int j = 1; j < n / 2; ++j) {
            long double lag = 0;
            for (int k = 0; k < n - j; ++k) lag += static_cast<long double>(r[d + k]) * r[d + k + j];
            ASSERT_NEAR(c[d + j], static_cast<double>(lag / ((n - j) * m)), 1e-12) << j;
        }
        for (int j = n / 2; j < n; ++j) ASSERT_EQ(c[d + j], 0) << j;
    }
}

// The lag sums by each way against each lag's own sum, on one object whose
// kept buffers serve lengths that grow and shrink: the transform's smallest
// paddings, odd lengths, every lag of a curve (the padding's bound) and the
// lengths around the break-even of the two ways. The curve's mean is not 0,
// so that the far lags carry most of the sum.
TEST(LagSums, EveryWayAgreesWithEachLagsOwnSum)
{
    struct TCase {
        int n, lags;
    };
    const TCase cases[] = {{1, 1},   {2, 1},     {3, 3},     {5, 2},     {8, 8},     {13, 6}, {1025, 1025},
                           {64, 32}, {100, 100}, {222, 111}, {257, 128}, {700, 350}, {4, 2},  {300, 150}};
    TLagSums lags;
    for (const TCase& c : cases) {
        std::mt19937 random(static_cast<unsigned>(c.n));
        std::normal_distribution<double> noise(0.0, 1.0);
        std::vector<double> r(static_cast<std::size_t>(c.n));
        for (int i = 0; i < c.n; ++i) r[static_cast<std::size_t>(i)] = 3 * std::sin(i / 40.0) + noise(random) + 0.5;
        std::vector<long double> expected(static_cast<std::size_t>(c.lags));
        for (int j = 0; j < c.lags; ++j)
            for (int k = 0; k < c.n - j; ++k)
                expected[static_cast<std::size_t>(j)] += static_cast<long double>(r[k]) * r[k + j];
        const double tolerance = 1e-13 * static_cast<double>(expected[0]);
        for (const auto way : {TLagSums::TWay::Direct, TLagSums::TWay::Transform, TLagSums::TWay::Cheaper}) {
            SCOPED_TRACE(testing::Message() << "n " << c.n << ", lags " << c.lags << ", way " << static_cast<int>(way));
            // One past the lags asked for stays as it was.
            std::vector<double> sums(static_cast<std::size_t>(c.lags) + 1, -7.0);
            lags.Compute(r.data(), c.n, c.lags, sums.data(), way);
            for (int j = 0; j < c.lags; ++j)
                ASSERT_NEAR(sums[static_cast<std::size_t>(j)],
                            static_cast<double>(expected[static_cast<std::size_t>(j)]), tolerance)
                    << j;
            EXPECT_EQ(sums.back(), -7.0);
        }
    }
}

TEST_F(MleCriterionTest, HundredPositiveChannelsAndThreeFittedParametersGiveTwiceTheSumOver96)
{
    TFluorDataSet* orphan = Add(MakeDecay(300, 0, 299, 0), false);  // no model: contributes nothing
    TFluorDataSet* ds = Add(MakeDecay(300, 20, 119, 20), true);
    for (int j = 0; j < 300; ++j) ds->Experiment[ccTotal][j] = orphan->Experiment[ccTotal][j] = 20 + (j * 29) % 61;
    TDampfitMethod holder;
    std::vector<TParameterBase*> fit{Model.ParameterWithName("bg"), Model.ParameterWithName("a2"),
                                     Model.ParameterWithName("a3")};
    holder.Parameters = &fit;
    Criterion.Method = &holder;

    Criterion.Calculate();  // outside a fit: the model's curves, residuals, result lines
    int used = 0;
    const long double sum = reference::DevianceSum(ds->Experiment[ccTotal] + 20, ds->ThTotal, 100, used);
    ASSERT_EQ(used, 100);
    const double expected = static_cast<double>(2 * sum / 96);
    EXPECT_NEAR(Criterion.Value, expected, 1e-12 * std::fabs(expected));
    EXPECT_EQ(Criterion.ValueCount, 96);
    EXPECT_NEAR(Criterion.LastValues[0], expected, 1e-12 * std::fabs(expected));
    EXPECT_EQ(Criterion.GetDegreesOfFreedom(3), 96);
    ASSERT_EQ(Criterion.ResultLines.Count(), 1);
    EXPECT_EQ(Criterion.GetResultLine(0), "MLE Multinomial: " + FormatNumber3(expected));
    EXPECT_NE(ds->RTotal[5], 0);
    EXPECT_EQ(ds->CTotal[0], 1);
    EXPECT_FALSE(Criterion.Modified);

    // The result lines belong to their data set, not to a position.
    TDBInfoNode node;
    Criterion.SaveResultsToDataBase(ds, &node);
    ASSERT_EQ(node.SubNodeCount(), 4);
    EXPECT_EQ(node.SubNode(0)->Fields.Text(), "MLE Multinomial=" + FormatNumber3(expected) + "\r\n");
    TDBInfoNode empty;
    Criterion.SaveResultsToDataBase(orphan, &empty);
    ASSERT_EQ(empty.SubNodeCount(), 4);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(empty.SubNode(k)->Fields.Count(), 0);

    TMLEMultiNomialCriterion loaded;
    loaded.LoadResultsFromDataBase(0, &node);
    ASSERT_EQ(loaded.ResultLines.Count(), 1);
    EXPECT_EQ(loaded.GetResultLine(0), Criterion.GetResultLine(0));
    // A stored node without its sub-nodes loads what it has.
    TDBInfoNode partial;
    partial.Add()->Fields.Add("MLE Multinomial total=1.5");
    TMLEMultiNomialCriterion fromPartial;
    fromPartial.LoadResultsFromDataBase(0, &partial);
    ASSERT_EQ(fromPartial.ResultLines.Count(), 1);
    EXPECT_EQ(fromPartial.GetResultLine(0), "MLE Multinomial total: 1.5");
    fromPartial.LoadResultsFromDataBase(0, nullptr);
    EXPECT_EQ(fromPartial.ResultLines.Count(), 1);

    // A modified criterion stores no lines.
    Criterion.Invalidate();
    TDBInfoNode stale;
    Criterion.SaveResultsToDataBase(ds, &stale);
    EXPECT_EQ(stale.SubNode(0)->Fields.Count(), 0);
    Criterion.Method = nullptr;
}

// Over too few compared channels to leave one degree of freedom for the
// data set's free parameters the deviance is a bare sum (over none, 0: a
// perfect fit), so the evaluation fails instead, saying where, how many
// channels had a measured and a model value above 0, and a measured sum
// below 0. One channel more and the value is the deviance over the one
// degree of freedom left.
TEST_F(MleCriterionTest, TooFewComparedChannelsForADegreeOfFreedomAreAFailure)
{
    // Window 10..149, criterion from channel 40: 110 compared channels; bg,
    // a2 and a3 free.
    TFluorDataSet* ds = Add(MakeDecay(200, 10, 149, 40), true);
    const int s = 10, d = 30, n = 110;
    double* y = ds->Experiment[ccTotal];
    double* f = ds->ThTotal;
    for (int j = 0; j < 200; ++j) ds->Time[j] = 0.05 * j;
    struct TCase {
        int Positive;  // channels with y and f above 0
        double Rest;   // y of the others, whose f is below 0
    };
    for (const TCase c : {TCase{0, -3}, TCase{4, -3}, TCase{4, 2}, TCase{5, -3}}) {
        SCOPED_TRACE(c.Positive);
        SCOPED_TRACE(c.Rest);
        for (int i = 0; i < n; ++i) {
            y[s + d + i] = i < c.Positive ? 10.0 + i : c.Rest;
            f[d + i] = i < c.Positive ? 12.0 : -1.0;
        }
        double sum = 0;
        for (int i = 0; i < n; ++i) sum += y[s + d + i];
        double values[3] = {-1, -1, -1};
        Criterion.Value = 0;
        Criterion.ValueCount = 0;
        if (c.Positive == 5) {
            Criterion.CalculateDataSetCriterion(ds, values);
            int used = 0;
            const long double deviance = reference::DevianceSum(y + s + d, f + d, n, used);
            ASSERT_EQ(used, 5);
            EXPECT_NEAR(values[0], static_cast<double>(2 * deviance), 1e-12 * std::fabs(values[0]));
            continue;
        }
        try {
            Criterion.CalculateDataSetCriterion(ds, values);
            ADD_FAILURE() << "a value of " << values[0];
        } catch (const ENoDegreesOfFreedom& e) {
            std::string expected = "No degree of freedom left in the window 0.500 .. 7.450 (channels 10 .. 149): " +
                                   std::to_string(c.Positive) +
                                   " of the 110 channels compared have both a measured and a model value above 0";
            if (sum < 0) expected += "; the measured values there sum to " + FormatNumber3(sum) + ", below 0";
            EXPECT_EQ(e.Message(), expected);
        }
        EXPECT_EQ(values[0], -1);
    }

    // With an anisotropy fit each polarised curve needs its own degree of
    // freedom: a perpendicular curve the model is nowhere above 0 in fails.
    auto polarised = MakeDecay(60, 0, 59, 10);
    polarised->SetPolarization(true);
    polarised->AllocateArrays();
    TFluorDataSet* p = Add(std::move(polarised), true);
    Model.AnisotropyFit = true;
    for (int i = 0; i < 60; ++i) {
        p->Experiment[ccParallel][i] = p->Experiment[ccPerpendicular][i] = 50;
        p->ThParallel[i] = 40;
        p->ThPerpendicular[i] = i < 10 ? 40 : 0;
    }
    double values[3];
    try {
        Criterion.CalculateDataSetCriterion(p, values);
        ADD_FAILURE() << "a value of " << values[0];
    } catch (const ENoDegreesOfFreedom& e) {
        EXPECT_EQ(e.Message(),
                  "No degree of freedom left in the window of channels 0 .. 59: 50 parallel and 0 "
                  "perpendicular of the 50 channels compared have both a measured and a model value "
                  "above 0");
    }
    Model.AnisotropyFit = false;
}

TEST_F(MleCriterionTest, AnAnisotropyFitPoolsThePolarisedDeviancesAndStandardisesTheAnisotropyResidual)
{
    auto owned = MakeDecay(60, 0, 59, 10);
    owned->SetPolarization(true);
    owned->SetSampleGFactor(1.2);
    owned->AllocateArrays();
    TFluorDataSet* ds = Add(std::move(owned), true);
    Model.AnisotropyFit = true;  // the curves below stand for the model's
    const int p = 60, d = 10;
    double* yp = ds->Experiment[ccParallel];
    double* ys = ds->Experiment[ccPerpendicular];
    double* total = ds->Experiment[ccTotal];
    double* r = ds->Experiment[ccAnisotropy];
    for (int i = 0; i < p; ++i) {
        yp[i] = 100 + (i * 13) % 17;
        ys[i] = 80 + (i * 7) % 11;
        ds->ThParallel[i] = 98 + (i * 5) % 13;
        ds->ThPerpendicular[i] = 81 + (i * 3) % 7;
        total[i] = yp[i] + 2 * 1.2 * ys[i];
        r[i] = 0.1 + 0.001 * i;
        ds->ThAnisotropy[i] = 0.1;
    }
    ds->ThParallel[d + 1] = yp[d + 1];       // y = f on the parallel side
    ds->ThPerpendicular[d + 2] = ys[d + 2];  // equal perpendicular values
    ys[d + 3] = 0;                           // no perpendicular count

    int mp = 0, ms = 0;
    const long double sp = reference::DevianceSum(yp + d, ds->ThParallel + d, p - d, mp);
    const long double ss = reference::DevianceSum(ys + d, ds->ThPerpendicular + d, p - d, ms);
    double values[3];
    Criterion.Value = Criterion.ParallelValue = Criterion.PerpendicularValue = 0;
    Criterion.ValueCount = Criterion.ParallelCount = Criterion.PerpendicularCount = 0;
    Criterion.CalculateDataSetCriterion(ds, values);
    const int free = Criterion.CountFreeParameters(ds);
    EXPECT_NEAR(values[0], static_cast<double>(2 * (sp + ss) / (mp + ms - free - 1)), 1e-12);
    EXPECT_NEAR(values[1], static_cast<double>(2 * sp / (mp - free - 1)), 1e-12);
    EXPECT_NEAR(values[2], static_cast<double>(2 * ss / (ms - free - 1)), 1e-12);
    EXPECT_EQ(Criterion.ValueCount, mp + ms);
    EXPECT_EQ(Criterion.PerpendicularCount, ms);

    Criterion.CalculateDataSetResiduals(ds);
    for (int i = 0; i < d; ++i) ASSERT_EQ(ds->RAnisotropy[i], 0) << i;
    for (int i = d; i < p; ++i) {
        const double y = yp[i], f = ds->ThParallel[i], a = ys[i], b = ds->ThPerpendicular[i];
        double expected = r[i] - ds->ThAnisotropy[i];
        const double m = 2 * y * std::fabs(std::log(y / f));
        const double l = a != 0 ? 2 * a * std::fabs(std::log(a / b)) : 0;
        if (a != 0 && m != 0 && l != 0)
            expected *= total[i] * total[i] /
                        (3 * 1.2 * std::sqrt(a * a * (y - f) * (y - f) / m + y * y * (a - b) * (a - b) / l));
        ASSERT_NEAR(ds->RAnisotropy[i], expected, 1e-12 * std::fabs(expected) + 1e-15) << i;
        ASSERT_NEAR(ds->RParallel[i], ExpectedResidual(y, f), 1e-12) << i;
        ASSERT_TRUE(std::isfinite(ds->RAnisotropy[i])) << i;
    }
    // Where the standardisation has no meaning the plain difference stays.
    for (int i : {d + 1, d + 2, d + 3}) EXPECT_DOUBLE_EQ(ds->RAnisotropy[i], r[i] - 0.1) << i;
    Model.AnisotropyFit = false;
}

// The deviance residual written out in extended precision, whose range
// holds every quotient of two doubles.
long double ExtendedResidual(double y, double f)
{
    if (y == 0 || f == 0 || (y > 0) != (f > 0)) return 0;
    const long double r = std::sqrt(2 * std::fabs(y * std::log(static_cast<long double>(y) / f)));
    return y >= f ? r : -r;
}

// How far a double computation of a value v of y ln(y/f) (or of its root)
// may lie from the extended one: the quotient y/f rounds by half an ulp, which
// its logarithm takes as an absolute error, large beside a logarithm near 0
// (y close to f); a few ulps for the logarithm, product and root; and, for a
// count of the smallest subnormal, the subnormal grid that y ln(y/f) falls on
// (half a step), which a root r turns into tiny / (2|r|).
double Tolerance(double y, double f, long double v, bool root)
{
    if (v == 0) return 0;
    const double tiny = std::numeric_limits<double>::denorm_min();
    constexpr double eps = std::numeric_limits<double>::epsilon();
    const long double logarithm = std::fabs(std::log(static_cast<long double>(y) / f));
    const long double relative = 4 * eps + eps / logarithm;
    return static_cast<double>(relative * std::fabs(v) + (root ? tiny / std::fabs(v) : 10 * tiny));
}

// Model values (and counts) some 308 decades from the other value: the
// quotient y/f leaves the doubles, yet the residual and the deviance are
// finite and agree with the extended computation. Where the quotient is an
// ordinary double the residual keeps the bits of the direct formula.
TEST_F(MleCriterionTest, ResidualAndDevianceStayFiniteForModelValuesAtTheEndsOfTheDoubles)
{
    const double tiny = std::numeric_limits<double>::denorm_min();
    const double least = std::numeric_limits<double>::min();
    struct TCase {
        double y, f;
        bool ordinary;  // y/f a normal double well inside the range
    };
    const std::vector<TCase> cases = {
        {1, tiny, false},      {1000, tiny, false}, {50, 1e-320, false},   {1, least, false},  {1e10, least, false},
        {1e300, 1e-10, false}, {tiny, 1e10, false}, {least, 1e300, false}, {-4, -tiny, false}, {1e-300, tiny, true},
        {tiny, 1, false},      {100, 98.5, true},   {1, 3, true},          {7, 7, true},       {123456, 120000.5, true},
        {0.5, 2e-3, true},     {0, tiny, true},     {0, least, true},      {1, -tiny, true},
    };
    const int n = static_cast<int>(cases.size());
    TFluorDataSet* ds = Add(MakeDecay(n, 0, n - 1, 0), true);
    for (int i = 0; i < n; ++i) {
        ds->Experiment[ccTotal][i] = cases[i].y;
        ds->ThTotal[i] = cases[i].f;
    }
    Criterion.CalculateDataSetResiduals(ds);
    // The deviance of each pair with both values above 0, over five channels
    // (one degree of freedom above the three free parameters).
    TFluorDataSet* five = Add(MakeDecay(5, 0, 4, 0), true);
    for (int i = 0; i < n; ++i) {
        const auto [y, f, ordinary] = cases[i];
        SCOPED_TRACE(testing::Message() << "y = " << y << ", f = " << f);
        const double r = ds->RTotal[i];
        ASSERT_TRUE(std::isfinite(r));
        const long double expected = ExtendedResidual(y, f);
        EXPECT_LE(std::fabs(r - expected), Tolerance(y, f, expected, true)) << r << " against " << expected;
        if (ordinary) {
            EXPECT_EQ(r, ExpectedResidual(y, f));
        }

        if (!(y > 0 && f > 0)) continue;
        std::fill(five->Experiment[ccTotal], five->Experiment[ccTotal] + 5, y);
        std::fill(five->ThTotal, five->ThTotal + 5, f);
        double values[3] = {};
        Criterion.Value = 0;
        Criterion.CalculateDataSetCriterion(five, values);
        const long double deviance = 10 * y * std::log(static_cast<long double>(y) / f);
        ASSERT_TRUE(std::isfinite(Criterion.Value));
        EXPECT_LE(std::fabs(Criterion.Value - deviance), Tolerance(y, f, deviance, false))
            << Criterion.Value << " against " << deviance;
        EXPECT_DOUBLE_EQ(values[0], Criterion.Value);  // over the one degree of freedom
    }

    // Every binade of the model values, from the smallest subnormal to the
    // largest double, under counts from the smallest subnormal to 1e300.
    const int binades = 2099;
    TFluorDataSet* sweep = Add(MakeDecay(binades, 0, binades - 1, 0), true);
    for (const double y : {tiny, least, 1.0, 1e6, 1e300}) {
        SCOPED_TRACE(y);
        for (int i = 0; i < binades; ++i) {
            sweep->Experiment[ccTotal][i] = y;
            sweep->ThTotal[i] = std::ldexp(tiny, i);
        }
        sweep->ThTotal[binades - 1] = std::numeric_limits<double>::max();
        Criterion.CalculateDataSetResiduals(sweep);
        for (int i = 0; i < binades; ++i) {
            const double r = sweep->RTotal[i];
            ASSERT_TRUE(std::isfinite(r)) << sweep->ThTotal[i];
            const long double expected = ExtendedResidual(y, sweep->ThTotal[i]);
            ASSERT_LE(std::fabs(r - expected), Tolerance(y, sweep->ThTotal[i], expected, true)) << sweep->ThTotal[i];
        }
    }
}

TEST_F(MleCriterionTest, StoresItsSettingsAtDisplayPrecisionAndRefusesIncompleteNodes)
{
    Criterion.CIProbability = 0.9;
    Criterion.Value = 1.23456;
    Criterion.ParallelValue = 0.5;
    Criterion.PerpendicularValue = 12345.6;
    TDBInfoNode node;
    Criterion.SaveToDataBase(&node);
    EXPECT_EQ(node.Fields.Text(),
              "Modified=False\r\nClass=Criterion\r\nCIProbability=0.9\r\nMLE Multinomial=1.235\r\n"
              "MLE MultinomialParallel=0.5\r\nMLE MultinomialPerpendicular=12350\r\n");
    TMLEMultiNomialCriterion loaded;
    loaded.LoadFromDataBase(&node);
    EXPECT_DOUBLE_EQ(loaded.CIProbability, 0.9);
    EXPECT_DOUBLE_EQ(loaded.Value, 1.235);
    EXPECT_DOUBLE_EQ(loaded.PerpendicularValue, 12350);
    EXPECT_FALSE(loaded.Modified);

    node.SetValue("MLE MultinomialParallel", "");
    TMLEMultiNomialCriterion refused;
    EXPECT_THROW(refused.LoadFromDataBase(&node), rtl::Exception);
    EXPECT_DOUBLE_EQ(refused.CIProbability, 0.67);
    EXPECT_DOUBLE_EQ(refused.Value, 0);
}

// The parameter a model holds for the counts is fixed while the fit runs and
// free again once the model gives it back; it is fitted all along, and the
// criterion counts it so: the value per degree of freedom and the refusal of
// a point without one are the same during the fit and at its end.
TEST_F(MleCriterionTest, TheHeldParameterCountsAsFittedDuringTheFitAndAtItsEnd)
{
    // Window 10..149, criterion from channel 40: 110 compared channels; bg,
    // a2 and a3 free, bg the one linear parameter that can be held.
    TFluorDataSet* ds = Add(MakeDecay(200, 10, 149, 40), true);
    const int s = 10, d = 30, n = 110;
    double* y = ds->Experiment[ccTotal];
    for (int j = 0; j < 200; ++j) y[j] = 1000;
    TDampfitMethod holder;
    std::vector<TParameterBase*> fit;
    BuildFitList(&Model, fit, false);
    ASSERT_EQ(fit.size(), 3u);
    holder.Parameters = &fit;
    Criterion.Method = &holder;

    // Per count of channels with a measured and a model value above 0: the
    // data set's value, or -1 when it is refused for no degree of freedom.
    const auto outcomes = [&] {
        std::vector<double> values;
        for (const int positive : {4, 5, 6}) {
            double* f = ds->ThTotal;
            for (int i = 0; i < n; ++i) {
                y[s + d + i] = i < positive ? 10.0 + i : 3.0;
                f[d + i] = i < positive ? 12.0 : -1.0;
            }
            double result[3] = {0, 0, 0};
            try {
                Criterion.CalculateDataSetCriterion(ds, result);
            } catch (const ENoDegreesOfFreedom&) {
                result[0] = -1;
            }
            values.push_back(result[0]);
        }
        return values;
    };

    Model.PrepareOptimization(&fit);
    ASSERT_EQ(Model.NormalizationParameter, Model.ParameterWithName("bg"));
    EXPECT_EQ(fit.size(), 2u);
    EXPECT_EQ(Criterion.CountFreeParameters(ds), 3);
    EXPECT_EQ(Criterion.FittedParameterCount(), 3);
    const std::vector<double> during = outcomes();

    Model.FinishOptimization(&fit);
    EXPECT_EQ(Model.NormalizationParameter, nullptr);
    EXPECT_EQ(fit.size(), 3u);
    EXPECT_EQ(Criterion.CountFreeParameters(ds), 3);
    EXPECT_EQ(Criterion.FittedParameterCount(), 3);
    const std::vector<double> after = outcomes();

    // Four channels leave none of the 4 - 3 - 1; five leave one, six two.
    int used = 0;
    const long double five = reference::DevianceSum(y + s + d, ds->ThTotal + d, 5, used);
    ASSERT_EQ(during.size(), 3u);
    EXPECT_EQ(during[0], -1);
    EXPECT_NEAR(during[1], static_cast<double>(2 * five), 1e-12 * std::fabs(during[1]));
    EXPECT_NE(during[2], -1);
    EXPECT_EQ(after, during);
    Criterion.Method = nullptr;
}

// A model whose preparation or finishing raises on request: the platform's
// exception with the text, or, for NoMemory, memory that ran out.
class TFailingModel : public TStretchedModel {
public:
    static constexpr const char* NoMemory = "(no memory)";
    std::string PrepareFailure;
    std::string FinishFailure;
    int Prepared = 0;
    int Finished = 0;
    void PrepareOptimization(TFitParameterList* list) override
    {
        ++Prepared;
        Raise(PrepareFailure);
    }
    void FinishOptimization(TFitParameterList* list) override
    {
        ++Finished;
        Raise(FinishFailure);
    }

private:
    static void Raise(const std::string& failure)
    {
        if (failure == NoMemory) throw std::bad_alloc();
        if (!failure.empty()) throw rtl::Exception(failure);
    }
};

TEST(CriterionRun, EveryModelFinishesAndEveryFailureIsReported)
{
    TFailingModel first, second;
    std::vector<TTheoreticalModel*> models{&first, &second};
    std::vector<TFluorDataSet*> dataSets;
    std::vector<TParameterBase*> fit;
    TMLEMultiNomialCriterion criterion;
    criterion.DataSets = &dataSets;
    criterion.SetModels(&models);

    // Without the method library there is no fit, and nothing is touched.
    try {
        criterion.Execute();
        ADD_FAILURE() << "a criterion without a method ran";
    } catch (const rtl::Exception& e) {
        EXPECT_NE(e.Message().find("\"Dampfit\""), std::string::npos) << e.Message();
    }
    EXPECT_EQ(first.Prepared + first.Finished, 0);

    TDampfitMethod method;
    method.Models = &models;
    method.Parameters = &fit;
    method.SetCriterion(&criterion);
    criterion.Method = &method;
    first.PrepareFailure = "P1";
    first.FinishFailure = "F1";
    second.FinishFailure = "F2";
    try {
        criterion.Execute();
        ADD_FAILURE() << "no exception";
    } catch (const rtl::Exception& e) {
        EXPECT_EQ(e.Message(), "P1 F2 F1");
    }
    EXPECT_EQ(first.Prepared, 1);
    EXPECT_EQ(second.Prepared, 0);  // the preparation stops at the first failure
    EXPECT_EQ(first.Finished, 1);   // but every model finishes
    EXPECT_EQ(second.Finished, 1);
    EXPECT_EQ(criterion.State, TBaseCriterion::csIdle);

    // Memory that ran out is raised as such, whatever failed before or after
    // it, once every model has finished: its caller says what was being
    // fitted, where a joined text would read "std::bad_alloc".
    const char* const noMemory = TFailingModel::NoMemory;
    struct TCase {
        std::string firstPrepare, firstFinish, secondFinish;
    };
    for (const TCase& c : {TCase{noMemory, "F1", "F2"}, TCase{"P1", noMemory, ""}, TCase{"P1", "", noMemory}}) {
        SCOPED_TRACE(c.firstPrepare + " " + c.firstFinish + " " + c.secondFinish);
        first.Prepared = first.Finished = second.Finished = 0;
        first.PrepareFailure = c.firstPrepare;
        first.FinishFailure = c.firstFinish;
        second.FinishFailure = c.secondFinish;
        EXPECT_THROW(criterion.Execute(), std::bad_alloc);
        EXPECT_EQ(first.Prepared, 1);
        EXPECT_EQ(first.Finished, 1);
        EXPECT_EQ(second.Finished, 1);
        EXPECT_EQ(criterion.State, TBaseCriterion::csIdle);
    }
    criterion.Method = nullptr;
}

}  // namespace
