// The plain rules of shift detection and of the histogram preview, each
// against a computation written here.

#include "views/rules/Histogrampreviewrules.h"
#include "views/rules/Shiftdetectionrules.h"

#include "session/Tdsinfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

std::vector<double> Shifted(const std::vector<double>& source, double shift)
{
    std::vector<double> target(source.size(), -1.0);
    ShiftArray(source.data(), target.data(), shift, static_cast<int>(source.size()));
    return target;
}

void SetRouters(TValuesList<int>& group, std::vector<int> routers)
{
    group.Clear();
    for (int r : routers) group.Add(r);
}

}  // namespace

TEST(ShiftArray, WholeAndFractionalShifts)
{
    const std::vector<double> peak = {0, 0, 10, 0, 0, 0};
    // Whole step 2 gives 0 0 0 0 10 0; the fraction 0.5 then halves the
    // peak into the next channel.
    EXPECT_EQ(Shifted(peak, 2.5), (std::vector<double>{0, 0, 0, 0, 5, 5}));

    const std::vector<double> ramp = {1, 4, 9, 16, 25, 36, 49};
    const int n = static_cast<int>(ramp.size());
    // Whole shifts: a copy moved by k channels, zeros where nothing moved in.
    for (int k : {-7, -3, -1, 0, 1, 3, 6, 7, 100}) {
        std::vector<double> expected(ramp.size(), 0.0);
        for (int i = 0; i < n; ++i)
            if (i - k >= 0 && i - k < n) expected[static_cast<std::size_t>(i)] = ramp[static_cast<std::size_t>(i - k)];
        EXPECT_EQ(Shifted(ramp, k), expected) << k;
    }
    // -0.5: each channel the mean of itself and the following one; the last keeps its value.
    std::vector<double> halfBack = Shifted(ramp, -0.5);
    for (int i = 0; i + 1 < n; ++i)
        EXPECT_DOUBLE_EQ(halfBack[static_cast<std::size_t>(i)],
                         0.5 * ramp[static_cast<std::size_t>(i)] + 0.5 * ramp[static_cast<std::size_t>(i + 1)]);
    EXPECT_DOUBLE_EQ(halfBack.back(), ramp.back());
    // +1.25 = whole 1, then a quarter toward the previous channel, from the top down.
    std::vector<double> moved(ramp.size(), 0.0);
    for (int i = 1; i < n; ++i) moved[static_cast<std::size_t>(i)] = ramp[static_cast<std::size_t>(i - 1)];
    const std::vector<double> quarter = Shifted(ramp, 1.25);
    EXPECT_DOUBLE_EQ(quarter[0], 0.0);
    for (int i = 1; i < n; ++i)
        EXPECT_DOUBLE_EQ(quarter[static_cast<std::size_t>(i)],
                         0.75 * moved[static_cast<std::size_t>(i)] + 0.25 * moved[static_cast<std::size_t>(i - 1)]);
    // A shift beyond the int range clears the curve; one that is no number copies it.
    EXPECT_EQ(Shifted(ramp, 1e300), std::vector<double>(ramp.size(), 0.0));
    EXPECT_EQ(Shifted(ramp, -1e300), std::vector<double>(ramp.size(), 0.0));
    EXPECT_EQ(Shifted(ramp, std::numeric_limits<double>::quiet_NaN()), ramp);
}

TEST(PeakShift, DifferenceOfThePeakIndices)
{
    std::vector<double> first(256, 1.0), second(256, 1.0);
    first[120] = 50;
    second[117] = 40;
    EXPECT_EQ(PeakShift(first.data(), second.data(), 256), 3);
    EXPECT_EQ(PeakShift(second.data(), first.data(), 256), -3);
    // A tie: the first index reached wins.
    second[200] = 40;
    EXPECT_EQ(PeakShift(first.data(), second.data(), 256), 3);
    EXPECT_EQ(PeakShift(first.data(), second.data(), 0), 0);
}

TEST(ShiftCurveRouters, EveryDetectorLayout)
{
    TTeskDataSetInfo info;
    // Two detectors: the first router of each group.
    info.NumberOfDetectors = 2;
    SetRouters(info.Group1Routers, {5});
    SetRouters(info.Group2Routers, {3});
    EXPECT_EQ(ShiftCurveRouters(info), (std::vector<int>{5, 3}));
    EXPECT_EQ(InitialShiftPair(info), 0);  // router 3 in group 2 is no pair 3-4 here
    EXPECT_TRUE(CanDetectShifts(info));

    // Four two-colour detectors: both routers of each group.
    info.NumberOfDetectors = 4;
    info.IsPolarization = false;
    SetRouters(info.Group1Routers, {0, 1});
    SetRouters(info.Group2Routers, {2, 6});
    EXPECT_EQ(ShiftCurveRouters(info), (std::vector<int>{0, 1, 2, 6}));
    EXPECT_EQ(InitialShiftPair(info), 0);
    SetRouters(info.Group2Routers, {3, 6});
    EXPECT_EQ(InitialShiftPair(info), 1);
    // A router missing from its group: the detector's default.
    SetRouters(info.Group2Routers, {2});
    EXPECT_EQ(ShiftCurveRouters(info), (std::vector<int>{0, 1, 2, 3}));

    // Four polarised detectors: only the active pair is configured, and its
    // two curves read the two different routers.
    info.IsPolarization = true;
    info.ActiveChannelsSet = 1;
    SetRouters(info.Group1Routers, {2});
    SetRouters(info.Group2Routers, {3});
    EXPECT_EQ(ShiftCurveRouters(info), (std::vector<int>{-1, -1, 2, 3}));
    EXPECT_EQ(InitialShiftPair(info), 1);
    info.ActiveChannelsSet = 0;
    SetRouters(info.Group1Routers, {0});
    SetRouters(info.Group2Routers, {1});
    EXPECT_EQ(ShiftCurveRouters(info), (std::vector<int>{0, 1, -1, -1}));
    EXPECT_EQ(InitialShiftPair(info), 0);

    // One detector: nothing to shift against.
    info.NumberOfDetectors = 1;
    EXPECT_FALSE(CanDetectShifts(info));
    EXPECT_TRUE(ShiftCurveRouters(info).empty());
}

TEST(ShiftScaleFactors, NormalisationButtons)
{
    TShiftMaxima m;
    m.IRFFirst = 200;
    m.IRFSecond = 100;
    m.IRFTotal = 400;
    m.SampleFirst = 50;
    m.SampleSecond = 25;
    m.SampleTotal = 80;
    struct TCase {
        bool channel, irf;
        TShiftScales expected;
    };
    const TCase cases[] = {
        {false, false, {1, 1, 1, 1, 1, 1, 1}},
        {false, true, {50.0 / 200, 25.0 / 100, 80.0 / 400, 1, 1, 1, 1}},
        {true, false, {1, 1, 1, 200.0 / 100, 200.0 / 400, 50.0 / 25, 50.0 / 80}},
        // Both: every IRF curve takes channel 1's sample-to-IRF ratio.
        {true, true, {50.0 / 200, 50.0 / 200, 50.0 / 200, 200.0 / 100, 200.0 / 400, 50.0 / 25, 50.0 / 80}},
    };
    for (const TCase& c : cases) {
        const TShiftScales s = ShiftScaleFactors(m, c.channel, c.irf);
        SCOPED_TRACE(testing::Message() << "channel " << c.channel << " irf " << c.irf);
        EXPECT_DOUBLE_EQ(s.A1, c.expected.A1);
        EXPECT_DOUBLE_EQ(s.A2, c.expected.A2);
        EXPECT_DOUBLE_EQ(s.AT, c.expected.AT);
        EXPECT_DOUBLE_EQ(s.C2, c.expected.C2);
        EXPECT_DOUBLE_EQ(s.CT, c.expected.CT);
        EXPECT_DOUBLE_EQ(s.S2, c.expected.S2);
        EXPECT_DOUBLE_EQ(s.ST, c.expected.ST);
    }
    // With both buttons down, IRF channel 2 ends with the sample's channel-1 peak.
    const TShiftScales both = ShiftScaleFactors(m, true, true);
    EXPECT_DOUBLE_EQ(m.IRFSecond * both.A2 * both.C2, m.SampleFirst);
    // A zero denominator gives 1 (an empty IRF).
    const TShiftScales empty = ShiftScaleFactors(TShiftMaxima{}, true, true);
    EXPECT_EQ(empty.A1, 1);
    EXPECT_EQ(empty.C2, 1);
    EXPECT_EQ(empty.ST, 1);
}

namespace {

// The names of the controls that are on, in the struct's order.
std::string On(const TShiftControlStates& c)
{
    std::string on;
    const std::pair<bool, const char*> flags[] = {{c.Toggles, "Toggles"},
                                                  {c.IRFToSampleNorm, "IRFToSampleNorm"},
                                                  {c.IRFLabel, "IRFLabel"},
                                                  {c.PairShown, "PairShown"},
                                                  {c.PairChoice, "PairChoice"},
                                                  {c.CheckBoxes, "CheckBoxes"},
                                                  {c.IRFCurvesShown, "IRF"},
                                                  {c.SampleCurvesShown, "Sample"},
                                                  {c.IRFBoxes, "IRFBoxes"},
                                                  {c.SampleBoxes, "SampleBoxes"},
                                                  {c.ShiftEdit, "ShiftEdit"},
                                                  {c.Auto, "Auto"},
                                                  {c.Ok, "Ok"},
                                                  {c.Cancel, "Cancel"}};
    for (auto [flag, name] : flags)
        if (flag) on += (on.empty() ? "" : " ") + std::string(name);
    return on;
}

}  // namespace

TEST(ShiftControlStates, WhileLoadingAndAfterForEachLayout)
{
    TTeskDataSetInfo twoScatter, twoSample, fourPairs, fourOnePair;
    auto layout = [](TTeskDataSetInfo& info, int detectors, bool scatter, std::vector<int> group1) {
        info.NumberOfDetectors = detectors;
        info.IsConvolution = scatter;
        SetRouters(info.Group1Routers, std::move(group1));
    };
    layout(twoScatter, 2, true, {0});
    layout(twoSample, 2, false, {0});
    layout(fourPairs, 4, true, {0, 1});
    layout(fourOnePair, 4, true, {2});
    struct TCase {
        const TTeskDataSetInfo* info;
        bool loaded;
        const char* on;
    };
    const TCase cases[] = {
        // While loading only Cancel works; the sample curves are shown
        // without a scatter measurement.
        {&twoScatter, false, "IRFLabel IRF Cancel"},
        {&twoSample, false, "Sample Cancel"},
        {&twoScatter, true,
         "Toggles IRFToSampleNorm IRFLabel CheckBoxes IRF IRFBoxes SampleBoxes ShiftEdit Auto Ok Cancel"},
        // Without a scatter measurement nothing works on the IRF.
        {&twoSample, true, "Toggles CheckBoxes Sample SampleBoxes ShiftEdit Ok Cancel"},
        // Four detectors show their pair; group 1 with two routers makes a
        // pair to choose.
        {&fourPairs, false, "IRFLabel PairShown IRF Cancel"},
        {&fourPairs, true,
         "Toggles IRFToSampleNorm IRFLabel PairShown PairChoice CheckBoxes IRF IRFBoxes SampleBoxes ShiftEdit Auto "
         "Ok Cancel"},
        {&fourOnePair, true,
         "Toggles IRFToSampleNorm IRFLabel PairShown CheckBoxes IRF IRFBoxes SampleBoxes ShiftEdit Auto Ok Cancel"},
        // No record: no scatter measurement, no pair.
        {nullptr, false, "Sample Cancel"},
        {nullptr, true, "Toggles CheckBoxes Sample SampleBoxes ShiftEdit Ok Cancel"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        EXPECT_EQ(On(ShiftControlStates(c.info, c.loaded)), c.on);
    }
}

namespace {

// Counts per bin by brute force: bin i holds min + i w <= v < min + (i+1) w,
// the last bin also v == max.
std::vector<double> CountByHand(const std::vector<double>& values, double min, double max, int count)
{
    const double w = (max - min) / count;
    std::vector<double> bins(static_cast<std::size_t>(count), 0.0);
    for (double v : values)
        for (int i = 0; i < count; ++i) {
            const double lo = min + i * w, hi = min + (i + 1) * w;
            if ((v >= lo && v < hi) || (i == count - 1 && v == max)) {
                bins[static_cast<std::size_t>(i)] += 1;
                break;
            }
        }
    return bins;
}

}  // namespace

TEST(HistogramBins, StairsCloseTheLastBinAndCountTheMaximum)
{
    // 1 2 3 4 in two bins of 1.5: [1, 2.5) holds 1 and 2, [2.5, 4] holds 3 and 4.
    const THistogram h = BuildHistogramBins({1, 2, 3, 4}, 1, 4, 2);
    ASSERT_EQ(h.Kind, THistogramKind::Bars);
    EXPECT_DOUBLE_EQ(h.Width, 1.5);
    EXPECT_EQ(h.X, (std::vector<double>{1, 2.5, 4}));
    EXPECT_EQ(h.Y, (std::vector<double>{2, 2, 2}));

    // Pseudo-random values over ranges of every sign against the count by hand.
    struct TRange {
        double min, max;
        int count;
    };
    for (const TRange& r :
         {TRange{0, 10, 7}, TRange{-4, -1, 5}, TRange{-3, 0, 4}, TRange{-2.5, 7.5, 10}, TRange{1e-6, 3e-6, 3}}) {
        std::vector<double> values;
        uint32_t state = 99;
        for (int i = 0; i < 500; ++i) {
            state = state * 1664525u + 1013904223u;
            // Some values fall outside the range on either side.
            values.push_back(r.min - 0.1 * (r.max - r.min) + 1.2 * (r.max - r.min) * (state >> 8) / 16777216.0);
        }
        values.push_back(r.max);
        values.push_back(r.min);
        const THistogram bins = BuildHistogramBins(values, r.min, r.max, r.count);
        SCOPED_TRACE(testing::Message() << r.min << ".." << r.max);
        ASSERT_EQ(bins.Kind, THistogramKind::Bars);
        EXPECT_EQ(bins.Counts, CountByHand(values, r.min, r.max, r.count));
        ASSERT_EQ(bins.X.size(), static_cast<std::size_t>(r.count + 1));
        EXPECT_DOUBLE_EQ(bins.X.back(), r.max);
        EXPECT_EQ(bins.Y.back(), bins.Counts.back());
    }
}

TEST(HistogramBins, SingleValuesEmptyCasesAndBounds)
{
    // All values equal: one bar of height n at the value; also all zeros
    // and all negative.
    for (double v : {5.0, 0.0, -3.0}) {
        const THistogram h = BuildHistogramBins({v, v, v, v, v}, v, v, 2);
        ASSERT_EQ(h.Kind, THistogramKind::Single) << v;
        EXPECT_EQ(h.X, (std::vector<double>{v}));
        EXPECT_EQ(h.Y, (std::vector<double>{5}));
    }
    EXPECT_EQ(HistogramBinWidth(1, 1 + 1e-12, 4), 0);
    EXPECT_EQ(HistogramBinWidth(-8, -4, 4), 1);
    EXPECT_EQ(HistogramBinWidth(-4, 0, 4), 1);
    EXPECT_LT(HistogramBinWidth(4, 1, 3), 0);
    EXPECT_EQ(BuildHistogramBins({1, 2}, 4, 1, 3).Kind, THistogramKind::Empty);
    EXPECT_EQ(BuildHistogramBins({1, 2}, 1, 2, 0).Kind, THistogramKind::Empty);
    EXPECT_EQ(BuildHistogramBins({}, 1, 2, 3).Kind, THistogramKind::Empty);
    // Values that are no number are not counted; the bin count is bounded.
    const THistogram nan = BuildHistogramBins({1, std::nan(""), 2}, 1, 2, 1);
    EXPECT_EQ(nan.Counts, (std::vector<double>{2}));
    EXPECT_EQ(BuildHistogramBins({1, 2}, 1, 2, 1 << 30).Counts.size(), static_cast<std::size_t>(MaxHistogramBins));
}
