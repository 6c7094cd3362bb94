// Linear solve, residual and the two-channel deconvolution against values
// computed here by other means.

#include "plugins/modelkit/Deconvolution.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

TEST(SolveLinearSystem, SolvesPivotsAndReportsSingularSystems)
{
    {
        std::vector<long double> m = {2, 1, 1, 3}, r = {3, 5}, x(2);
        ASSERT_EQ(SolveLinearSystem(m.data(), r.data(), x.data(), 2L), 0);
        EXPECT_NEAR(static_cast<double>(x[0]), 0.8, 1e-18);
        EXPECT_NEAR(static_cast<double>(x[1]), 1.4, 1e-18);
    }
    struct Case {
        const char* name;
        std::vector<long double> matrix, right;
    };
    const Case singular[] = {
        {"dependent rows", {1, 2, 2, 4}, {1, 2}},
        {"zero row", {1, 2, 0, 0}, {1, 0}},
        {"zero column", {0, 1, 0, 3}, {1, 2}},
    };
    for (auto c : singular) {
        std::vector<long double> x(2);
        EXPECT_EQ(SolveLinearSystem(c.matrix.data(), c.right.data(), x.data(), 2L), -2) << c.name;
    }

    // A random, badly scaled 7 x 7 system: the residual of the original
    // system must vanish to extended precision.
    std::mt19937 random(17);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    const long n = 7;
    std::vector<long double> m(n * n), r(n), x(n);
    for (long i = 0; i < n; ++i) {
        const long double scale = std::pow(10.0L, static_cast<long double>(i - 3));
        for (long j = 0; j < n; ++j) m[i * n + j] = scale * value(random);
        r[i] = scale * value(random);
    }
    const auto original = m;
    const auto right = r;
    ASSERT_EQ(SolveLinearSystem(m.data(), r.data(), x.data(), n), 0);
    for (long i = 0; i < n; ++i) {
        long double residual = -right[i];
        long double size = std::fabs(right[i]);
        for (long j = 0; j < n; ++j) {
            residual += original[i * n + j] * x[j];
            size += std::fabs(original[i * n + j] * x[j]);
        }
        EXPECT_LT(std::fabs(residual), 1e-16L * size) << "row " << i;
    }
}

// A NaN that reaches a pivot would turn the whole solution into NaN behind a
// success code; the solver calls such a system singular instead.
TEST(SolveLinearSystem, ANaNPivotIsReportedAsSingular)
{
    const long double nan = std::numeric_limits<long double>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<long double> matrix;
    };
    const Case cases[] = {
        {"first pivot", {nan, 1, 1, 1}},
        {"last pivot after elimination", {1, 1, 1, nan}},
    };
    for (auto c : cases) {
        std::vector<long double> right = {1, 2}, x(2);
        EXPECT_EQ(SolveLinearSystem(c.matrix.data(), right.data(), x.data(), 2L), -2) << c.name;
    }
}

TEST(MeanSquaredResidual, AveragesOverPointsWithPositiveVariance)
{
    const double data[] = {10, 20, 30, 40};
    const double model[] = {12, 17, 0, 40};
    const double variance[] = {4, 9, 0, -1};
    // (2^2/4 + 3^2/9) / 2; the last two points do not count.
    EXPECT_DOUBLE_EQ((MeanSquaredResidual<double, long double, long>(data, model, variance, 4L)), 1.0);
    const double none[] = {0, 0, 0, 0};
    EXPECT_EQ((MeanSquaredResidual<double, long double, long>(data, model, none, 4L)), 0.0L);
}

namespace {
// Run is a full deconvolution; this fixture exposes only the used length.
struct Probe : TwoExpDeconvolution<double, long double, long> {
    Probe(long count) : TwoExpDeconvolution(count, 0.1, 0.005, 0.08L, 0.02L, 0.2L, 9, 15) {}
};
}  // namespace

TEST(Deconvolution, UsedLengthEndsWhereTheCurveFallsBelowTheThreshold)
{
    Probe probe(100);
    std::vector<double> curve(100, 0.0);
    EXPECT_EQ(probe.MeasureUsedLength(curve.data()), 100) << "all zero";
    for (int i = 0; i < 100; ++i) curve[i] = 1000.0 * std::exp(-0.1 * std::abs(i - 3));
    // exp(-0.1 * 37) = 0.0247 >= 0.005 ... first below 0.005 at distance 53.
    EXPECT_EQ(probe.MeasureUsedLength(curve.data()), 56);
    for (int i = 40; i < 100; ++i) curve[i] = 4.0;  // 0.4 % of the peak
    EXPECT_EQ(probe.MeasureUsedLength(curve.data()), 40);
    for (int i = 40; i < 100; ++i) curve[i] = 6.0;
    EXPECT_EQ(probe.MeasureUsedLength(curve.data()), 100) << "never below";
    // The configuration the anisotropy estimate uses.
    EXPECT_EQ(probe.GridSteps, 6);
    EXPECT_EQ(probe.CandidatesPerStep, 6);
}

namespace {

// Trapezoid convolution written out; extra quarter weight for f[0] in mode 1.
std::vector<long double> Convolve(const std::vector<long double>& f, const std::vector<long double>& h, double w,
                                  bool quarter)
{
    const std::size_t n = f.size();
    std::vector<long double> out(n, 0.0L);
    for (std::size_t i = 0; i < n; ++i) {
        long double sum = quarter ? 0.25L * f[0] * h[i] : 0.0L;
        for (std::size_t k = 0; k <= i && i > 0; ++k) sum += ((k == 0 || k == i) ? 0.5L : 1.0L) * f[k] * h[i - k];
        out[i] = w * sum;
    }
    return out;
}

}  // namespace

// Polarised decays made from a sum decay S, a kernel K and a difference decay
// R whose lifetime lies on the grid: 3 I_par = S*K + 2 R*K, 3 G I_perp =
// S*K - R*K. The candidate with that lifetime fits exactly, so the returned
// difference decay must be R itself.
TEST(TwoExpDeconvolution, RecoversADifferenceDecayOnTheGrid)
{
    const long n = 200;
    const double w = 0.05;
    const double g = 1.2;
    // Every channel stays above 0.5 % of the peak: used span = 200 * 0.05 = 10,
    // and grid step 1 of 1 exponential has the lifetime 10 * (0.08 + 2 * 0.02).
    const long double tau = 10.0L * (0.08L + 0.02L * 2);
    const long double amplitude = 300;
    std::vector<long double> sum(n), kernel(n), difference(n);
    for (long i = 0; i < n; ++i) {
        const long double t = i * static_cast<long double>(w);
        sum[i] = 1000 * std::exp(-t / 20);
        kernel[i] = std::exp(-std::pow((t - 0.5L) / 0.15L, 2));
        difference[i] = amplitude * std::exp(-t / tau);
    }
    const auto sumConvolved = Convolve(sum, kernel, w, true);
    std::vector<long double> unit(n);
    for (long i = 0; i < n; ++i) unit[i] = std::exp(-i * static_cast<long double>(w) / tau);
    const auto differenceConvolved = Convolve(kernel, unit, w, false);

    std::vector<double> data(2 * n), variance(2 * n), kernelCurve(n), result(2 * n, 0.0);
    for (long i = 0; i < n; ++i) {
        data[i] = static_cast<double>((sumConvolved[i] + 2 * amplitude * differenceConvolved[i]) / 3);
        data[n + i] = static_cast<double>((sumConvolved[i] - amplitude * differenceConvolved[i]) / (3 * g));
        variance[i] = data[i] + 1;
        variance[n + i] = data[n + i] + 1;
        kernelCurve[i] = static_cast<double>(kernel[i]);
        result[i] = static_cast<double>(sum[i]);
    }
    const auto originalData = data;
    const auto originalVariance = variance;

    // A small grid keeps the fit well conditioned: 1 and 2 exponentials at 3 steps.
    TwoExpDeconvolution<double, long double, long> deconvolution(n, w, 0.005, 0.08L, 0.02L, 0.14L, 1, 3);
    deconvolution.GFactor = g;
    ASSERT_EQ(deconvolution.Run(data.data(), kernelCurve.data(), variance.data(), result.data()), 0);
    EXPECT_EQ(deconvolution.UsedLength, n);
    for (long i = 0; i < n; ++i)
        EXPECT_NEAR(result[i], static_cast<double>(difference[i]), 1e-6 * static_cast<double>(amplitude)) << i;

    // The caller's channels come back scaled to the sum curve's scale.
    for (long i = 0; i < n; ++i) {
        EXPECT_DOUBLE_EQ(data[i], 3 * originalData[i]);
        EXPECT_DOUBLE_EQ(data[n + i], 3 * g * originalData[n + i]);
        EXPECT_DOUBLE_EQ(variance[i], 9 * originalVariance[i]);
        EXPECT_DOUBLE_EQ(variance[n + i], 9 * g * g * originalVariance[n + i]);
    }
    EXPECT_TRUE(deconvolution.SumConvolved.empty()) << "freed by Finish";
}

TEST(TwoExpDeconvolution, RejectsAGridWithoutCandidates)
{
    using D = TwoExpDeconvolution<double, long double, long>;
    EXPECT_THROW(D(100, 0.1, 0.005, 0.08L, 0.02L, 0.2L, 5, 5), std::invalid_argument);
    EXPECT_THROW(D(100, 0.1, 0.005, 0.08L, 0.02L, 0.09L, 1, 3), std::invalid_argument);
    EXPECT_THROW(D(0, 0.1, 0.005, 0.08L, 0.02L, 0.2L, 1, 3), std::invalid_argument);
}
