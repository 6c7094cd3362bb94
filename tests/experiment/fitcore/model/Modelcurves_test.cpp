// Model curves: the convolution, the convolved, reference-convolved and
// polarised curves of the test model plug-in, background and constant
// terms. Every expected curve is computed here from the formulas directly.

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "Modelsupport.h"

namespace {

// The trapezoid convolution written as a weighted sum over the unconvolved
// curve: weight 1/2 at both ends, plus 1/4 on the term with the first
// response sample.
std::vector<double> Trapezoid(const std::vector<double>& f, const double* h, int n, double w)
{
    std::vector<double> g(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) {
        double sum = 0;
        for (int i = 0; i <= k; ++i) {
            double weight = (i == 0 || i == k) ? 0.5 : 1.0;
            if (k == 0) weight = 0;  // a single point has no interval
            if (i == k) weight += 0.25;
            sum += weight * f[static_cast<std::size_t>(i)] * h[k - i];
        }
        g[static_cast<std::size_t>(k)] = w * sum;
    }
    return g;
}

void ExpectNear(const double* actual, const std::vector<double>& expected, double relative, const char* what)
{
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const double tolerance = relative * std::max(1.0, std::fabs(expected[i]));
        ASSERT_NEAR(actual[i], expected[i], tolerance) << what << " at " << i;
    }
}

// A * exp(-(i + shift) w / tau) + B over n points.
std::vector<double> Decay(double a, double tau, double b, int n, double w, double shift = 0)
{
    std::vector<double> f(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) f[static_cast<std::size_t>(i)] = a * std::exp(-(i + shift) * w / tau) + b;
    return f;
}

}  // namespace

TEST(ConvolveWithIrf, MatchesTheTrapezoidSumForADeltaAndForRandomData)
{
    const double w = 0.05;
    // A delta response: the curve scaled by 3/4, the first point by 1/4.
    std::vector<double> f = {2, 4, 6, 8};
    std::vector<double> delta = {1, 0, 0, 0};
    ConvolveWithIrf(f.data(), delta.data(), 4, 0, w);
    EXPECT_DOUBLE_EQ(f[0], w * 0.25 * 2);
    for (int k = 1; k < 4; ++k) EXPECT_DOUBLE_EQ(f[static_cast<std::size_t>(k)], w * 0.75 * 2 * (k + 1));

    std::mt19937 random(7);
    std::uniform_real_distribution<double> value(-1, 1);
    for (int n : {1, 2, 3, 17, 200}) {
        std::vector<double> curve(static_cast<std::size_t>(n)), response(static_cast<std::size_t>(n));
        for (double& v : curve) v = value(random);
        for (double& v : response) v = value(random);
        const std::vector<double> expected = Trapezoid(curve, response.data(), n, w);
        ConvolveWithIrf(curve.data(), response.data(), n, 0, w);
        ExpectNear(curve.data(), expected, 1e-12, "random");
    }
}

TEST(ConvolveWithIrf, SkippedPointsAreZeroAndTheSkipIsClamped)
{
    const int n = 8;
    const std::vector<double> h(n, 1.0);
    const std::vector<double> original = {1, 2, 3, 4, 5, 6, 7, 8};
    const std::vector<double> full = Trapezoid(original, h.data(), n, 1);
    const struct {
        int skip;
        int zeros;
    } cases[] = {{5, 5}, {n, n}, {n + 100, n}, {-3, 0}};
    for (const auto& c : cases) {
        std::vector<double> f = original;
        ConvolveWithIrf(f.data(), h.data(), n, c.skip, 1);
        for (int i = 0; i < n; ++i) {
            const double expected = i < c.zeros ? 0.0 : full[static_cast<std::size_t>(i)];
            EXPECT_DOUBLE_EQ(f[static_cast<std::size_t>(i)], expected) << "skip " << c.skip << " point " << i;
        }
    }
    ConvolveWithIrf(nullptr, nullptr, 0, 0, 1);  // nothing to touch
}

TEST(ConvolveWithIrf, AResponseWithZeroEndsGivesTheTrapezoidSum)
{
    // The non-zero stretch of the response at the start, in the middle, at
    // the end, as one point, with zeros inside it, only at h[0], nowhere;
    // with and without skipped points.
    const double w = 0.05;
    struct TCase {
        int n;
        int from, to;  // h[from .. to] non-zero
        bool gap;      // h zero in the middle of that stretch
    };
    const TCase cases[] = {{64, 0, 5, false},   {64, 1, 1, false},   {64, 20, 27, false}, {64, 20, 27, true},
                           {64, 58, 63, false}, {64, 63, 63, false}, {64, 0, 0, false},   {64, 1, 63, true},
                           {64, -1, -1, false}, {2, 1, 1, false},    {1, 0, 0, false},    {5, 2, 3, false},
                           {203, 3, 40, false}};
    std::mt19937 random(11);
    std::uniform_real_distribution<double> value(-1, 1);
    for (const TCase& c : cases)
        for (int skip : {0, 1, 3}) {
            std::vector<double> curve(static_cast<std::size_t>(c.n)), response(static_cast<std::size_t>(c.n), 0.0);
            for (double& v : curve) v = value(random);
            for (int j = c.from; j >= 0 && j <= c.to; ++j) response[static_cast<std::size_t>(j)] = value(random);
            if (c.gap)
                std::fill(response.begin() + (c.from + c.to) / 2, response.begin() + (c.from + c.to) / 2 + 3, 0.0);
            std::vector<double> expected = Trapezoid(curve, response.data(), c.n, w);
            std::fill(expected.begin(), expected.begin() + std::min(skip, c.n), 0.0);
            ConvolveWithIrf(curve.data(), response.data(), c.n, skip, w);
            SCOPED_TRACE("n " + std::to_string(c.n) + ", response " + std::to_string(c.from) + ".." +
                         std::to_string(c.to) + (c.gap ? " with a gap" : "") + ", skip " + std::to_string(skip));
            ExpectNear(curve.data(), expected, 1e-12, "short response");
            if (c.from < 0) {
                for (double v : curve) ASSERT_EQ(v, 0.0);
            }
        }
}

TEST_F(PluginModelTest, AShortShiftedResponseConvolvesLikeTheWholeWindow)
{
    // A response on a flat scatter level that "b" removes, so that only a
    // bump of six channels is left; the bump near the window start, in the
    // middle and at the end, moved by whole and fractional shifts, also out
    // of the window.
    auto ds = MakeDataSet({.convolution = true}, 96, 6, 89);
    Model->AddDataSet(ds.get());
    const int n = 84;
    const double w = 0.05;
    P("b")->SetValue(0.3);
    P("c")->SetValue(1.5);
    for (int bump : {7, 40, 84})
        for (double delta : {0.0, 2.5, -1.5, 4.0, -60.0}) {
            for (int j = 0; j < 96; ++j) ds->ScatterCurve[j] = 0.2;
            for (int j = 0; j < 6; ++j) ds->ScatterCurve[bump + j] = 1.0 + j % 3;
            P("Delta")->SetValue(delta);
            Model->CalculateCurves();
            SCOPED_TRACE("bump at " + std::to_string(bump) + ", shift " + std::to_string(delta));
            const double* response = Model->IrfWork + 6;
            const int nonZero =
                static_cast<int>(std::count_if(response, response + n, [](double v) { return v != 0; }));
            ASSERT_LE(nonZero, 8);
            std::vector<double> expected = Trapezoid(Decay(1000, 2, 0, n, w), response, n, w);
            for (double& v : expected) v += 1.5;
            ExpectNear(ds->ThTotal, expected, 1e-12, "convolved");
            if (nonZero == 0) {
                for (int i = 0; i < n; ++i) ASSERT_EQ(ds->ThTotal[i], 1.5) << i;
            }
        }
}

TEST_F(PluginModelTest, TheNormalizationSumIsTheSumOfTheConvolvedCurve)
{
    // The normalisation computes only the sum of a convolved curve; it must
    // be the sum of the curve itself, whatever the skip, the response and
    // the kind of convolution.
    struct TCase {
        const char* what;
        TDataSetFlags flags;
        int multiexcitationStart;  // < 0: none
        double level;              // "b"
    };
    const TCase cases[] = {
        {"convolved", {.convolution = true, .background = true}, -1, 0},
        {"sparse response", {.convolution = true}, -1, 0.85},
        {"no response left", {.convolution = true}, -1, 5},
        {"skip 1", {.convolution = true}, 5, 0},
        {"skip 6", {.convolution = true}, 10, 0},
        {"start before the window", {.convolution = true}, 1, 0},
        {"reference", {.convolution = true, .reference = true}, -1, 0.5},
        {"polarized", {.convolution = true, .polarization = true, .background = true}, -1, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto ds = MakeDataSet(c.flags, 70, 4, 65);
        if (c.multiexcitationStart >= 0) {
            ds->SetIsMultiexcitation(true);
            ds->MultiexcitationStartChannel = c.multiexcitationStart;  // the setter refuses a start before the window
        }
        Model->AddDataSet(ds.get());
        for (const char* name : {"b", "Delta", "Gamma", "Gamma_par", "Gamma_perp", "c", "c_par", "c_perp", "tau_ref"})
            if (TParameter* parameter = P(name)) parameter->SetValue(1.25);
        if (TParameter* level = P("b")) level->SetValue(c.level);
        if (TParameter* reference = P("tau_ref")) reference->SetValue(0.7);
        P("tau")->SetValue(1.3);
        P("B")->SetValue(4);
        Model->CalculateAllCurves();
        const double expected = std::accumulate(ds->ThTotal, ds->ThTotal + 62, 0.0);
        const double sum = Model->NormalizationCurveSum();
        EXPECT_NEAR(sum, expected, 1e-12 * std::fabs(expected));
        // The curve itself is left alone.
        EXPECT_EQ(std::accumulate(ds->ThTotal, ds->ThTotal + 62, 0.0), expected);
        Model->RemoveDataSet(ds.get());
    }
}

TEST_F(PluginModelTest, PlainCurveCarriesTheConstantAndTheBackground)
{
    auto ds = MakeDataSet({.background = true}, 40, 5, 34);
    Model->AddDataSet(ds.get());
    EXPECT_EQ(ParameterNames(*Model), (std::vector<std::string>{"Gamma", "c", "A", "tau", "B"}));
    P("Gamma")->SetValue(3);
    P("c")->SetValue(2);
    Model->CalculateCurves();
    std::vector<double> expected = Decay(1000, 2, 0, 30, 0.05);
    for (int i = 0; i < 30; ++i) expected[static_cast<std::size_t>(i)] += 3 * ds->BackgroundCurve[5 + i] + 2;
    ExpectNear(ds->ThTotal, expected, 1e-12, "plain");

    // Another kind of curve gets neither term.
    ds->SetCharacteristic(chCorrelation);
    Model->CalculateCurves();
    ExpectNear(ds->ThTotal, Decay(1000, 2, 0, 30, 0.05), 1e-12, "correlation");

    // "Use background" off drops the background term only.
    ds->SetCharacteristic(chDecay);
    Model->SetUseBackground(false);
    Model->CalculateCurves();
    ExpectNear(ds->ThTotal, Decay(1000, 2, 2, 30, 0.05), 1e-12, "no background");
}

TEST_F(PluginModelTest, ConvolvedCurveUsesTheShiftedResponseBelowItsScatterLevel)
{
    auto ds = MakeDataSet({.convolution = true}, 64, 6, 57);
    Model->AddDataSet(ds.get());
    const int n = 52;
    const double w = 0.05;
    P("Delta")->SetValue(2);
    P("b")->SetValue(0.4);
    P("c")->SetValue(1.5);
    Model->CalculateCurves();

    // The response moved two channels up, then lowered by b and cut at 0.
    std::vector<double> response(64, 0.0);
    for (int j = 2; j < 64; ++j) response[static_cast<std::size_t>(j)] = std::max(0.0, ds->ScatterCurve[j - 2] - 0.4);
    for (int j = 0; j < 2; ++j) response[static_cast<std::size_t>(j)] = 0;
    std::vector<double> expected = Trapezoid(Decay(1000, 2, 0, n, w), response.data() + 6, n, w);
    for (double& v : expected) v += 1.5;
    ExpectNear(ds->ThTotal, expected, 1e-12, "convolved");

    // A scatter level above the whole response leaves nothing to convolve.
    P("b")->SetValue(5);
    Model->CalculateCurves();
    for (int j = 0; j < Model->IrfWorkLength; ++j) ASSERT_EQ(Model->IrfWork[j], 0.0);
    for (int i = 0; i < n; ++i) ASSERT_DOUBLE_EQ(ds->ThTotal[i], 1.5);

    // Multi-excitation: the points before its start channel are 0.
    P("b")->SetValue(0);
    ds->SetIsMultiexcitation(true);
    ds->SetMultiexcitationStartChannel(11);
    Model->CalculateCurves();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(ds->ThTotal[i], 1.5) << i;
    EXPECT_GT(ds->ThTotal[5], 1.5);
}

TEST_F(PluginModelTest, ReferenceConvolutionFollowsTheReferenceDyeFormula)
{
    auto ds = MakeDataSet({.convolution = true, .reference = true}, 48, 3, 42);
    Model->AddDataSet(ds.get());
    ASSERT_NE(P("tau_ref"), nullptr);
    EXPECT_EQ(P("tau_ref")->Value, 1);
    EXPECT_EQ(P("tau_ref")->LeftMargin, 0);
    EXPECT_EQ(P("tau_ref")->RightMargin, 10000);
    P("tau_ref")->SetValue(0.7);
    const int n = 40;
    const double w = 0.05;
    Model->CalculateCurves();

    // F = I(0) R + R (x) (dI/dt + I / tau_ref), dI/dt by a 0.1-channel step.
    const std::vector<double> now = Decay(1000, 2, 0, n, w);
    const std::vector<double> later = Decay(1000, 2, 0, n, w, 0.1);
    std::vector<double> source(static_cast<std::size_t>(n));
    for (std::size_t i = 0; i < source.size(); ++i) source[i] = (later[i] - now[i]) / (w * 0.1) + now[i] / 0.7;
    const double* response = ds->ScatterCurve + 3;
    std::vector<double> expected = Trapezoid(source, response, n, w);
    for (int i = 0; i < n; ++i) expected[static_cast<std::size_t>(i)] += now[0] * response[i];
    ExpectNear(ds->ThTotal, expected, 1e-12, "reference");
}

TEST_F(PluginModelTest, PolarizedCurvesSplitTheDecayByTheAnisotropy)
{
    auto ds = MakeDataSet({.convolution = true, .polarization = true}, 32, 2, 29);
    ds->SampleGFactor = 1.3;
    ds->ScatterGFactor = 0.9;
    ds->AddToMainShift = 0;
    Model->AddDataSet(ds.get());
    EXPECT_EQ(ParameterNames(*Model), (std::vector<std::string>{"c_par", "c_perp", "A", "tau", "B"}));
    Model->SetAnisotropyAnalysis(true);
    Model->SetAnisotropyFit(true);
    P("c_par")->SetValue(1);
    P("c_perp")->SetValue(2);
    const int n = 28;
    const double w = 0.05;
    Model->CalculateAllCurves();

    const std::vector<double> decay = Decay(1000, 2, 0, n, w);
    std::vector<double> parallel(n), perpendicular(n);
    for (int i = 0; i < n; ++i) {
        const double r = 0.3 * std::exp(-i * w / 1.0);
        parallel[static_cast<std::size_t>(i)] = (2 * r + 1) * decay[static_cast<std::size_t>(i)] / 3;
        perpendicular[static_cast<std::size_t>(i)] = (1 - r) * decay[static_cast<std::size_t>(i)] / (3 * 1.3);
    }
    // Parallel with the total response, perpendicular with the second one
    // plus 2 G (scatter) times the third.
    std::vector<double> second(ds->SecondScatterCurve, ds->SecondScatterCurve + 32);
    for (int j = 0; j < 32; ++j) second[static_cast<std::size_t>(j)] += 2 * 0.9 * ds->ThirdScatterCurve[j];
    std::vector<double> expectedParallel = Trapezoid(parallel, ds->ScatterCurve + 2, n, w);
    std::vector<double> expectedPerpendicular = Trapezoid(perpendicular, second.data() + 2, n, w);
    for (double& v : expectedParallel) v += 1;
    for (double& v : expectedPerpendicular) v += 2;
    ExpectNear(ds->ThParallel, expectedParallel, 1e-12, "parallel");
    ExpectNear(ds->ThPerpendicular, expectedPerpendicular, 1e-12, "perpendicular");

    // Total and anisotropy; a shift of -2 leaves the last two points to the data.
    ds->AddToMainShift = -2;
    Model->CalculateCurves();
    for (int i = 0; i < n; ++i) {
        if (i < n - 2) {
            const double perp = ds->ThPerpendicular[i + 2];
            const double total = ds->ThParallel[i] + 2 * 1.3 * perp;
            ASSERT_NEAR(ds->ThTotal[i], total, 1e-9 * total) << i;
            ASSERT_NEAR(ds->ThAnisotropy[i], (ds->ThParallel[i] - 1.3 * perp) / total, 1e-12) << i;
        } else {
            EXPECT_EQ(ds->ThTotal[i], ds->Experiment[ccTotal][2 + i]) << i;
            EXPECT_EQ(ds->ThAnisotropy[i], ds->Experiment[ccAnisotropy][2 + i]) << i;
        }
    }
}

TEST_F(PluginModelTest, PlainPolarizedAndReferencePolarizedCurves)
{
    // Without convolution: the split alone.
    auto plain = MakeDataSet({.polarization = true}, 20);
    plain->SampleGFactor = 0.8;
    Model->AddDataSet(plain.get());
    Model->SetAnisotropyAnalysis(true);
    Model->SetAnisotropyFit(true);
    Model->CalculateAllCurves();
    for (int i = 0; i < 20; ++i) {
        const double decay = 1000 * std::exp(-i * 0.05 / 2);
        const double r = 0.3 * std::exp(-i * 0.05);
        ASSERT_NEAR(plain->ThParallel[i], (2 * r + 1) * decay / 3, 1e-9);
        ASSERT_NEAR(plain->ThPerpendicular[i], (1 - r) * decay / (3 * 0.8), 1e-9);
    }
    Model->RemoveDataSet(plain.get());

    // Reference polarised: each channel by the reference formula with its
    // own prepared response (the G factor of the sample for a reference).
    auto ds = MakeDataSet({.convolution = true, .polarization = true, .reference = true}, 24);
    ds->SampleGFactor = 1.1;
    Model->AddDataSet(ds.get());
    P("tau_ref")->SetValue(0.5);
    Model->CalculateAllCurves();
    const int n = 24;
    const double w = 0.05;
    auto split = [&](double shift, bool parallel) {
        std::vector<double> c(n);
        for (int i = 0; i < n; ++i) {
            const double decay = 1000 * std::exp(-(i + shift) * w / 2);
            const double r = 0.3 * std::exp(-(i + shift) * w);
            c[static_cast<std::size_t>(i)] = parallel ? (2 * r + 1) * decay / 3 : (1 - r) * decay / (3 * 1.1);
        }
        return c;
    };
    std::vector<double> second(ds->SecondScatterCurve, ds->SecondScatterCurve + n);
    for (int j = 0; j < n; ++j) second[static_cast<std::size_t>(j)] += 2 * 1.1 * ds->ThirdScatterCurve[j];
    for (bool parallel : {true, false}) {
        const std::vector<double> now = split(0, parallel), later = split(0.1, parallel);
        const double* response = parallel ? ds->ScatterCurve : second.data();
        std::vector<double> source(n);
        for (int i = 0; i < n; ++i)
            source[static_cast<std::size_t>(i)] =
                (later[static_cast<std::size_t>(i)] - now[static_cast<std::size_t>(i)]) / (w * 0.1) +
                now[static_cast<std::size_t>(i)] / 0.5;
        std::vector<double> expected = Trapezoid(source, response, n, w);
        for (int i = 0; i < n; ++i) expected[static_cast<std::size_t>(i)] += now[0] * response[i];
        ExpectNear(parallel ? ds->ThParallel : ds->ThPerpendicular, expected, 1e-12,
                   parallel ? "parallel" : "perpendicular");
    }
}

TEST_F(PluginModelTest, ACurveNeverReachesPastTheChannels)
{
    // A window that reaches past the channels (a stale count) and a shift
    // and a multi-excitation start far outside: the sanitizers watch.
    auto ds = MakeDataSet({.convolution = true}, 16);
    Model->AddDataSet(ds.get());
    ds->StartChannelForAnalysis = 4;  // the window of 16 now reaches 4 past the end
    P("Delta")->SetValue(-9.5);
    ds->SetIsMultiexcitation(true);
    ds->MultiexcitationStartChannel = 1000;
    Model->CalculateCurves();
    for (int i = 0; i < 12; ++i) EXPECT_EQ(ds->ThTotal[i], 0.0);
    ds->MultiexcitationStartChannel = -1000;
    Model->CalculateCurves();
    EXPECT_GT(ds->ThTotal[11], 0.0);
}
