// Convolution templates against sums written out point by point here.

#include "plugins/modelkit/Convolution.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// Each test seeds its own generator, so its curves repeat from run to run; values lie in [0, 100),
// and successive calls continue the same stream, so f and h differ.
std::vector<double> RandomCurve(std::mt19937& random, int n)
{
    std::uniform_real_distribution<double> value(0.0, 100.0);
    std::vector<double> curve(static_cast<std::size_t>(n));
    for (double& v : curve) v = value(random);
    return curve;
}

// Trapezoid rule over k = 0..i of f[k] h[i-k]: end points half weight.
// firstWeight is the weight of f[0]'s term beyond the trapezoid.
std::vector<long double> Trapezoid(const std::vector<double>& f, const std::vector<long double>& h, double width,
                                   long double firstExtra)
{
    const std::size_t n = f.size();
    std::vector<long double> out(n, 0.0L);
    for (std::size_t i = 0; i < n; ++i) {
        long double sum = 0;
        for (std::size_t k = 0; k <= i; ++k) {
            // A lone term at i == 0 weighs nothing, so out[0] comes only from the extra term; for
            // i == 2 the sum is 0.5 f[0] h[2] + f[1] h[1] + 0.5 f[2] h[0].
            const long double weight = (i > 0 && (k == 0 || k == i)) ? 0.5L : (i == 0 ? 0.0L : 1.0L);
            sum += weight * f[k] * h[i - k];
        }
        // The extra weight always multiplies f[0] h[i]: with 0.25 and i == 0, out[0] is width *
        // 0.25 f[0] h[0].
        out[i] = width * (sum + firstExtra * f[0] * h[i]);
    }
    return out;
}

// The reference sums take h in long double, so they carry extended precision throughout.
std::vector<long double> Widen(const std::vector<double>& curve)
{
    return {curve.begin(), curve.end()};
}

// A unit-amplitude sampled kernel, e[0] = 1 and e[i] = exp(-i width / tau), built in long double
// for the reference sums.
std::vector<long double> Exponential(int n, double width, long double tau)
{
    std::vector<long double> e(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) e[static_cast<std::size_t>(i)] = std::exp(-i * static_cast<long double>(width) / tau);
    return e;
}

// The bound is relative to the reference; the 1e-300 keeps it positive, so a zero reference asks
// for an essentially exact zero.
template <typename Curve, typename Expected>
void ExpectClose(const Curve& actual, const Expected& expected, double relative)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        const double reference = static_cast<double>(expected[i]);
        EXPECT_NEAR(actual[i], reference, relative * (std::fabs(reference) + 1e-300)) << "point " << i;
    }
}

}  // namespace

TEST(Convolution, TrapezoidWithAndWithoutFirstQuarterWeight)
{
    std::mt19937 random(7);
    const int n = 64;
    const double width = 0.05;
    const auto f = RandomCurve(random, n);
    const auto h = RandomCurve(random, n);
    for (int mode : {0, 1}) {
        const auto expected = Trapezoid(f, Widen(h), width, mode == 1 ? 0.25L : 0.0L);
        std::vector<double> plain(n), extended(n);
        // The return value is the number of points written, here all n.
        EXPECT_EQ((Convolution<double, double, long>(width, n).Convolve(f.data(), h.data(), plain.data(), mode)), n);
        Convolution<double, long double, long>(width, n).Convolve(f.data(), h.data(), extended.data(), mode);
        ExpectClose(plain, expected, 1e-13);
        // Extended arithmetic leaves only the final rounding to double.
        ExpectClose(extended, expected, 3e-16);
        // Mode 0 has no term at the first point, so the result there is exactly zero, not merely
        // small.
        if (mode == 0) {
            EXPECT_EQ(plain[0], 0.0);
        }
    }
}

TEST(ExpConvolution, EqualsTheTrapezoidWithASampledExponential)
{
    std::mt19937 random(11);
    const int n = 200;
    const double width = 0.05;
    const long double tau = 1.7L;
    const double amplitude = 2.5;
    const auto f = RandomCurve(random, n);
    const auto kernel = Exponential(n, width, tau);
    for (int firstPoint : {1, 0}) {
        // Flag 1 is the trapezoid itself; flag 0 gives f[0] its full weight.
        auto expected = Trapezoid(f, kernel, width, firstPoint == 1 ? 0.0L : 0.5L);
        // The reference kernel has unit amplitude, so the expected curve is scaled afterwards.
        for (auto& v : expected) v *= amplitude;
        std::vector<double> plain(n), extended(n);
        ExpConvolution<double, double, long>(width, n).Convolve(f.data(), amplitude, static_cast<double>(tau),
                                                                plain.data(), firstPoint);
        ExpConvolution<double, long double, long>(width, n).Convolve(f.data(), amplitude, tau, extended.data(),
                                                                     firstPoint);
        ExpectClose(plain, expected, 1e-12);
        ExpectClose(extended, expected, 4e-16);
    }
}

TEST(ExpConvolution, PulseGivesTheSampledExponentialAndWorksInPlace)
{
    const int n = 50;
    const double width = 0.1, tau = 0.8, amplitude = 3.0;
    std::vector<double> pulse(n, 0.0);
    pulse[0] = 1.0;
    // Filled with -1 so that a point the call leaves unwritten cannot pass as zero.
    std::vector<double> out(n, -1.0);
    const ExpConvolution<double, long double, long> convolution(width, n);
    convolution.Convolve(pulse.data(), amplitude, tau, out.data(), 1);
    EXPECT_EQ(out[0], 0.0);
    // A unit pulse at f[0] is an end point of every sum, so it keeps half weight: out[i] =
    // amplitude * width / 2 * exp(-i width / tau), and out[0] is zero.
    for (int i = 1; i < n; ++i) EXPECT_NEAR(out[i], amplitude * width / 2 * std::exp(-i * width / tau), 1e-15) << i;

    std::mt19937 random(3);
    auto row = RandomCurve(random, n);
    std::vector<double> separate(n);
    convolution.Convolve(row.data(), amplitude, tau, separate.data(), 1);
    // Input and output are the same buffer here, and the result must match the separate call bit
    // for bit.
    convolution.Convolve(row.data(), amplitude, tau, row.data(), 1);
    EXPECT_EQ(row, separate);
}

TEST(ConvolveWithExponential, RowsUseTheirOwnOrPairedLifetimes)
{
    std::mt19937 random(5);
    const int n = 40, rows = 4;
    const double width = 0.2;
    const std::vector<double> taus = {0.5, 1.5, 4.0, 9.0};
    const auto original = RandomCurve(random, n * rows);
    for (int paired : {0, 1}) {
        // The call overwrites its buffer, so each pass starts from a fresh copy.
        auto data = original;
        ConvolveWithExponential(data.data(), taus.data(), rows, n, width, paired);
        for (int r = 0; r < rows; ++r) {
            const std::vector<double> row(original.begin() + r * n, original.begin() + (r + 1) * n);
            // Unpaired, row r uses taus[r]; paired, rows 2k and 2k + 1 share taus[k], so rows 0
            // and 1 use 0.5 and rows 2 and 3 use 1.5.
            const long double tau = taus[static_cast<std::size_t>(paired ? r / 2 : r)];
            // Each row is compared with the plain trapezoid against a unit-amplitude exponential,
            // with no extra first-point weight.
            const auto expected = Trapezoid(row, Exponential(n, width, tau), width, 0.0L);
            const std::vector<double> actual(data.begin() + r * n, data.begin() + (r + 1) * n);
            SCOPED_TRACE(testing::Message() << "paired " << paired << " row " << r);
            ExpectClose(actual, expected, 1e-12);
        }
    }
}
