#include "plugins/models/Fcsfit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <random>
#include <vector>

using namespace fcsfit;

namespace {

// The physical FCS curve, written here from the textbook form: N molecules
// in a 3-D Gaussian focus with structure factor a, components of fraction
// F_k and diffusion time T_k, and a triplet fraction Ft with its relaxation
// time Tt.
struct TTruth {
    double N = 5, a = 5;
    std::vector<double> F, T;  // fractions sum to 1
    bool triplet = false;
    double Ftrip = 0, Ttrip = 1;

    double G(double t) const
    {
        double diffusion = 0;
        for (std::size_t k = 0; k < F.size(); ++k)
            diffusion += F[k] / (1 + t / T[k]) / std::sqrt(1 + t / (a * a * T[k]));
        double g = diffusion / N;
        if (triplet) g *= 1 + Ftrip / (1 - Ftrip) * std::exp(-t / Ttrip);
        return 1 + g;
    }
};

// 120 lags from 1 µs to 1 s, in milliseconds, and a fixed-seed noise.
struct TCurve {
    std::vector<double> t, y, f, w, P;
    FcsTask task;

    TCurve(const TTruth& truth, double noise, unsigned seed)
    {
        const int count = 120;
        std::mt19937_64 rng(seed);
        std::normal_distribution<double> gauss(0.0, noise);
        for (int i = 0; i < count; ++i) {
            const double lag = 1e-3 * std::pow(1e6, i / double(count - 1));
            t.push_back(lag);
            y.push_back(truth.G(lag) + gauss(rng));
            w.push_back(noise * noise);
        }
        f.assign(count, 0.0);
        const int n = static_cast<int>(truth.F.size());
        P.assign(2 + 2 * n + (truth.triplet ? 2 : 0), 0.0);
        Bind(truth.triplet ? 2 : 1);
    }
    void Bind(int kind)
    {
        task.y = y.data();
        task.f = f.data();
        task.w = w.data();
        task.t = t.data();
        task.P = P.data();
        task.m = static_cast<int>(P.size());
        task.count = static_cast<int>(t.size());
        task.kind = kind;
    }
};

}  // namespace

TEST(FcsFit, RecoversSyntheticCurves)
{
    struct TCase {
        const char* what;
        TTruth truth;
    };
    const TCase cases[] = {
        {"one component", {5, 5, {1.0}, {0.1}, false, 0, 1}},
        {"one component with triplet", {5, 5, {1.0}, {0.1}, true, 0.2, 0.005}},
        {"two components", {3, 5, {0.6, 0.4}, {0.05, 5}, false, 0, 1}},
        {"two components with triplet", {3, 5, {0.6, 0.4}, {0.05, 5}, true, 0.25, 0.004}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TCurve curve(c.truth, 0.002, 17);
        TFcsFit fcs(curve.task);
        const long double best = FitFcs(fcs);
        ASSERT_TRUE(std::isfinite(best));
        // White noise of the stated variance: the measure sits near 1.
        EXPECT_LT(best, 1.5L);
        const std::vector<double>& P = curve.P;
        const std::size_t n = c.truth.F.size();
        EXPECT_NEAR(P[0], c.truth.N, 0.02 * c.truth.N) << "N";
        double sum = 0;
        for (std::size_t k = 0; k < n; ++k) {
            EXPECT_NEAR(P[2 + 2 * k], c.truth.F[k], 0.03) << "F" << k + 1;
            EXPECT_NEAR(P[3 + 2 * k], c.truth.T[k], 0.1 * c.truth.T[k]) << "T" << k + 1;
            sum += P[2 + 2 * k];
        }
        EXPECT_NEAR(sum, 1.0, 1e-12);
        if (c.truth.triplet) {
            EXPECT_NEAR(P[P.size() - 2], c.truth.Ftrip, 0.03) << "Ftrip";
        }
    }
}

// The tolerances above hold for most noise draws, not all: with the triplet
// the diffusion time's own spread reaches 10 % in about one draw of twenty.
// What must hold for every draw is that the fit finds a point at least as
// good as the truth it was generated from.
TEST(FcsFit, FitsAtLeastAsWellAsTheTruthForEveryNoiseDraw)
{
    const TTruth truths[] = {
        {5, 5, {1.0}, {0.1}, false, 0, 1},
        {5, 5, {1.0}, {0.1}, true, 0.2, 0.005},
        {3, 5, {0.6, 0.4}, {0.05, 5}, false, 0, 1},
        {3, 5, {0.6, 0.4}, {0.05, 5}, true, 0.25, 0.004},
        {10, 4, {0.5, 0.5}, {0.02, 0.5}, true, 0.15, 0.002},
    };
    for (const TTruth& truth : truths)
        for (unsigned seed = 100; seed < 110; ++seed) {
            TCurve curve(truth, 0.002, seed);
            double atTruth = 0;
            for (std::size_t i = 0; i < curve.t.size(); ++i) {
                const double r = (curve.y[i] - truth.G(curve.t[i])) / 0.002;
                atTruth += r * r;
            }
            atTruth /= static_cast<double>(curve.t.size());
            TFcsFit fcs(curve.task);
            const long double best = FitFcs(fcs);
            ASSERT_TRUE(std::isfinite(best));
            EXPECT_LE(best, atTruth + 1e-9) << truth.F.size() << " components, seed " << seed;
        }
}

// On an exact one-term curve the linearisation is exact, so the pre-fit
// returns the amplitude and time it was made from; only lags up to 1 ms
// count, so a spoiled tail changes nothing.
TEST(FcsFit, PreFitRecoversAnExactOneTermCurve)
{
    std::vector<double> t, y;
    for (int i = 0; i < 60; ++i) {
        t.push_back(1e-3 * std::pow(1e6, i / 59.0));
        y.push_back(t.back() <= 1 ? 1 + 0.25 / (1 + t.back() / 0.08) : 1e9);
    }
    long double A = 0, T = 0;
    const bool fitted = PureDiffusionPreFit<double, long double, long>(t.data(), y.data(), 60, 1.0, A, T);
    ASSERT_TRUE(fitted);
    EXPECT_NEAR(static_cast<double>(A), 0.25, 1e-12);
    EXPECT_NEAR(static_cast<double>(T), 0.08, 1e-12);

    // The monic root finder on (x − 2)(x + 3) = x² + x − 6 from 0 finds 2.
    const long double c[] = {-6, 1};
    EXPECT_NEAR(static_cast<double>(PolynomialRoot<long double, long>(c, 2)), 2.0, 1e-12);
}

TEST(FcsFit, LeavesTheCurveAndWeightsAsGiven)
{
    TTruth truth{3, 5, {0.6, 0.4}, {0.05, 5}, true, 0.25, 0.004};
    TCurve curve(truth, 0.002, 9);
    for (double& v : curve.y) v *= 3;  // far from 1, where y − 1 + 1 would round
    const std::vector<double> y = curve.y, w = curve.w, t = curve.t;
    TFcsFit fcs(curve.task);
    FitFcs(fcs);
    EXPECT_EQ(curve.y, y);
    EXPECT_EQ(curve.w, w);
    EXPECT_EQ(curve.t, t);
}

TEST(FcsFit, ComponentsComeOutInAscendingTime)
{
    TTruth truth{2, 4, {0.3, 0.7}, {3, 0.02}, false, 0, 1};
    TCurve curve(truth, 0.002, 5);
    TFcsFit fcs(curve.task);
    ASSERT_TRUE(std::isfinite(FitFcs(fcs)));
    EXPECT_LT(curve.P[3], curve.P[5]);
    EXPECT_NEAR(curve.P[2], 0.7, 0.03);
    EXPECT_NEAR(curve.P[3], 0.02, 0.002);
}

// The Jacobian rows the normal equations are built from equal central
// differences of the curve formula written in this test.
TEST(FcsFit, NormalEquationsCarryTheJacobianOfTheCurve)
{
    std::vector<double> P = {0, 3.0, 0.12, 0.4, 0.07, 6.0, 0.3, 0.01};  // a, F1, T1, F2, T2, A, tau
    // Extended precision, so that the differences are not lost to rounding.
    auto curve = [](const std::vector<long double>& p, long double t) {
        long double S = 0;
        for (int k = 0; k < 2; ++k) {
            const long double u = t / p[3 + 2 * k];
            S += p[2 + 2 * k] / ((1 + u) * std::sqrt(1 + u / (p[1] * p[1])));
        }
        return 1 + (1 + p[6] * std::exp(-t / p[7])) * S;
    };
    const std::vector<long double> at(P.begin(), P.end());
    for (double lag : {0.002, 0.05, 0.9, 20.0}) {
        // The second point only makes the task usable; its weight hides it.
        std::vector<double> t = {lag, 2 * lag}, y = {0, 0}, f = {0, 0}, w = {1, 1e300};
        FcsTask task{y.data(), f.data(), w.data(), t.data(), P.data(), 8, 2, 2};
        TFcsFit fcs(task);
        fcs.EvaluateCurve(f.data());
        ASSERT_NEAR(f[0], static_cast<double>(curve(at, lag)), 1e-14);
        std::vector<long double> M(64, 0.0L);
        fcs.BuildNormalEquations(M.data());
        for (int j = 0; j < 7; ++j) {
            std::vector<long double> up = at, down = at;
            const long double h = 1e-5L * at[j + 1];
            up[j + 1] += h;
            down[j + 1] -= h;
            const double numeric = static_cast<double>((curve(up, lag) - curve(down, lag)) / (2 * h));
            const long double analytic = M[(j + 1) * 8] / (f[0] - y[0]);
            EXPECT_NEAR(static_cast<double>(analytic), numeric, 1e-6 * std::fabs(numeric) + 1e-12)
                << "lag " << lag << " entry " << j;
            EXPECT_NEAR(static_cast<double>(M[(j + 1) * 8 + j + 1]), numeric * numeric,
                        1e-5 * numeric * numeric + 1e-12);
        }
    }
}

// A task the fitter cannot use, or a fit that yields nothing finite, leaves
// the caller's vector untouched and says so through a NaN result.
TEST(FcsFit, UnusableTasksKeepTheGivenValues)
{
    struct TCase {
        const char* what;
        void (*spoil)(TCurve&);
    };
    const TCase cases[] = {
        {"one point", [](TCurve& c) { c.task.count = 1; }},
        {"no points", [](TCurve& c) { c.task.count = 0; }},
        {"one weighted point", [](TCurve& c) { std::fill(c.w.begin() + 1, c.w.end(), 0.0); }},
        {"one lag up to 1 ms",
         [](TCurve& c) {
             for (std::size_t i = 1; i < c.t.size(); ++i) c.t[i] += 1;
         }},
        {"no lag up to 1 ms",
         [](TCurve& c) {
             for (double& t : c.t) t += 1;
         }},
        {"no correlation: singular pre-fit", [](TCurve& c) { std::fill(c.y.begin(), c.y.end(), 1.0); }},
        {"no run fits below the limit", [](TCurve& c) { std::fill(c.w.begin(), c.w.end(), 1e-30); }},
        {"not a number in the data", [](TCurve& c) { c.y[3] = std::nan(""); }},
        {"parameter count of no shape", [](TCurve& c) { c.task.m = 5; }},
        {"unknown kind", [](TCurve& c) { c.task.kind = 3; }},
    };
    const TTruth truth{5, 5, {1.0}, {0.1}, true, 0.2, 0.005};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TCurve curve(truth, 0.002, 3);
        const std::vector<double> defaults = {1, 5, 1, 1e-4, 0.1, 1e-5};
        curve.P = defaults;
        curve.Bind(2);
        c.spoil(curve);
        TFcsFit fcs(curve.task);
        EXPECT_TRUE(std::isnan(FitFcs(fcs)));
        EXPECT_EQ(curve.P, defaults);
    }
}

TEST(FcsFit, StartingTimesArePositiveAndSpreadAsDesigned)
{
    // The design's factors where they are positive; the fourth component at
    // the widest spread (1 − 2·0.85 < 0) is started below T instead.
    const long double spreads[] = {0.05L, 0.45L, 0.85L};
    const int steps[] = {1, 1, 2, 2, 3};
    for (long double s : spreads)
        for (long j = 0; j < 5; ++j) {
            const long double factor = 1 + (j % 2 == 0 ? 1 : -1) * steps[j] * s;
            const long double start = StartingTime<long double>(j, s, 2.0L);
            EXPECT_GT(start, 0) << j << " " << double(s);
            if (factor > 0) {
                EXPECT_EQ(start, 2.0L * factor) << j;
            } else {
                EXPECT_LT(start, 2.0L) << j;
            }
        }

    // And a five-component fit with the triplet runs through all three runs
    // to finite, ordered, normalised values.
    TTruth truth{4, 5, {0.2, 0.2, 0.2, 0.2, 0.2}, {0.01, 0.1, 1, 10, 100}, true, 0.2, 0.005};
    TCurve curve(truth, 0.002, 11);
    TFcsFit fcs(curve.task);
    ASSERT_TRUE(std::isfinite(FitFcs(fcs)));
    double sum = 0;
    for (int k = 0; k < 5; ++k) {
        EXPECT_GT(curve.P[3 + 2 * k], 0);
        if (k > 0) {
            EXPECT_GE(curve.P[3 + 2 * k], curve.P[1 + 2 * k]);
        }
        sum += curve.P[2 + 2 * k];
    }
    EXPECT_NEAR(sum, 1.0, 1e-12);
    EXPECT_NEAR(curve.P[0], 4.0, 0.1 * 4.0);
}

namespace {

// A one-parameter model whose normal equations the test scripts: the curve
// is x at two points with data ±1 (residual measure 1 + x²); from the
// `turn`-th build on, the step points uphill, or (huge) becomes absurdly long.
struct TScripted {
    std::vector<double> y = {1, -1}, f = {0, 0}, w = {1, 1}, t = {1, 2}, P = {0, 1.0};
    FcsTask Task{y.data(), f.data(), w.data(), t.data(), P.data(), 2, 2, 1};
    int builds = 0;
    int turn = 1;
    bool huge = false;
    std::vector<double> trials;

    void EvaluateCurve(double* b)
    {
        b[0] += P[1];
        b[1] += P[1];
    }
    void UnpackParameters(long double* x) { x[0] = P[1]; }
    void PackParameters(long double* x)
    {
        P[1] = static_cast<double>(x[0]);
        trials.push_back(P[1]);
    }
    void RestoreParameters(const long double* x) { P[1] = static_cast<double>(x[0]); }
    void BuildNormalEquations(long double* M)
    {
        const bool wrong = ++builds >= turn;
        M[3] = huge && wrong ? 1e-40L : 2.0L;
        M[2] = (wrong && !huge ? -1 : 1) * 2.0L * P[1];  // Σ (f − y)·1
    }
};

}  // namespace

TEST(FcsIterator, StopsLeaveTheBestAcceptedPoint)
{
    struct TCase {
        const char* what;
        int turn;
        bool huge;
        int code;
        double left;  // the accepted point the task must hold
    };
    const TCase cases[] = {
        // Every trial uphill: λ = 1 … 1e6 tried, then the damping limit.
        {"uphill from the start", 1, false, scDampingLimit, 1.0},
        // One accepted damped step (x: 1 → 0.5), then uphill.
        {"uphill after one step", 2, false, scDampingLimit, 0.5},
        {"divergence after one step", 2, true, scDiverged, 0.5},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TScripted model;
        model.turn = c.turn;
        model.huge = c.huge;
        Iterator<TScripted, long double, long> iterator(model, FcsIterationSettings);
        EXPECT_EQ(iterator.RunIterations(), c.code);
        EXPECT_EQ(model.P[1], c.left);
        EXPECT_NE(model.trials.back(), c.left);  // the last trial was worse
        EXPECT_EQ(model.f[0], c.left);           // the work curve is that of the point left
        EXPECT_EQ(iterator.Residual, 1 + static_cast<long double>(c.left) * c.left);
        if (c.code == scDampingLimit) {
            // λ = 1 … 1e6 on the first step; after an accepted step the next
            // step starts a tenth lower, at 0.1.
            EXPECT_EQ(model.trials.size(), c.turn == 1 ? 7u : 1u + 8u);
        }
    }
}
