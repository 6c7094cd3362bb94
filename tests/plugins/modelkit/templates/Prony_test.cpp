// The exponential estimate and its numerical pieces, checked against closed
// forms and sums written out here.

#include "plugins/modelkit/Prony.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>
#include <vector>

using Record = TTermObject<double, long>;
using Estimator = Exponent<Record, double, long double, long>;

namespace {

// An index that counts its steps and raises past a limit, so that a search
// that did not end within its bound fails instead of running on.
struct TCountingIndex {
    static inline long Steps = 0;
    static inline long Limit = 0;
    long Value = 0;

    TCountingIndex(long value) : Value(value) {}
    operator long() const { return Value; }
    TCountingIndex& operator++()
    {
        if (++Steps > Limit) throw std::runtime_error("the search ran past its limit");
        ++Value;
        return *this;
    }
    TCountingIndex& operator--()
    {
        --Value;
        return *this;
    }
};

}  // namespace

TEST(PolynomialRoots, FindsRealRootsNearestZeroFirstAndStoresThemLast)
{
    struct Case {
        const char* name;
        std::vector<long double> coefficients;  // z^n + c0 z^(n-1) + ...
        std::vector<double> stored;             // expected r[0 .. n-1]
        bool anyOrder;                          // only the set of roots is pinned
    };
    const Case cases[] = {
        {"z^2 - 3z + 2", {-3, 2}, {2, 1}, false},
        {"(z - 0.5)(z - 2)(z - 7)", {-9.5L, 18.5L, -7}, {7, 2, 0.5}, false},
        {"(z + 0.2)(z + 1)", {1.2L, 0.2L}, {-1, -0.2}, false},
        // P'(0) = 0: Newton's first step would divide by zero.
        {"z^2 - 1", {0, -1}, {-1, 1}, true},
        {"z^3 - 4z", {0, -4, 0}, {-2, 0, 2}, true},
    };
    for (const auto& c : cases) {
        const long n = static_cast<long>(c.coefficients.size());
        std::vector<long double> roots(n);
        EXPECT_EQ(PolynomialRoots(c.coefficients.data(), roots.data(), n, n), 0);
        std::vector<double> actual(roots.begin(), roots.end());
        if (c.anyOrder) std::sort(actual.begin(), actual.end());
        // Leaving a flat start costs step halvings, and the step factor is
        // kept for the rest of the root: fewer digits there.
        const double tolerance = c.anyOrder ? 1e-8 : 1e-12;
        for (long i = 0; i < n; ++i) EXPECT_NEAR(actual[i], c.stored[i], tolerance) << c.name << " root " << i;
    }
    // Complex roots are never reached on the real line: the search must still
    // end within its limits, and with finite numbers. Every step of a root of
    // degree d evaluates the polynomial once for the step and once per try
    // of its length (one, plus the halvings), each evaluation d index steps;
    // the index type counts them and gives up past that bound.
    using prony_detail::MaxHalvings;
    using prony_detail::MaxNewtonSteps;
    const long perDegree = 2 * MaxNewtonSteps + MaxHalvings + 1;
    TCountingIndex::Limit = 2 + (2 + 1) * perDegree + 2;  // copy, degrees 2 and 1, deflation
    TCountingIndex::Steps = 0;
    const std::vector<long double> complexPair = {0, 1};  // z^2 + 1
    std::vector<long double> roots(2);
    int result = -1;
    EXPECT_NO_THROW(result = PolynomialRoots(complexPair.data(), roots.data(), TCountingIndex(2), TCountingIndex(2)));
    EXPECT_EQ(result, 0);
    EXPECT_GT(TCountingIndex::Steps, 0);
    EXPECT_TRUE(std::isfinite(roots[0]) && std::isfinite(roots[1]));
}

TEST(CharacteristicPolynomial, MatchesTraceMinorsAndDeterminant)
{
    std::mt19937 random(23);
    std::uniform_real_distribution<double> value(-2.0, 2.0);
    for (int trial = 0; trial < 4; ++trial) {
        std::vector<long double> b(9);
        for (auto& v : b) v = value(random);
        if (trial == 3) b[2] = 0;  // no pivot in the first step: rows and columns are swapped
        const auto m = b;
        auto at = [&](int i, int j) { return m[i * 3 + j]; };
        const long double trace = at(0, 0) + at(1, 1) + at(2, 2);
        const long double minors = at(0, 0) * at(1, 1) - at(0, 1) * at(1, 0) + at(0, 0) * at(2, 2) -
                                   at(0, 2) * at(2, 0) + at(1, 1) * at(2, 2) - at(1, 2) * at(2, 1);
        const long double determinant = at(0, 0) * (at(1, 1) * at(2, 2) - at(1, 2) * at(2, 1)) -
                                        at(0, 1) * (at(1, 0) * at(2, 2) - at(1, 2) * at(2, 0)) +
                                        at(0, 2) * (at(1, 0) * at(2, 1) - at(1, 1) * at(2, 0));
        std::vector<long double> c(3), work(9);
        ASSERT_EQ(CharacteristicPolynomial(b.data(), c.data(), 3L, work.data()), 0) << trial;
        EXPECT_NEAR(static_cast<double>(c[0]), static_cast<double>(-trace), 1e-15) << trial;
        EXPECT_NEAR(static_cast<double>(c[1]), static_cast<double>(minors), 1e-15) << trial;
        EXPECT_NEAR(static_cast<double>(c[2]), static_cast<double>(-determinant), 1e-15) << trial;
    }
    // A last column of zeros leaves no pivot at all.
    std::vector<long double> b = {1, 2, 0, 3, 4, 0, 5, 6, 0}, c(3), work(9);
    EXPECT_EQ(CharacteristicPolynomial(b.data(), c.data(), 3L, work.data()), -2);
}

TEST(SolveNormalEquations, PlainAndShiftedSolvesOfATwoByTwoSystem)
{
    // G = [[g00, g01], [g10, g11]]: the plain solve is x = -g10 / g11.
    const std::vector<long double> g = {4, 2, 2, 3};
    {
        auto copy = g;
        long double x = 0;
        ASSERT_EQ(SolveNormalEquations(copy.data(), &x, 1L, 0.0L), 0);
        EXPECT_NEAR(static_cast<double>(x), -2.0 / 3.0, 1e-18);
    }
    // Shifted: rows scaled by their largest magnitude (4 and 3); lambda is the
    // smaller eigenvalue magnitude of the scaled matrix [[1, .5], [2/3, 1]].
    const long double a = 1, b = 0.5L, c = 2.0L / 3, d = 1;
    const long double mean = (a + d) / 2, root = std::sqrt((a - d) * (a - d) / 4 + b * c);
    const long double lambda = std::fmin(std::fabs(mean - root), std::fabs(mean + root));
    for (long double shift : {0.1L, 1.0L, 9.9L}) {
        auto copy = g;
        long double x = 0;
        ASSERT_EQ(SolveNormalEquations(copy.data(), &x, 1L, shift), 0);
        EXPECT_NEAR(static_cast<double>(x), static_cast<double>(-c / (d - shift * lambda)), 1e-15) << (double)shift;
    }
    std::vector<long double> zero(4, 0.0L);
    long double x = 0;
    EXPECT_EQ(SolveNormalEquations(zero.data(), &x, 1L, 0.0L), -2);
    zero.assign(4, 0.0L);
    EXPECT_EQ(SolveNormalEquations(zero.data(), &x, 1L, 0.5L), -2);
}

// The form with the caller's scratch is the one the estimate and the FCS fit
// call in their loops. G is built around a known solution x*: with
// G = [[g00, b'], [b, H]] and b = -H x* the plain solve must return x*.
TEST(SolveNormalEquations, CallerScratchSolvesAsTheAllocatingForm)
{
    const long n = 3;
    const long double H[3][3] = {{4, 1, 0.5L}, {1, 3, 1}, {0.5L, 1, 2}};
    const long double expected[3] = {0.5L, -1, 2};
    std::vector<long double> g(16, 0.0L);
    g[0] = 7;
    for (long i = 0; i < n; ++i) {
        long double b = 0;
        for (long j = 0; j < n; ++j) {
            g[(i + 1) * 4 + j + 1] = H[i][j];
            b -= H[i][j] * expected[j];
        }
        g[(i + 1) * 4] = g[i + 1] = b;
    }
    std::vector<long> order(n);
    std::vector<long double> work(ShiftedSolveWorkSize(n));
    {
        auto copy = g;
        std::vector<long double> x(n);
        ASSERT_EQ(
            SolveNormalEquations(copy.data(), x.data(), n, 0.0L, order.data(), static_cast<long double*>(nullptr)), 0);
        for (long i = 0; i < n; ++i) EXPECT_NEAR(static_cast<double>(x[i]), static_cast<double>(expected[i]), 1e-17);
    }
    // Shifted solves in the caller's memory, reused from one shift to the
    // next as the scan does, agree to the last bit with fresh ones.
    for (long double shift : {0.1L, 2.5L, 9.9L}) {
        auto mine = g, fresh = g;
        std::vector<long double> x(n), y(n);
        ASSERT_EQ(SolveNormalEquations(mine.data(), x.data(), n, shift, order.data(), work.data()), 0);
        ASSERT_EQ(SolveNormalEquations(fresh.data(), y.data(), n, shift), 0);
        for (long i = 0; i < n; ++i) EXPECT_EQ(x[i], y[i]) << static_cast<double>(shift);
    }
    // Without the memory it needs the solve refuses to run.
    auto copy = g;
    std::vector<long double> x(n);
    EXPECT_EQ(SolveNormalEquations(copy.data(), x.data(), n, 0.5L, order.data(), static_cast<long double*>(nullptr)),
              -1);
    EXPECT_EQ(SolveNormalEquations(copy.data(), x.data(), n, 0.0L, static_cast<long*>(nullptr), work.data()), -1);
}

TEST(MeanWeightedResidual, SkipsPointsWithoutWeightAndBeforeTheStart)
{
    // Two curves of three points; start 1 leaves out each curve's first point.
    const double y[] = {100, 10, 20, 50, 30, 40};
    const double f[] = {0, 12, 20, 0, 27, 44};
    const double w[] = {1, 4, 0, 1, 9, 16};
    // (2^2/4 + 3^2/9 + 4^2/16) / 3 = 1
    EXPECT_DOUBLE_EQ(static_cast<double>(MeanWeightedResidual<double, long double, long>(y, f, w, 2L, 3L, 1L)), 1.0);
    const double none[] = {0, 0, 0, 0, 0, 0};
    EXPECT_EQ((MeanWeightedResidual<double, long double, long>(y, f, none, 2L, 3L, 0L)), 0.0L);
}

namespace {

// A record over owned arrays for curves of count points.
struct Problem {
    Problem(long count, long curves, int terms, double step, int extra = 0)
        : y(count * curves), work(count * curves), variance(count * curves), values(2 * terms * curves + extra, -7.0)
    {
        record.Y = y.data();
        record.Work = work.data();
        record.Variance = variance.data();
        record.Count = count;
        record.Curves = curves;
        record.TimeStep = step;
        record.TimeOffset = 0;
        record.ValueCount = 2 * terms * curves + extra;
        record.Values = values.data();
        record.Settings[0] = 1;
        record.Settings[1] = 1;
        record.Settings[2] = 0;
    }
    long double Estimate()
    {
        Estimator estimator(record);
        return EstimateExponentials(estimator);
    }
    std::vector<double> y, work, variance, response, values;
    Record record;
};

// Sum of a_j exp(-t / tau_j) sampled at i * step.
void FillDecay(Problem& p, long curve, const std::vector<std::pair<double, double>>& terms)
{
    for (long i = 0; i < p.record.Count; ++i) {
        long double sum = 0;
        for (const auto& [a, tau] : terms) sum += a * std::exp(-i * static_cast<long double>(p.record.TimeStep) / tau);
        p.y[curve * p.record.Count + i] = static_cast<double>(sum);
        p.variance[curve * p.record.Count + i] = static_cast<double>(sum);
    }
}

}  // namespace

TEST(EstimateExponentials, NoiseFreeDecaysGiveTheirAmplitudesAndDecayTimes)
{
    {
        Problem p(200, 1, 1, 0.05);
        FillDecay(p, 0, {{1000, 2}});
        const long double criterion = p.Estimate();
        EXPECT_FALSE(PronyEstimateFailed(criterion));
        EXPECT_NEAR(p.values[0], 1000, 1e-5);
        EXPECT_NEAR(p.values[1], 2, 1e-8);
    }
    {
        Problem p(200, 1, 2, 0.05, 1);
        FillDecay(p, 0, {{600, 1}, {400, 5}});
        EXPECT_FALSE(PronyEstimateFailed(p.Estimate()));
        // The longest decay is found first and stored last. Simpson's rule
        // limits the relation to about eight digits, hence relative 1e-6.
        EXPECT_NEAR(p.values[0], 600, 1e-6 * 600);
        EXPECT_NEAR(p.values[1], 1, 1e-6);
        EXPECT_NEAR(p.values[2], 400, 1e-6 * 400);
        EXPECT_NEAR(p.values[3], 5, 1e-6 * 5);
        EXPECT_EQ(p.values[4], -7.0) << "entries past the terms are inputs and stay";
        // Work holds the winning model curve.
        for (long i = 0; i < 200; ++i) EXPECT_NEAR(p.work[i], p.y[i], 1e-6 * p.y[0]) << i;
    }
}

TEST(EstimateExponentials, CurvesShareDecayTimesAndKeepTheirAmplitudes)
{
    Problem p(200, 2, 2, 0.05);
    FillDecay(p, 0, {{600, 1}, {400, 5}});
    FillDecay(p, 1, {{-150, 1}, {900, 5}});
    EXPECT_FALSE(PronyEstimateFailed(p.Estimate()));
    // Term j of curve c: amplitude at 2 (Curves j + c), decay time next.
    const double expected[] = {600, 1, -150, 1, 400, 5, 900, 5};
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(p.values[i], expected[i], 1e-6 * std::fabs(expected[i])) << i;
}

TEST(EstimateExponentials, DecaysConvolvedWithAResponse)
{
    const long n = 400;
    const double h = 0.025;
    Problem p(n, 1, 2, h);
    p.response.assign(n, 0.0);
    for (long i = 0; i < n; ++i) p.response[i] = 100 * std::exp(-std::pow((i * h - 0.6) / 0.1, 2));
    // Trapezoid convolution of the response with each exponential, written out.
    const std::pair<double, double> terms[] = {{3, 0.7}, {1.5, 3.0}};
    for (long i = 0; i < n; ++i) {
        long double sum = 0;
        for (const auto& [a, tau] : terms)
            for (long k = 0; k <= i && i > 0; ++k)
                sum += ((k == 0 || k == i) ? 0.5L : 1.0L) * h * a * p.response[k] * std::exp(-(i - k) * h / tau);
        p.y[i] = static_cast<double>(sum);
        p.variance[i] = static_cast<double>(sum) + 1;
    }
    p.record.Response = p.response.data();
    p.record.Settings[1] = 2;
    EXPECT_FALSE(PronyEstimateFailed(p.Estimate()));
    // The integral relation holds for the continuous convolution; the
    // sampled one differs by the discretisation error of the rules.
    EXPECT_NEAR(p.values[0], 3, 3e-3 * 3);
    EXPECT_NEAR(p.values[1], 0.7, 3e-3 * 0.7);
    EXPECT_NEAR(p.values[2], 1.5, 3e-3 * 1.5);
    EXPECT_NEAR(p.values[3], 3.0, 3e-3 * 3.0);
}

TEST(EstimateExponentials, AFailedEstimateLeavesTheValuesAlone)
{
    struct Case {
        const char* name;
        long count;
        int terms;
        double spoiled;  // written into point 5 of a clean decay, 0 for none
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"zero data", 100, 2, 0},
        {"too few points", 2, 1, 0},
        {"no terms", 100, 0, 0},
        {"not a number in the data", 100, 2, nan},
        {"infinite data", 100, 1, std::numeric_limits<double>::infinity()},
    };
    for (const auto& c : cases) {
        Problem p(c.count, 1, c.terms, 0.1, 1);
        if (c.spoiled != 0) {
            FillDecay(p, 0, {{600, 1}, {400, 5}});
            p.y[5] = c.spoiled;
        }
        const auto before = p.values;
        const long double criterion = p.Estimate();
        EXPECT_EQ(criterion, 1e30L) << c.name;
        EXPECT_TRUE(PronyEstimateFailed(criterion)) << c.name;
        EXPECT_EQ(p.values, before) << c.name;
    }
}

TEST(EstimateExponentials, KeepsTheBestCandidateOverTheShifts)
{
    // Poisson-like noise on two decays: every shift gives some candidate, and
    // the estimate keeps the one with the smallest criterion, never worse than
    // the plain solve alone.
    std::mt19937 random(31);
    Problem p(256, 1, 2, 0.05);
    FillDecay(p, 0, {{600, 1}, {400, 5}});
    for (auto& v : p.y) v = std::max(0.0, v + std::normal_distribution<double>(0.0, std::sqrt(v))(random));
    for (long i = 0; i < 256; ++i) p.variance[i] = std::max(1.0, p.y[i]);
    Problem plainOnly = p;
    plainOnly.record.Y = plainOnly.y.data();
    plainOnly.record.Work = plainOnly.work.data();
    plainOnly.record.Variance = plainOnly.variance.data();
    plainOnly.record.Values = plainOnly.values.data();

    const long double best = p.Estimate();
    ASSERT_FALSE(PronyEstimateFailed(best));
    Estimator estimator(plainOnly.record);
    TPronySettings plain;
    plain.ShiftLimit = plain.ShiftStep;  // d = 0 only
    const long double plainCriterion = EstimateExponentials(estimator, plain);
    ASSERT_FALSE(PronyEstimateFailed(plainCriterion));
    EXPECT_LE(best, plainCriterion);
    // The returned criterion is that of the values written.
    EXPECT_NEAR(static_cast<double>(best),
                static_cast<double>(MeanWeightedResidual<double, long double, long>(p.y.data(), p.work.data(),
                                                                                    p.variance.data(), 1L, 256L, 0L)),
                1e-12);
    EXPECT_NEAR(p.values[1], 1, 0.2);
    EXPECT_NEAR(p.values[3], 5, 1.0);
}

TEST(EstimateExponentials, TailBelowTheCutOffDoesNotEnterTheEquations)
{
    // The same decay with garbage past the point where it has fallen below
    // 1e-4 of its peak gives the same estimate as the clean curve.
    Problem clean(400, 1, 1, 0.05);
    FillDecay(clean, 0, {{1000, 1}});
    Problem dirty = clean;
    dirty.record.Y = dirty.y.data();
    dirty.record.Work = dirty.work.data();
    dirty.record.Variance = dirty.variance.data();
    dirty.record.Values = dirty.values.data();
    // 1000 exp(-t) < 0.1 from t = 9.22 on, i.e. from point 185.
    for (long i = 200; i < 400; ++i) {
        dirty.y[i] = 50 + (i % 7);
        dirty.variance[i] = 0;  // and out of the criterion
        clean.variance[i] = 0;
    }
    clean.Estimate();
    dirty.Estimate();
    EXPECT_NEAR(dirty.values[0], clean.values[0], 1e-9 * 1000);
    EXPECT_NEAR(dirty.values[1], clean.values[1], 1e-9);
}
