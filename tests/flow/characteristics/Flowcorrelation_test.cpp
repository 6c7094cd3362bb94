#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "Correlationreference.h"
#include "flow/Flowcorrelation.h"
#include "Memorysource.h"

namespace {

// A correlation through a calculator with output arrays of `points`.
template <class TKind>
struct TCorrelationPass : TPass {
    TCorrelationPass(const char* name, double clock, double lagStep, int points, bool multiTau)
        : TPass(clock), Kind(Add<TKind>(name))
    {
        X.assign(static_cast<std::size_t>(points), -1.0);
        Y.assign(static_cast<std::size_t>(points), -1.0);
        Kind.X = X.data();
        Kind.Y = Y.data();
        Kind.PointsCount = points;
        Kind.LagStep = lagStep;
        Kind.MultiTau = multiTau;
    }
    std::vector<double> X, Y;
    TKind& Kind;
};

using TAutoPass = TCorrelationPass<TFlowAutocorrelation>;
using TCrossPass = TCorrelationPass<TFlowCrosscorrelation>;

}  // namespace

TEST(FlowAutocorrelation, SelectedWeightedPhotonsMatchBruteForce)
{
    // Macro-time unit 0.5 s and lag step 1.5 s: bins of exactly 3 units.
    for (bool multiTau : {false, true}) {
        const int points = multiTau ? 16 + 8 * 6 : 30;
        TAutoPass pass("Autocorrelation", 0.5, 1.5, points, multiTau);
        pass.Kind.SelectChannel(0, true);
        pass.Kind.SelectChannel(1, true);
        pass.Kind.SetChannelWeight(1, 0.5);
        pass.Kind.AddInterval(50.0, 1000.0);    // macro 100 .. 2000
        pass.Kind.AddInterval(1500.0, 3000.0);  // macro 3000 .. 6000

        std::vector<TPhoton> taken;
        int index = 0;
        for (const TPhoton& p : RandomStream(7, 4000, 100.0)) {
            const int channel = index++ % 3;  // channel 2 is not selected
            pass.Source.Add(channel, p.time);
            const bool inside = (p.time >= 100 && p.time <= 2000) || (p.time >= 3000 && p.time <= 6000);
            if (inside && channel != 2) taken.push_back({p.time, channel == 1 ? 0.5 : 1.0});
        }
        pass.Run();
        ASSERT_EQ(pass.Kind.Error.State, 0) << pass.Kind.Error.Message;

        const TReference r{100.0, 3.0, multiTau ? 16 : points, multiTau, points};
        SCOPED_TRACE(multiTau ? "multiple-tau" : "linear");
        // The linear grid is normalised by the squared mean, the multiple-tau
        // grid symmetrically.
        ExpectClose(pass.Y, r.Auto(taken, multiTau ? TNorm::Symmetric : TNorm::Standard), "auto");
    }
}

TEST(FlowAutocorrelation, LagTimesInSeconds)
{
    TAutoPass linear("Autocorrelation", 1e-8, 1e-6, 100, false);
    linear.Kind.SelectAllChannels();
    linear.Kind.AddInterval(0.0, 1.0);
    linear.Run();
    for (int i = 0; i < 100; ++i) EXPECT_NEAR(linear.X[static_cast<std::size_t>(i)], i * 1e-6, 1e-18) << i;

    TAutoPass multiTau("Autocorrelation", 1e-8, 1e-6, 32, true);
    multiTau.Kind.SelectAllChannels();
    multiTau.Kind.AddInterval(0.0, 1.0);
    multiTau.Run();
    std::vector<double> expected;
    for (int i = 0; i < 16; ++i) expected.push_back(i);
    for (int i = 16; i < 32; i += 2) expected.push_back(i);
    for (int i = 32; i < 64; i += 4) expected.push_back(i);
    for (std::size_t i = 0; i < 32; ++i) EXPECT_NEAR(multiTau.X[i], expected[i] * 1e-6, 1e-18) << i;
}

TEST(FlowAutocorrelation, RawValuesKeepTheFirstLevelScaleWhenLagStepIsNoWholeNumberOfUnits)
{
    // 2e-7 / 1e-9 is 199.99999999999997: every level above the first must
    // still be rescaled by exactly 4^(k-1).
    TAutoPass pass("Autocorrelation", 1e-9, 2e-7, 16 + 8 * 9, true);
    pass.Kind.Normalize = false;
    pass.Kind.SelectAllChannels();
    pass.Kind.AddInterval(0.0, 0.01);
    for (int i = 0; i < 8192; ++i) pass.Source.Add(0, 200.0 * i + 100.0);
    pass.Run();
    ASSERT_EQ(pass.Kind.Error.State, 0);
    for (std::size_t i = 0; i < pass.Y.size(); ++i) EXPECT_NEAR(pass.Y[i], 1.0, 1e-12) << i;
}

TEST(FlowAutocorrelation, LagStepBelowOneUnitFailsBeforeThePass)
{
    for (double lagStep : {0.5e-9, 0.0, -1e-6}) {
        TAutoPass pass("Autocorrelation", 1e-9, lagStep, 16, true);
        pass.Kind.SelectAllChannels();
        pass.Kind.AddInterval(0.0, 1.0);
        pass.Source.Add(0, 10.0);
        pass.Run();
        EXPECT_EQ(pass.Kind.Error.State, 2) << lagStep;
        EXPECT_EQ(pass.Kind.Error.Message, "LagStep must be at least one macro-time unit.");
        EXPECT_EQ(pass.Kind.Error.Place, "TFlowAutocorrelation::BeforeCalculate");
    }
}

// Every level of the multiple-tau grid doubles the bin width; a point count
// whose last level would have no finite width or lag time is refused before
// the pass, with the count that would do. The bound itself still runs.
TEST(FlowAutocorrelation, MultipleTauPointCountBeyondFiniteWidthsFailsBeforeThePass)
{
    const int most = 16 + 8 * 1020;  // bins of one unit: 15 x 2^1020 units is the last finite lag
    for (int points : {most + 1, 8200, 100000}) {
        SCOPED_TRACE(points);
        TAutoPass pass("Autocorrelation", 1e-9, 1e-9, points, true);
        pass.Kind.SelectAllChannels();
        pass.Kind.AddInterval(0.0, 1.0);
        pass.Source.Add(0, 10.0);
        pass.Run();
        EXPECT_EQ(pass.Kind.Error.State, 2);
        EXPECT_EQ(pass.Kind.Error.Message,
                  "PointsCount must be <=" + std::to_string(most) + " for the multiple-tau grid.");
        EXPECT_EQ(pass.Kind.Error.Place, "TFlowAutocorrelation::BeforeCalculate");
        EXPECT_EQ(pass.Y, std::vector<double>(static_cast<std::size_t>(points), -1.0));
    }
    TCrossPass cross("Crosscorrelation", 1e-9, 1e-9, most, true);
    cross.Kind.AddInterval(0.0, 1.0);
    cross.Source.Add(0, 10.0);
    cross.Source.Add(1, 12.0);
    cross.Run();
    EXPECT_EQ(cross.Kind.Error.State, 0) << cross.Kind.Error.Message;
    for (double x : cross.X) EXPECT_TRUE(std::isfinite(x));
}

TEST(FlowAutocorrelation, AveragingNumberRange)
{
    TFlowAutocorrelation autocorrelation;
    for (int n : {0, 1001, -5}) {
        try {
            autocorrelation.SetAveragingNumber(n);
            ADD_FAILURE() << n << " accepted";
        } catch (const rtl::Exception& error) {
            EXPECT_STREQ(error.what(), "\"Averaging number\" must be between 1 and 1000.");
        }
        EXPECT_EQ(autocorrelation.GetAveragingNumber(), 10);
    }
    for (int n : {1, 1000}) {
        autocorrelation.SetAveragingNumber(n);
        EXPECT_EQ(autocorrelation.GetAveragingNumber(), n);
    }
    TFlowCrosscorrelation crosscorrelation;
    EXPECT_THROW(crosscorrelation.SetAveragingNumber(0), rtl::Exception);
}

TEST(FlowAutocorrelation, SegmentWeights)
{
    // Macro-time unit 0.25 s, bins of 1 s, raw lag 0 only; four segments of
    // 2 s over [0, 8 s]. The photon at exactly 2 s still belongs to segment 0,
    // which then holds bins 0 and 2 (raw lag 0 = 2/3); the others hold one
    // photon each (1).
    struct TCase {
        bool averaging;
        int segments;
        double weight;
    };
    const TCase cases[] = {{true, 4, 1.0 / 144.0}, {false, 4, 1.0}, {true, 1, 1.0}};
    for (const TCase& c : cases) {
        TAutoPass pass("Autocorrelation", 0.25, 1.0, 1, false);
        std::vector<double> weights(1, -1.0);
        pass.Kind.Weights = weights.data();
        pass.Kind.Averaging = c.averaging;
        pass.Kind.SetAveragingNumber(c.segments);
        pass.Kind.Normalize = false;
        pass.Kind.SelectAllChannels();
        pass.Kind.AddInterval(0.0, 8.0);
        for (double seconds : {0.5, 2.0, 2.5, 4.5, 6.5}) pass.Source.Add(0, seconds / 0.25);
        pass.Run();
        ASSERT_EQ(pass.Kind.Error.State, 0);
        EXPECT_NEAR(weights[0], c.weight, 1e-15) << c.averaging << " " << c.segments;
        // The whole selection: bins 0, 2, 2, 4, 6 of width 4 units, 7 bins.
        EXPECT_NEAR(pass.Y[0], (1 + 4 + 1 + 1) / 7.0, 1e-15);
    }
}

TEST(FlowCrosscorrelation, UsesOnlyChannelsAAndB)
{
    const std::vector<TPhoton> photons = RandomStream(11, 2000, 0.0);
    std::vector<std::vector<double>> results;
    for (bool withOthers : {false, true}) {
        TCrossPass pass("Crosscorrelation", 0.5, 1.0, 16 + 8 * 4, true);
        pass.Kind.ChannelA = 0;
        pass.Kind.ChannelB = 1;
        pass.Kind.SelectAllChannels();  // the mask plays no part
        pass.Kind.AddInterval(0.0, 1e6);
        for (const TPhoton& p : photons) {
            pass.Source.Add(p.isB ? 1 : 0, p.time);
            if (withOthers) pass.Source.Add(2, p.time);
        }
        pass.Run();
        ASSERT_EQ(pass.Kind.Error.State, 0);
        results.push_back(pass.Y);
    }
    EXPECT_EQ(results[0], results[1]);
    // And they are the crosscorrelation of the two streams.
    std::vector<TPhoton> unweighted = photons;
    for (TPhoton& p : unweighted) p.weight = 1.0;
    const TReference r{0.0, 2.0, 16, true, 16 + 8 * 4};
    ExpectClose(results[0], r.Cross(unweighted, true), "cross");
}

TEST(FlowCrosscorrelation, OneChannelForBothStreamsIsTheAutocorrelation)
{
    const std::vector<TPhoton> photons = RandomStream(12, 1500, 0.0);
    TCrossPass cross("Crosscorrelation", 1.0, 2.0, 20, false);
    cross.Kind.ChannelA = cross.Kind.ChannelB = 3;
    cross.Kind.AddInterval(0.0, 1e6);
    TAutoPass autoPass("Autocorrelation", 1.0, 2.0, 20, false);
    autoPass.Kind.SelectChannel(3, true);
    autoPass.Kind.AddInterval(0.0, 1e6);
    for (const TPhoton& p : photons) {
        cross.Source.Add(3, p.time);
        autoPass.Source.Add(3, p.time);
    }
    cross.Run();
    autoPass.Run();
    ExpectClose(cross.Y, autoPass.Y, "cross vs auto");
}

// A photon that opens a new bin closes at once the bin of every level it
// leaves; the stream mixes dense runs (several photons per first-level bin),
// sparse runs and gaps that jump many levels at a time, with long runs of
// stream A alone, so that most levels close bins both alone and in company,
// and the crosscorrelation closes many bins without B.
TEST(FlowCorrelation, ManyLevelsOverDenseSparseAndEmptyStretchesMatchBruteForce)
{
    std::mt19937 random(29);
    std::uniform_int_distribution<int> stretch(0, 3), dense(0, 2), sparse(40, 400), gap(5000, 60000);
    std::bernoulli_distribution streamB(0.5);
    std::vector<TPhoton> photons;
    double t = 0.0;
    while (photons.size() < 6000) {
        const int kind = stretch(random);
        for (int i = 0; i < 150; ++i) {
            const bool b = kind != 3 && streamB(random);  // kind 3: stream A alone
            photons.push_back({t, b ? 0.75 : 1.0, b});
            t += kind == 0 ? dense(random) : sparse(random);
        }
        if (kind == 2) t += gap(random);
    }
    const int points = 16 + 8 * 14;
    const TReference r{0.0, 1.0, 16, true, points};

    TAutoPass autoPass("Autocorrelation", 1.0, 1.0, points, true);
    autoPass.Kind.SelectChannel(0, true);
    autoPass.Kind.SelectChannel(1, true);
    autoPass.Kind.SetChannelWeight(1, 0.75);
    autoPass.Kind.AddInterval(0.0, 1e9);
    TCrossPass cross("Crosscorrelation", 1.0, 1.0, points, true);
    cross.Kind.AddInterval(0.0, 1e9);
    for (const TPhoton& p : photons) {
        autoPass.Source.Add(p.isB ? 1 : 0, p.time);
        cross.Source.Add(p.isB ? 1 : 0, p.time);
    }
    autoPass.Run();
    cross.Run();
    ASSERT_EQ(autoPass.Kind.Error.State, 0) << autoPass.Kind.Error.Message;
    ASSERT_EQ(cross.Kind.Error.State, 0) << cross.Kind.Error.Message;
    ExpectClose(autoPass.Y, r.Auto(photons, TNorm::Symmetric), "auto");
    std::vector<TPhoton> unweighted = photons;
    for (TPhoton& p : unweighted) p.weight = 1.0;
    ExpectClose(cross.Y, r.Cross(unweighted, true), "cross");
}
