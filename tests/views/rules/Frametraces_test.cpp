// The trace rules of the macro-time frame without a window: combined
// traces, log values, bin time to bin count, routers and layout.

#include "views/rules/Teskdatasetframetraces.h"

#include "session/Tdsinfo.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>

using namespace views;

namespace {

// Sets only the detector count, the polarization flag and the active pair; every other field of
// the record keeps what the test gave it, so factors set before a call survive a change of layout.
void SetLayout(TTeskDataSetInfo& info, int detectors, bool polarization, int activeSet = 0)
{
    info.NumberOfDetectors = detectors;
    info.IsPolarization = polarization;
    info.ActiveChannelsSet = activeSet;
}

}  // namespace

TEST(FrameTraces, PolarizationTotalAnisotropyAndPolarization)
{
    TTeskDataSetInfo info;
    // G 1, ch1 3, ch2 1: total 5, anisotropy 0.4, polarization 0.5; a bin
    // without photons gives 0 for both quotients.
    const TCombinedTraces unit = CombineTraces(info, {{3, 0}, {1, 0}}, {1.0, 7.0, 9.0}, true);
    // With polarization the total is ch1 + 2 G ch2, here 3 + 2·1·1 = 5, anisotropy (ch1 − G
    // ch2)/total = 2/5 and polarization (ch1 − G ch2)/(ch1 + G ch2) = 2/4; the output has as many
    // bins as each input trace.
    ASSERT_EQ(unit.Total.size(), 2u);
    EXPECT_DOUBLE_EQ(unit.Total[0], 5);
    EXPECT_DOUBLE_EQ(unit.Calc1[0], 0.4);
    EXPECT_DOUBLE_EQ(unit.Calc2[0], 0.5);
    EXPECT_EQ(unit.Total[1], 0);
    EXPECT_EQ(unit.Calc1[1], 0);
    EXPECT_EQ(unit.Calc2[1], 0);

    // ch1 0, ch2 2 with G 1.5: total 6, anisotropy -3/6, polarization -3/3;
    // ch1 3, ch2 -1 (a recomputed trace may hold anything) makes the
    // polarization's denominator 1.5 but never divides by 0.
    const TCombinedTraces g = CombineTraces(info, {{0, 3}, {2, -2}}, {1.5, 7.0, 9.0}, true);
    EXPECT_DOUBLE_EQ(g.Total[0], 6);
    EXPECT_DOUBLE_EQ(g.Calc1[0], -0.5);
    EXPECT_DOUBLE_EQ(g.Calc2[0], -1);
    // The total takes negative counts as they come: 3 + 2·1.5·(−2) = −3, with no clamping to 0.
    EXPECT_DOUBLE_EQ(g.Total[1], 3 - 6);
    EXPECT_EQ(g.Calc2[1], 0);  // 3 + 1.5 * -2 == 0

    // Without derived traces only the total.
    const TCombinedTraces total = CombineTraces(info, {{3}, {1}}, {}, false);
    // Only sizes are checked here, so the empty factors list is never tested for a G value.
    EXPECT_EQ(total.Total.size(), 1u);
    EXPECT_TRUE(total.Calc1.empty());
    EXPECT_TRUE(total.Calc2.empty());
}

TEST(FrameTraces, TheGFactorFollowsTheActiveDetectors)
{
    struct TCase {
        int detectors;
        int activeSet;
        double expectedTotal;  // ch1 1, ch2 1, G12 2, G34 3
    };
    const TCase cases[] = {
        {2, 0, 1 + 2 * 2},
        {2, 1, 1 + 2 * 2},  // two detectors have no detectors 3 and 4
        {4, 0, 1 + 2 * 2},
        {4, 1, 1 + 2 * 3},
    };
    // A fresh record per case keeps one case's layout from leaking into the next; polarization is
    // on in all four.
    for (const TCase& c : cases) {
        TTeskDataSetInfo info;
        SetLayout(info, c.detectors, true, c.activeSet);
        const TCombinedTraces traces = CombineTraces(info, {{1}, {1}}, {2.0, 3.0, 5.0}, true);
        ASSERT_EQ(traces.Total.size(), 1u);
        EXPECT_DOUBLE_EQ(traces.Total[0], c.expectedTotal) << c.detectors << " " << c.activeSet;
        // Recovers the G in use from the total, 5 for G12 = 2 and 7 for G34 = 3; with ch1 = ch2 =
        // 1 the anisotropy becomes (1 − G)/(1 + 2G), e.g. −1/5 for G 2.
        const double g = c.expectedTotal == 5 ? 2 : 3;
        EXPECT_DOUBLE_EQ(traces.Calc1[0], (1 - g) / (1 + 2 * g));
    }
}

TEST(FrameTraces, EnergyTransferWithTwoAndFourDetectors)
{
    TTeskDataSetInfo info;
    SetLayout(info, 2, false);
    info.EnTrD = 2.0;
    info.EnTrL = 0.5;
    info.EnTrFAcceptor = 0.8;
    info.EnTrFDonor = 0.4;
    // The factor the wizard shows for this layout is G12; D stays unused.
    const TCombinedTraces two = CombineTraces(info, {{6, 0, 3, 1}, {2, 5, 0, 2}}, {1.5, 7.0, 100.0}, true);
    ASSERT_EQ(two.Total.size(), 4u);
    for (int k = 0; k < 4; ++k) {
        const double ch1 = std::vector<double>{6, 0, 3, 1}[k], ch2 = std::vector<double>{2, 5, 0, 2}[k];
        // Without polarization two detectors weigh ch2 once, not twice: bin 0 gives 6 + 1.5·2 = 9.
        EXPECT_DOUBLE_EQ(two.Total[k], ch1 + 1.5 * ch2) << k;
        double expected = 0;
        if (ch2 != 0) {
            // t is ch1/ch2 less EnTrL and the efficiency 1/((EnTrFAcceptor/EnTrFDonor)·(EnTrD/t) +
            // 1); bin 0 gives t = 3 − 0.5 = 2.5, so 1/(2·0.8 + 1) = 1/2.6.
            const double t = ch1 / ch2 - 0.5;
            if (t != 0) expected = 1 / ((0.8 / 0.4) * (2.0 / t) + 1);
        }
        EXPECT_DOUBLE_EQ(two.Calc1[k], expected) << k;
        // Calc2 is ch1's share of both channels and 0 for an empty bin; bin 1 gives 0/5 = 0.
        EXPECT_DOUBLE_EQ(two.Calc2[k], ch1 + ch2 == 0 ? 0 : ch1 / (ch1 + ch2)) << k;
    }
    // t = 1/2 - 0.5 = 0 and ch2 = 0 give an efficiency of 0, not a division.
    EXPECT_EQ(two.Calc1[2], 0);
    EXPECT_EQ(two.Calc1[3], 0);

    // The EnTr values set above stay; with four detectors the third factor, 0.5, weighs B in the
    // total.
    SetLayout(info, 4, false);
    // A = 1 + 2*2*1 = 5, B = 2 + 2*3*1 = 8, total = A + 0.5 B = 9.
    const TCombinedTraces four = CombineTraces(info, {{1, 0}, {1, 0}, {2, 0}, {1, 0}}, {2.0, 3.0, 0.5}, true);
    ASSERT_EQ(four.Total.size(), 2u);
    EXPECT_DOUBLE_EQ(four.Total[0], 9);
    // Calc2 now uses the summed colours: A/(A + B) = 5/13.
    EXPECT_DOUBLE_EQ(four.Calc2[0], 5.0 / 13.0);
    // t = A/B − EnTrL = 5/8 − 0.5 = 0.125, EnTrD/t = 16, times 2 gives 32, so the efficiency is
    // 1/33.
    EXPECT_DOUBLE_EQ(four.Calc1[0], 1 / ((0.8 / 0.4) * (2.0 / (5.0 / 8.0 - 0.5)) + 1));
    EXPECT_EQ(four.Total[1], 0);
    EXPECT_EQ(four.Calc1[1], 0);
    EXPECT_EQ(four.Calc2[1], 0);
    // Four colours need four traces; one detector has no total.
    EXPECT_TRUE(CombineTraces(info, {{1}, {1}}, {}, true).Total.empty());
    SetLayout(info, 1, true);
    EXPECT_TRUE(CombineTraces(info, {{1}, {1}}, {}, true).Total.empty());
}

TEST(FrameTraces, LogModeDrawsDecimalLogarithmAndZeroForEmptyBins)
{
    // Zero, negative and even the smallest positive normal double all draw as 0 in log mode, and 1
    // does too as log10(1).
    EXPECT_EQ(TraceValue(0, true), 0);
    EXPECT_EQ(TraceValue(-3, true), 0);
    EXPECT_EQ(TraceValue(DBL_MIN, true), 0);
    EXPECT_DOUBLE_EQ(TraceValue(1000, true), 3);
    EXPECT_DOUBLE_EQ(TraceValue(1, true), 0);
    // Outside log mode the value passes unchanged, negatives included.
    EXPECT_EQ(TraceValue(-3, false), -3);
}

TEST(FrameTraces, BinTimeGivesTheBinCountRoundedHalfUp)
{
    struct TCase {
        const char* text;
        double duration;
        std::optional<long long> bins;
        const char* error;
        bool convertError;
    };
    const TCase cases[] = {
        {"4", 10, 3, "", false},  // 2.5 bins -> 3
        {"5", 11, 2, "", false},  // 2.2 -> 2
        {"0.001", 2, 2000, "", false},
        {"0", 10, {}, "Bin Time must be more than zero.", false},
        {"-1", 10, {}, "Bin Time must be more than zero.", false},
        {"abc", 10, {}, "", true},
        {"", 10, {}, "", true},
        {"1", 0, {}, "", false},  // nothing drawn yet: no count
        {"1e-300", 1e10, INT_MAX, "", false},
    };
    for (const TCase& c : cases) {
        const TBinTimeResult r = BinsForBinTime(c.text, c.duration);
        // The result has three separate outcomes: unreadable text fills only ConvertError, a zero
        // or negative bin time only Error, and a zero duration none of them, leaving Bins empty.
        EXPECT_EQ(r.Bins, c.bins) << c.text;
        EXPECT_EQ(r.Error, c.error) << c.text;
        EXPECT_EQ(!r.ConvertError.empty(), c.convertError) << c.text;
    }
    // The conversion message quotes the text as it was typed.
    EXPECT_EQ(BinsForBinTime("abc", 1).ConvertError, "'abc' is not a valid floating point value");
}

TEST(FrameTraces, ATraceHasAtMostTwoMillionBins)
{
    EXPECT_EQ(TraceBinsFault(2), "");
    EXPECT_EQ(TraceBinsFault(2000000), "");
    const std::string refused = "The Bin Time is too small: a trace may have at most 2000000 bins.";
    // 2000000 is the last count accepted and 2000001 the first refused; the capped count INT_MAX
    // from 62/1e-8 = 6.2e9 bins is refused the same way.
    EXPECT_EQ(TraceBinsFault(2000001), refused);
    // 1e-8 s over a 62 s measurement.
    EXPECT_EQ(TraceBinsFault(*BinsForBinTime("1E-8", 62).Bins), refused);
}

TEST(FrameTraces, MaximumBinsCountIsOneBinPerClockPeriod)
{
    // The count is duration over clock period: 1/1e-3 = 1000, while 62/13.5e-9 ≈ 4.6e9 is capped
    // at INT_MAX; a zero period gives no count.
    EXPECT_EQ(MaximumBinsCount(1.0, 1e-3), 1000);
    EXPECT_EQ(MaximumBinsCount(62.0, 13.5e-9), 2147483647);
    EXPECT_EQ(MaximumBinsCount(1.0, 0), std::nullopt);
}

TEST(FrameTraces, RoutersOfEveryDetectorLayout)
{
    struct TCase {
        int detectors;
        bool polarization;
        int activeSet;
        std::vector<int> group1, group2;
        std::vector<int> expected;
    };
    const TCase cases[] = {
        {1, true, 0, {5}, {}, {5}},
        {2, true, 0, {3}, {6}, {3, 6}},
        {2, false, 0, {3}, {6}, {3, 6}},
        {4, true, 0, {1}, {2}, {1, 2}},
        {4, true, 1, {4}, {7}, {4, 7}},
        {4, false, 0, {1, 2}, {5, 6}, {1, 2, 5, 6}},
        // Lists shorter than the layout: the channels' default routers.
        {4, false, 0, {1}, {}, {1, 1, 2, 3}},
        {4, true, 1, {}, {}, {2, 3}},
        {3, true, 0, {0}, {1}, {}},
    };
    for (const TCase& c : cases) {
        TTeskDataSetInfo info;
        SetLayout(info, c.detectors, c.polarization, c.activeSet);
        // Clearing first makes each case's lists exactly the routers given, so an empty vector
        // leaves its group empty.
        info.Group1Routers.Clear();
        info.Group2Routers.Clear();
        for (int r : c.group1) info.Group1Routers.Add(r);
        for (int r : c.group2) info.Group2Routers.Add(r);
        // Missing routers take the channel's default index: {4, false, 0, {1}, {}} keeps 1 and
        // fills 1, 2, 3; the active pair 1 of four polarized detectors defaults to 2 and 3; three
        // detectors give no routers.
        EXPECT_EQ(TraceRouters(info), c.expected) << c.detectors << c.polarization << c.activeSet;
    }
}

TEST(FrameTraces, LayoutAndCaptionsOfTheConfiguration)
{
    TTeskDataSetInfo info;
    info.IsConvolution = false;
    info.IsBackground = false;
    SetLayout(info, 1, true);
    // One detector needs no tab row, total, calculated chart or derived captions.
    TFrameLayout l = FrameLayoutOf(info);
    EXPECT_FALSE(l.TabRowVisible);
    EXPECT_FALSE(l.TotalVisible);
    EXPECT_FALSE(l.CalculatedVisible);
    EXPECT_FALSE(l.CaptionsApply);

    info.IsBackground = true;
    SetLayout(info, 2, false);
    // With convolution off and background on, the tab row shows the background tab but not the
    // scatter one.
    l = FrameLayoutOf(info);
    EXPECT_TRUE(l.TabRowVisible);
    EXPECT_FALSE(l.ScatterTabVisible);
    EXPECT_TRUE(l.BackgroundTabVisible);
    EXPECT_TRUE(l.TotalVisible && l.CalculatedVisible && l.CaptionsApply);
    EXPECT_FALSE(l.PolarizationCaptions);
    // The captions come from the polarization flag alone: false gives the energy transfer texts,
    // true the anisotropy ones.
    EXPECT_STREQ(DerivedCaptions(false).Calc1Title, "Energy Transfer efficiency");
    EXPECT_STREQ(DerivedCaptions(false).ButtonCaption, "EF");
    EXPECT_STREQ(DerivedCaptions(true).BoxCaption, " Anisotropy and Polarization: ");
}

TEST(FrameTraces, FactorsAndNamesOfTheThreeStreams)
{
    TTeskDataSetInfo info;
    info.SampleGFactor12 = 2;
    info.ScatterGFactor12 = 3;
    info.ScatterDFactor = 4;
    // The background stream reads the sample's G12 (2), not the scatter's (3).
    EXPECT_EQ(StreamFactors(info, TTraceStream::Background).G12, 2);
    EXPECT_EQ(StreamFactors(info, TTraceStream::Scatter).G12, 3);
    EXPECT_EQ(StreamFactors(info, TTraceStream::Scatter).D, 4);
    EXPECT_EQ(StreamName(info, TTraceStream::Scatter), "Scatter");
    // IsReference renames only the scatter stream; the background keeps its name.
    info.IsReference = true;
    EXPECT_EQ(StreamName(info, TTraceStream::Scatter), "Reference");
    EXPECT_EQ(StreamName(info, TTraceStream::Background), "Background");
}
