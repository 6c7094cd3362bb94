/*
 * Exercises the Tesk fluorescence decay and the two polarised characteristics built on it by
 * feeding in-memory photons through a pass and checking the curves written to caller-owned arrays.
 * Each test builds a pass, adds a characteristic, sets its output pointers, channels and interval,
 * adds photons with micro times and runs it. The decay bins micro times in reverse, so micro time
 * 255 lands in point 0. Bad settings are checked through error state 2, its message and its place,
 * with the output left as it was.
 */
#include <gtest/gtest.h>

#include <vector>

#include "flow/Flowdecay.h"
#include "Memorysource.h"

namespace {

// One decay over [0, 1 s] of channel 0 (and 1), 256 micro-time channels.
struct TDecayPass : TPass {
    // A macro-time unit of 1e-9 s, so a photon at time 1000 lies at 1 µs, inside the [0, 1 s]
    // interval, and one at 1e9 + 1 lies after it.
    TDecayPass() : TPass(1e-9) {}

    TTeskFluorescenceDecay& Decay(int points, int binning)
    {
        // Filled with -1 so that an unwritten point shows; the expected zeros elsewhere show that
        // a run first sets every point to 0.
        Y.assign(static_cast<std::size_t>(points), -1.0);
        auto& decay = Add<TTeskFluorescenceDecay>("Tesk fluorescence decay");
        decay.Y = Y.data();
        decay.PointsCount = points;
        decay.Binning = binning;
        decay.SelectChannel(0, true);
        decay.SelectChannel(1, true);
        decay.AddInterval(0.0, 1.0);
        return decay;
    }
    std::vector<double> Y;
};

}  // namespace

TEST(FluorescenceDecay, PointsRunAgainstTheMicroTime)
{
    struct TCase {
        int points, binning, microTime, expectedPoint;  // -1: dropped
    };
    const TCase cases[] = {
        {256, 1, 255, 0},
        {256, 1, 0, 255},
        {256, 1, 128, 127},
        {64, 4, 255, 0},
        {64, 4, 252, 0},
        {64, 4, 251, 1},
        {64, 4, 0, 63},
        {100, 1, 0, -1},
        {100, 1, 155, -1},
        {100, 1, 156, 99},
        // Outside the board's micro-time range: never folded into point 0.
        {256, 1, 256, -1},
        {256, 1, 300, -1},
        {256, 1, -1, -1},
        {4, 1, -1000, -1},
    };
    // The expected point is (255 - micro time) / binning, and the photon is dropped when that
    // reaches the point count. For example, at 64 points and binning 4, micro time 251 is 4 below
    // 255, and 4 / 4 gives point 1, while 252 gives 3 / 4 = 0. At 100 points, 155 gives 100 and is
    // dropped, and 156 gives 99.
    for (const TCase& c : cases) {
        TDecayPass pass;
        auto& decay = pass.Decay(c.points, c.binning);
        pass.Source.Add(0, 1000.0, c.microTime);
        pass.Run();
        // State 0 is success; the failing tests below expect 2.
        ASSERT_EQ(decay.Error.State, 0);
        std::vector<double> expected(static_cast<std::size_t>(c.points), 0.0);
        // One photon of weight 1 gives 1.0 at its point; a dropped photon leaves every point at 0.
        if (c.expectedPoint >= 0) expected[static_cast<std::size_t>(c.expectedPoint)] = 1.0;
        EXPECT_EQ(pass.Y, expected) << "micro time " << c.microTime << " binning " << c.binning;
    }
}

TEST(FluorescenceDecay, WeightsSelectionAndTimeAxis)
{
    TDecayPass pass;
    auto& decay = pass.Decay(8, 2);
    std::vector<double> x(8, -1.0);
    decay.X = x.data();
    decay.ChannelWeights[1] = 2.0;
    pass.Source.Add(0, 10.0, 255);
    pass.Source.Add(1, 20.0, 254);         // weight 2, same point
    pass.Source.Add(2, 30.0, 255);         // channel not selected
    pass.Source.Add(0, 1.0e9 + 1.0, 255);  // after the interval
    pass.Source.Add(40, 40.0, 255);        // channel without a mask bit
    pass.Run();
    ASSERT_EQ(decay.Error.State, 0);
    // At binning 2, micro times 255 and 254 both fall in point 0 (0 / 2 and 1 / 2), so the sum is
    // 1 + 2 × 1 = 3. The other three photons add nothing.
    EXPECT_EQ(pass.Y, (std::vector<double>{3, 0, 0, 0, 0, 0, 0, 0}));
    // ADCBinTime 0.05 ns, binning 2.
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(x[static_cast<std::size_t>(i)], 0.1 * i, 1e-12) << i;

    // Besides deselecting every channel, ClearChannels sets the weights back to 1.
    decay.ClearChannels();
    EXPECT_EQ(decay.ChannelWeights[1], 1.0);
    EXPECT_FALSE(decay.IsChannelSelected(0));
}

TEST(FluorescenceDecay, ForeignBoardAndBadSettingsFailWithoutWriting)
{
    struct TCase {
        const char* board;
        int binning;
        const char* message;
    };
    // The first board name fails the board check; the second passes it, so the binning check is
    // what fails.
    const TCase cases[] = {{"Test board", 1, "Flow source is not Tesk."}, {"SPC 830", 0, "Binning must be >=1."}};
    for (const TCase& c : cases) {
        TPass pass(1e-9, c.board);
        std::vector<double> y(4, 7.0);
        auto& decay = pass.Add<TTeskFluorescenceDecay>("Tesk fluorescence decay");
        decay.Y = y.data();
        decay.PointsCount = 4;
        decay.Binning = c.binning;
        decay.SelectAllChannels();
        decay.AddInterval(0.0, 1.0);
        pass.Source.Add(0, 1.0, 255);
        pass.Run();
        EXPECT_EQ(decay.Error.State, 2);
        EXPECT_EQ(decay.Error.Message, c.message);
        EXPECT_EQ(decay.Error.Place, "TTeskFluorescenceDecay::BeforeCalculate");
        // A failure in BeforeCalculate leaves Y unzeroed, at the caller's 7.0.
        EXPECT_EQ(y, std::vector<double>(4, 7.0));
    }
}

namespace {

// Parallel decay on channel 0, perpendicular on channel 1, G = 1, 4 points.
template <class TKind>
struct TPolarisedPass : TPass {
    // The output buffers hold 4 points filled with -1, and the axis is written through X.
    explicit TPolarisedPass(const char* name) : TPass(1e-9), Kind(Add<TKind>(name))
    {
        Kind.Y = Y.data();
        Kind.X = X.data();
        Kind.PointsCount = 4;
        Kind.GFactor = 1.0;
        Kind.ParallelChannel = 0;
        Kind.PerpendicularChannel = 1;
        Kind.AddInterval(0.0, 1.0);
    }
    // Micro time 255 falls into point 0, 254 into point 1, and so on.
    void Photons(int channel, int point, int count)
    {
        // Photons at distinct times of 100, 101, ... ns, inside the interval.
        for (int i = 0; i < count; ++i) Source.Add(channel, 100.0 + i, 255 - point);
    }
    std::vector<double> Y = std::vector<double>(4, -1.0);
    std::vector<double> X = std::vector<double>(4, -1.0);
    TKind& Kind;
};

}  // namespace

TEST(PolarisedDecays, AnisotropyAndTotalDecay)
{
    TPolarisedPass<TTeskAnisotropy> anisotropy("Tesk anisotropy");
    anisotropy.Photons(0, 1, 3);
    anisotropy.Photons(1, 1, 1);
    anisotropy.Photons(0, 2, 2);  // no perpendicular photon: r = 1
    anisotropy.Run();
    ASSERT_EQ(anisotropy.Kind.Error.State, 0) << anisotropy.Kind.Error.Message;
    // The values match r = (par - G·perp) / (par + 2G·perp) with G = 1. Point 1 gives (3 - 1) / (3
    // + 2) = 0.4, and point 2 gives 2 / 2 = 1. Empty points give 0.
    EXPECT_EQ(anisotropy.Y, (std::vector<double>{0.0, 0.4, 1.0, 0.0}));
    // At binning 1, X[3] is 3 × 0.05 ns.
    EXPECT_NEAR(anisotropy.X[3], 0.15, 1e-12);  // the parallel decay writes the axis

    TPolarisedPass<TTeskTotalFluorescenceDecay> total("Tesk total fluorescence decay");
    total.Photons(0, 1, 3);
    total.Photons(1, 1, 1);
    total.Run();
    ASSERT_EQ(total.Kind.Error.State, 0);
    // The total is par + 2G·perp: 3 + 2 × 1 = 5 at point 1.
    EXPECT_EQ(total.Y, (std::vector<double>{0.0, 5.0, 0.0, 0.0}));
}

TEST(PolarisedDecays, TotalDecayShiftsThePerpendicularCurveByBinnedPoints)
{
    TPolarisedPass<TTeskTotalFluorescenceDecay> total("Tesk total fluorescence decay");
    total.Kind.Binning = 2;
    total.Kind.Shift = 2.0;  // unbinned channels: one point
    // Micro time 253 falls into binned point 1.
    total.Photons(0, 2, 3);
    total.Photons(1, 2, 1);
    total.Run();
    ASSERT_EQ(total.Kind.Error.State, 0);
    // A shift of 2 unbinned channels at binning 2 moves the perpendicular curve one binned point
    // later. The parallel 3 stays at point 1, and the perpendicular 1 × 2G = 2 lands at point 2.
    EXPECT_EQ(total.Y, (std::vector<double>{0.0, 3.0, 2.0, 0.0}));
}

TEST(PolarisedDecays, InnerErrorsReachTheOuterCharacteristicWithTheChannelPlace)
{
    TPolarisedPass<TTeskAnisotropy> anisotropy("Tesk anisotropy");
    anisotropy.Kind.Binning = 0;
    anisotropy.Photons(0, 1, 1);
    anisotropy.Run();
    EXPECT_EQ(anisotropy.Kind.Error.State, 2);
    EXPECT_EQ(anisotropy.Kind.Error.Message, "Binning must be >=1.");
    // The inner parallel decay's error surfaces on the outer characteristic, with the outer name
    // and the channel prefixed to its place.
    EXPECT_EQ(anisotropy.Kind.Error.Place, "TTeskAnisotropy::Channel0::TTeskFluorescenceDecay::BeforeCalculate");

    TPolarisedPass<TTeskTotalFluorescenceDecay> foreign("Tesk total fluorescence decay");
    foreign.Source.Board = "Test board";
    // With no photons, only the board check fails, and it is reported at the outer
    // characteristic's own BeforeCalculate rather than at an inner decay's place.
    foreign.Run();
    EXPECT_EQ(foreign.Kind.Error.Message, "Flow source is not Tesk.");
    EXPECT_EQ(foreign.Kind.Error.Place, "TTeskTotalFluorescenceDecay::BeforeCalculate");
}

TEST(PolarisedDecays, NoPointsIsNoError)
{
    // The inner decays' buffers are empty then; that must not read as a
    // missing output array.
    TPolarisedPass<TTeskAnisotropy> anisotropy("Tesk anisotropy");
    anisotropy.Kind.PointsCount = 0;
    anisotropy.Photons(0, 1, 2);
    anisotropy.Run();
    EXPECT_EQ(anisotropy.Kind.Error.State, 0) << anisotropy.Kind.Error.Message << " at " << anisotropy.Kind.Error.Place;
    // With no points, the outer characteristic writes nothing, so Y keeps its -1 fill.
    EXPECT_EQ(anisotropy.Y, std::vector<double>(4, -1.0));
}
