// The interval test of the characteristics: a sorted, merged copy searched
// with a cursor must answer exactly as testing the intervals in the order
// given does, for times in stream order, after steps back and at the edges.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "flow/Flowcalculator.h"
#include "flow/Flowintensity.h"
#include "Flowtestsupport.h"

namespace {

// The definition: some interval, tested in order, holds t.
bool InsideInOrder(const std::vector<SInterval>& intervals, double t)
{
    for (const SInterval& interval : intervals)
        if (interval.begin <= t && t <= interval.end) return true;
    return false;
}

// A characteristic set up for a pass with the given intervals; a clock of 1
// keeps the macro-time intervals equal to the seconds given.
std::unique_ptr<TFlowCharacteristic> Prepared(TEventListSource& source, const std::vector<SInterval>& intervals)
{
    auto kind = CreateCharacteristic("Flow events count");
    kind->AssignIntervals(intervals);
    kind->BeforeCalculate(&source);
    return kind;
}

void ExpectSameAnswers(const TFlowCharacteristic& kind, const std::vector<SInterval>& intervals,
                       const std::vector<double>& times)
{
    for (double t : times) ASSERT_EQ(kind.IsInsideIntervals(t), InsideInOrder(intervals, t)) << "t = " << t;
}

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(IntervalTest, EdgesOverlapsAndEmptyIntervals)
{
    TEventListSource source(4, 1.0);
    const std::vector<SInterval> intervals = {
        {10, 20},   {15, 30},  // overlapping
        {30, 30},              // a single time touching the end of the one before
        {40, 35},              // end before begin: selects nothing
        {50, 60},   {50, 60},  // the same twice
        {kNaN, 70}, {65, kNaN}, {-kInf, -100}, {1e300, kInf}, {-0.0, 0.0},
    };
    const auto kind = Prepared(source, intervals);
    const std::vector<double> times = {-kInf,
                                       -1e308,
                                       -100,
                                       -99.5,
                                       -0.0,
                                       0.0,
                                       1e-300,
                                       9.999999999999998,
                                       10,
                                       12,
                                       15,
                                       20,
                                       25,
                                       30,
                                       30.000000000000004,
                                       35,
                                       37,
                                       40,
                                       49,
                                       50,
                                       55,
                                       60,
                                       60.00000000000001,
                                       65,
                                       67,
                                       70,
                                       1e300,
                                       kInf,
                                       kNaN,
                                       12,
                                       5,
                                       55,
                                       -kInf,
                                       30,
                                       25,
                                       36,
                                       kNaN,
                                       61,
                                       50};
    ExpectSameAnswers(*kind, intervals, times);

    // Without intervals nothing is inside.
    const auto none = Prepared(source, {});
    for (double t : {-kInf, 0.0, 1.0, kInf, kNaN}) EXPECT_FALSE(none->IsInsideIntervals(t));
}

TEST(IntervalTest, ManyRandomIntervalsInStreamOrderAndWithStepsBack)
{
    std::mt19937_64 random(2024);
    std::uniform_real_distribution<double> position(0.0, 1e6);
    std::uniform_real_distribution<double> length(0.0, 400.0);
    for (int count : {1, 7, 100, 1000}) {
        SCOPED_TRACE(count);
        // Integral ends in part, so that photons land exactly on them.
        std::vector<SInterval> intervals;
        for (int i = 0; i < count; ++i) {
            const double begin = i % 3 == 0 ? std::floor(position(random)) : position(random);
            const double span = i % 2 == 0 ? std::floor(length(random)) : length(random);
            const double end = i % 5 == 0 ? begin - 1.0 : begin + span;
            intervals.push_back({begin, end});
        }
        TEventListSource source(4, 1.0);
        const auto kind = Prepared(source, intervals);

        std::vector<double> times;
        double t = 0.0;
        std::exponential_distribution<double> gap(1.0 / 200.0);
        while (t < 1.01e6) {
            times.push_back(t);
            t += std::floor(gap(random));
        }
        for (const SInterval& interval : intervals)
            for (double edge : {interval.begin, interval.end, std::nextafter(interval.begin, -kInf),
                                std::nextafter(interval.end, kInf)})
                times.push_back(edge);
        // Stream order first, then the edges, which jump back and forth.
        ExpectSameAnswers(*kind, intervals, times);
        std::shuffle(times.begin(), times.end(), random);
        times.resize(std::min<std::size_t>(times.size(), 20000));
        ExpectSameAnswers(*kind, intervals, times);
    }
}

// A counting pass over many intervals, in batches of several sizes, with
// photons on channels outside the table and times that step back: every
// count as testing each photon against the intervals in order gives.
TEST(IntervalTest, EventsCountOverManyIntervalsMatchesCountingInOrder)
{
    std::mt19937_64 random(77);
    std::uniform_real_distribution<double> position(0.0, 1e5);
    std::vector<SInterval> intervals;
    for (int i = 0; i < 500; ++i) {
        const double begin = std::floor(position(random));
        intervals.push_back({begin, begin + std::floor(position(random) / 500.0)});
    }
    std::vector<TFlowEvent> events;
    std::exponential_distribution<double> gap(1.0 / 20.0);
    double t = 0.0;
    for (int i = 0; t < 1.01e5; ++i) {
        t += std::floor(gap(random));
        const double time = i % 97 == 0 ? t - 300.0 : t;  // now and then a step back
        events.push_back({i % 7 == 6 ? 40 : i % 3, time, 0});
    }
    double counts[3] = {};
    double total = 0.0;
    for (const TFlowEvent& event : events) {
        if (event.Channel >= 3 || !InsideInOrder(intervals, event.Time)) continue;
        counts[event.Channel] += 1.0;
        if (event.Channel != 1) total += 1.0;
    }
    for (std::size_t batch : {1u, 5u, 4096u}) {
        SCOPED_TRACE(batch);
        TEventListSource source(4, 1.0);
        source.Events = events;
        source.BatchSize = batch;
        TFlowCalculator calculator;
        calculator.SetFlowSource(&source);
        auto* count = static_cast<TFlowEventsCount*>(calculator.AddCharacteristic("Flow events count"));
        count->AssignIntervals(intervals);
        count->SelectChannel(0, true);
        count->SelectChannel(2, true);
        calculator.Calculate();
        ASSERT_EQ(count->Error.State, 0);
        for (int channel = 0; channel < 3; ++channel) EXPECT_EQ(count->Counts[channel], counts[channel]) << channel;
        EXPECT_EQ(count->Total, total);
    }
}

// A second pass after the intervals changed answers from the new ones.
TEST(IntervalTest, EveryPassSearchesItsOwnIntervals)
{
    TEventListSource source(4, 1.0);
    auto kind = Prepared(source, {{0, 10}, {20, 30}});
    EXPECT_TRUE(kind->IsInsideIntervals(25));
    kind->AssignIntervals(std::vector<SInterval>{{100, 200}});
    kind->BeforeCalculate(&source);
    EXPECT_FALSE(kind->IsInsideIntervals(25));
    EXPECT_TRUE(kind->IsInsideIntervals(150));
}

}  // namespace
