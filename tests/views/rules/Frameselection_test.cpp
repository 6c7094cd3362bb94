// The selection rules of the macro-time frame without a window: where each
// range lives, the coupling of channel and total charts, the order stored
// range ends are applied in, which stored keys each tab reads, and which
// trace points a burst colours.

#include "views/rules/Frameselection.h"

#include "rtl/Numbertext.h"

#include <gtest/gtest.h>

using namespace views;

TEST(FrameSelection, EveryRangeLivesOnItsChannelChart)
{
    EXPECT_EQ(MasterOf(TRangeKind::Sliding), (TIntervalPlace{TFrameTab::Sample, TFrameChart::Channels, 0}));
    EXPECT_EQ(MasterOf(TRangeKind::Initial), (TIntervalPlace{TFrameTab::Sample, TFrameChart::Channels, 1}));
    EXPECT_EQ(MasterOf(TRangeKind::Compound), (TIntervalPlace{TFrameTab::Scatter, TFrameChart::Channels, 0}));
    EXPECT_EQ(MasterOf(TRangeKind::Background), (TIntervalPlace{TFrameTab::Background, TFrameChart::Channels, 0}));
}

TEST(FrameSelection, CouplingTable)
{
    using T = TFrameTab;
    using C = TFrameChart;
    struct TCase {
        TIntervalPlace dragged;
        std::optional<TIntervalPlace> partner;
    };
    const TCase cases[] = {
        {{T::Sample, C::Channels, 0}, TIntervalPlace{T::Sample, C::Total, 0}},
        {{T::Sample, C::Channels, 1}, TIntervalPlace{T::Sample, C::Total, 1}},
        {{T::Sample, C::Total, 0}, TIntervalPlace{T::Sample, C::Channels, 0}},
        {{T::Sample, C::Total, 1}, TIntervalPlace{T::Sample, C::Channels, 1}},
        {{T::Scatter, C::Channels, 0}, TIntervalPlace{T::Scatter, C::Total, 0}},
        {{T::Scatter, C::Total, 0}, TIntervalPlace{T::Scatter, C::Channels, 0}},
        {{T::Background, C::Channels, 0}, TIntervalPlace{T::Background, C::Total, 0}},
        {{T::Background, C::Total, 0}, TIntervalPlace{T::Background, C::Channels, 0}},
        // What no manager holds is coupled to nothing.
        {{T::Scatter, C::Channels, 1}, std::nullopt},
        {{T::Sample, C::Channels, 2}, std::nullopt},
        {{T::Sample, C::Calculated, 0}, std::nullopt},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(CouplingPartner(c.dragged), c.partner)
            << static_cast<int>(c.dragged.Tab) << " " << static_cast<int>(c.dragged.Chart) << " " << c.dragged.Index;
}

TEST(FrameSelection, StoredRangeIsRestoredWhateverTheCurrentOne)
{
    struct TCase {
        double currentBegin, currentEnd;
        std::optional<double> begin, end;
        std::vector<TRangeStep> steps;
    };
    const TCase cases[] = {
        // Stored [5, 8] over [0, 3]: the end must move first, or the begin
        // would be refused beyond the current end.
        {0, 3, 5, 8, {{false, 8}, {true, 5}}},
        // Stored [1, 2] over [4, 9]: the begin first, or the end would be
        // refused before the current begin.
        {4, 9, 1, 2, {{true, 1}, {false, 2}}},
        {0, 10, 2, 6, {{true, 2}, {false, 6}}},
        // A missing key skips its end instead of applying 0.
        {0, 10, std::nullopt, 6, {{false, 6}}},
        {0, 10, 3, std::nullopt, {{true, 3}}},
        {0, 10, std::nullopt, std::nullopt, {}},
        // An inverted stored range is no range.
        {0, 10, 8, 5, {}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(StoredRangeSteps(c.currentBegin, c.currentEnd, c.begin, c.end), c.steps)
            << c.currentBegin << " " << c.currentEnd;
}

TEST(FrameSelection, KeysOfEachTabInTheOrderTheyAreWritten)
{
    EXPECT_EQ(StoredRangeKeys(TFrameTab::Sample), (std::vector<std::string>{"InitialRangeBegin", "InitialRangeEnd",
                                                                            "SlidingRangeBegin", "SlidingRangeEnd"}));
    EXPECT_EQ(StoredRangeKeys(TFrameTab::Scatter),
              (std::vector<std::string>{"CompoundRangeBegin", "CompoundRangeEnd"}));
    EXPECT_EQ(StoredRangeKeys(TFrameTab::Background),
              (std::vector<std::string>{"BackgroundRangeBegin", "BackgroundRangeEnd"}));
}

TEST(FrameSelection, TimeIndexBrackets)
{
    const double times[] = {0, 1, 2, 3, 4};
    struct TCase {
        double x;
        int lower, upper;
    };
    const TCase cases[] = {
        {-1, 0, 0}, {0, 0, 0}, {0.5, 0, 1}, {1, 1, 1}, {1.5, 1, 2}, {2, 2, 2}, {3.5, 3, 4}, {4, 4, 4}, {9, 4, 4},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(FindTimeIndex(times, 5, true, c.x), c.lower) << c.x;
        EXPECT_EQ(FindTimeIndex(times, 5, false, c.x), c.upper) << c.x;
    }
    EXPECT_EQ(FindTimeIndex(times, 1, true, 3), 0);
    EXPECT_EQ(FindTimeIndex(times, 0, false, 3), 0);
}

TEST(FrameSelection, ABurstColoursTheBinsWhollyInsideIt)
{
    // Bins start at 0, 1, ..., 4 (each one wide).
    const double times[] = {0, 1, 2, 3, 4};
    struct TCase {
        double begin, end;
        TPointRange range;
    };
    const TCase cases[] = {
        {1, 3, {1, 3}},      // bins [1,2) and [2,3)
        {1, 3.5, {1, 3}},    // an end in the middle of bin 3 leaves it out
        {0.5, 3, {1, 3}},    // a begin in the middle of bin 0 leaves it out
        {1.2, 1.8, {2, 2}},  // no bin wholly inside
        {2, 9, {2, 5}},      // reaching the last bin colours it
        {0, 4, {0, 5}},
    };
    for (const TCase& c : cases) EXPECT_EQ(ColorRange(times, 5, c.begin, c.end), c.range) << c.begin << " " << c.end;
    EXPECT_EQ(ColorRange(times, 0, 0, 1), (TPointRange{0, 0}));
}

TEST(FrameSelection, BurstLines)
{
    EXPECT_EQ(BurstOfLine("1.5=2.25"), std::make_pair(1.5, 2.25));
    EXPECT_EQ(BurstOfLine("1.5"), std::nullopt);
    EXPECT_EQ(BurstOfLine("a=2"), std::nullopt);
    rtl::TDecimalSeparatorScope comma(',');
    EXPECT_EQ(BurstOfLine("1,5=2"), std::make_pair(1.5, 2.0));
}
