#include "flow/Flowintensity.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "Flowtestsupport.h"

namespace {

// Runs one calculator pass over the events, three at a time.
void RunPass(TFlowCalculator& calculator, TEventListSource& source, std::vector<TFlowEvent> events)
{
    source.Events = std::move(events);
    source.BatchSize = 3;
    calculator.SetFlowSource(&source);
    calculator.Calculate();
}

TEST(FlowCharacteristic, ChannelMaskAndIntervals)
{
    TFlowEventsCount counter;
    EXPECT_EQ(counter.GetMinBegin(), 0.0);
    EXPECT_EQ(counter.GetMaxEnd(), 0.0);
    counter.SelectChannel(5, true);
    const uint32_t before = counter.ChannelMask;
    counter.SelectChannel(3, true);
    EXPECT_TRUE(counter.IsChannelSelected(3));
    counter.SelectChannel(3, false);
    EXPECT_EQ(counter.ChannelMask, before);
    // No bit exists for these: nothing changes and nothing is selected.
    for (int channel : {-1, 32, 40, 255}) {
        counter.SelectChannel(channel, true);
        EXPECT_FALSE(counter.IsChannelSelected(channel)) << channel;
    }
    EXPECT_EQ(counter.ChannelMask, before);
    counter.SelectAllChannels();
    EXPECT_TRUE(counter.IsChannelSelected(0) && counter.IsChannelSelected(31));
    counter.ClearChannels();
    EXPECT_EQ(counter.ChannelMask, 0u);

    counter.AddInterval(3, 4);
    counter.AddInterval(1, 2);
    EXPECT_EQ(counter.GetMinBegin(), 1.0);
    EXPECT_EQ(counter.GetMaxEnd(), 4.0);
    counter.AssignIntervals(counter.Intervals);
    EXPECT_EQ(counter.Intervals.size(), 2u);
    TTypifiedList<SInterval> list;
    list.Add(new SInterval{5, 6});
    counter.AssignIntervals(list);
    ASSERT_EQ(counter.Intervals.size(), 1u);
    EXPECT_EQ(counter.Intervals[0].end, 6.0);
    list.Clear();
}

TEST(FlowCharacteristic, BeforeCalculateNeedsReaderWithClock)
{
    TEventListSource noClock(4, 0.0);
    const std::pair<TFlowSource*, const char*> cases[] = {
        {nullptr, "Flow source is NULL."}, {&noClock, "The macro-time clock of the flow source must be positive."}};
    for (const auto& [source, message] : cases) {
        TFlowEventsCount counter;
        counter.AddInterval(0, 1);
        counter.BeforeCalculate(source);
        EXPECT_EQ(counter.Error.State, 2);
        EXPECT_EQ(counter.Error.Message, message);
        EXPECT_EQ(counter.Error.Place, "TFlowCharacteristic::BeforeCalculate");
        counter.ProcessEvent({0, 0.5, 0});
        EXPECT_EQ(counter.Counts[0], 0);
    }
}

// Interval ends are inclusive, overlapping intervals take an event once,
// channels without a table entry are skipped.
TEST(FlowEventsCount, CountsPerChannelAndSelectedTotal)
{
    TEventListSource source(4, 0.5);  // 2 units per second
    TFlowCalculator calculator;
    auto* counter = static_cast<TFlowEventsCount*>(calculator.AddCharacteristic("Flow events count"));
    counter->SelectChannel(1, true);
    counter->AddInterval(1, 2);
    counter->AddInterval(1.5, 3);
    counter->Counts[5] = 9;  // zeroed by the pass
    RunPass(calculator, source,
            {{0, 1.9, 0},    // before 1 s
             {0, 2, 0},      // at a begin
             {1, 3.4, 0},    // 1.7 s, inside both
             {1, 6, 0},      // at the last end
             {40, 4, 0},     // inside, no entry
             {1, 6.1, 0}});  // after
    EXPECT_EQ(counter->Counts[0], 1);
    EXPECT_EQ(counter->Counts[1], 2);
    EXPECT_EQ(counter->Counts[5], 0);
    EXPECT_EQ(counter->Total, 2);
}

TEST(FlowIntensity, BinsOverTheSpanOfTheIntervals)
{
    TEventListSource source(4, 5e-8);
    TFlowCalculator calculator;
    auto* trace = static_cast<TFlowIntensity*>(calculator.AddCharacteristic("Intensity"));
    std::vector<double> x(100, 7), y(100, 7);
    trace->X = x.data();
    trace->Y = y.data();
    trace->BinsCount = 100;
    trace->AddInterval(0, 10);
    trace->SelectChannel(0, true);
    RunPass(calculator, source, {{0, 0.15 / 5e-8, 0}, {1, 0.15 / 5e-8, 0}, {0, 10 / 5e-8, 0}});
    EXPECT_EQ(trace->Error.State, 0);
    EXPECT_DOUBLE_EQ(trace->BinWidth, 0.1);
    EXPECT_EQ(y[1], 1);
    EXPECT_EQ(trace->EventsCount, 2);  // the photon at the end is in no bin
    double sum = 0;
    for (double v : y) sum += v;
    EXPECT_EQ(sum, 1);
    EXPECT_EQ(x[0], 0);
    EXPECT_NEAR(x[1], 0.1, 1e-12);
    EXPECT_NEAR(x[99], 9.9, 1e-9);
}

// Exact binary values: a photon on a bin boundary goes to the upper bin, one
// on the last end to none; bins in a gap between intervals stay 0.
TEST(FlowIntensity, BoundariesAndGaps)
{
    TEventListSource source(4, 0.25);  // 4 units per second
    TFlowCalculator calculator;
    auto* trace = static_cast<TFlowIntensity*>(calculator.AddCharacteristic("Intensity"));
    std::vector<double> y(8, 0);
    trace->Y = y.data();
    trace->BinsCount = 8;
    trace->AddInterval(0, 4);
    trace->AddInterval(12, 16);
    trace->SelectAllChannels();
    RunPass(calculator, source,
            {{0, 0, 0},     // begin: bin 0
             {0, 8, 0},     // 2 s, a boundary: bin 1
             {0, 16, 0},    // 4 s, end of the first interval: bin 2
             {0, 20, 0},    // 5 s, in the gap
             {0, 48, 0},    // 12 s: bin 6
             {0, 64, 0}});  // 16 s, the last end: no bin
    EXPECT_EQ(y, (std::vector<double>{1, 1, 1, 0, 0, 0, 1, 0}));
    EXPECT_EQ(trace->EventsCount, 5);
}

// What would divide by zero or write through a null array ends in state 2
// and writes nothing.
TEST(FlowIntensity, UnusableSetupFailsWithMessage)
{
    struct TCase {
        const char* Name;
        int Bins;
        std::vector<SInterval> Intervals;
        bool WithY;
    };
    const TCase cases[] = {{"no bins", 0, {{0, 1}}, true},
                           {"negative bins", -3, {{0, 1}}, true},
                           {"no interval", 4, {}, true},
                           {"equal ends", 4, {{2, 2}}, true},
                           {"no counts array", 4, {{0, 1}}, false}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TEventListSource source(4, 0.25);
        TFlowCalculator calculator;
        auto* trace = static_cast<TFlowIntensity*>(calculator.AddCharacteristic("Intensity"));
        std::vector<double> x(4, 7), y(4, 7);
        trace->X = x.data();
        trace->Y = c.WithY ? y.data() : nullptr;
        trace->BinsCount = c.Bins;
        trace->AssignIntervals(c.Intervals);
        trace->SelectAllChannels();
        trace->EventsCount = 9;  // left from an earlier pass
        RunPass(calculator, source, {{0, 0, 0}, {0, 2, 0}, {0, 8, 0}});
        EXPECT_EQ(trace->Error.State, 2);
        EXPECT_FALSE(trace->Error.Message.empty());
        EXPECT_EQ(trace->Error.Place, "TFlowIntensity::BeforeCalculate");
        EXPECT_EQ(x, std::vector<double>(4, 7));
        EXPECT_EQ(y, std::vector<double>(4, 7));
        EXPECT_EQ(trace->EventsCount, 0);
    }
}

TEST(DTIntensity, MeanTimeBetweenPhotonsOfEachGroup)
{
    struct TCase {
        int PhotonsPerPoint;
        int Capacity;
        std::vector<double> X;
        std::vector<double> Y;
    };
    const double clock = 1e-8;
    const TCase cases[] = {
        {2, 3, {0, 2 * clock, 0}, {clock, clock, 0}}, {2, 1, {0}, {clock}}, {3, 2, {0, 0}, {clock, 0}}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.PhotonsPerPoint * 10 + c.Capacity);
        TEventListSource source(4, clock);
        TFlowCalculator calculator;
        auto* trace = static_cast<TDTIntensity*>(calculator.AddCharacteristic("dT intensity"));
        std::vector<double> x(c.Capacity, 7), y(c.Capacity, 7);
        trace->X = x.data();
        trace->Y = y.data();
        trace->Capacity = c.Capacity;
        trace->PhotonsPerPoint = c.PhotonsPerPoint;
        trace->AddInterval(0, 100 * clock);
        trace->SelectChannel(0, true);
        RunPass(calculator, source, {{0, 1, 0}, {1, 1.5, 0}, {0, 2, 0}, {0, 3, 0}, {40, 3.5, 0}, {0, 4, 0}});
        EXPECT_EQ(trace->Error.State, 0);
        ASSERT_EQ(x.size(), c.X.size());
        for (std::size_t i = 0; i < x.size(); ++i) {
            EXPECT_DOUBLE_EQ(x[i], c.X[i]) << i;
            EXPECT_DOUBLE_EQ(y[i], c.Y[i]) << i;
        }
    }
}

// Groups of fewer than one photon never close; the pass refuses them and
// leaves the caller's arrays as they were.
TEST(DTIntensity, RefusesGroupsOfFewerThanOnePhoton)
{
    for (int photonsPerPoint : {0, -1, std::numeric_limits<int>::min()}) {
        SCOPED_TRACE(photonsPerPoint);
        TEventListSource source(4, 1e-8);
        TFlowCalculator calculator;
        auto* trace = static_cast<TDTIntensity*>(calculator.AddCharacteristic("dT intensity"));
        std::vector<double> x(2, 7), y(2, 7);
        trace->X = x.data();
        trace->Y = y.data();
        trace->Capacity = 2;
        trace->PhotonsPerPoint = photonsPerPoint;
        trace->AddInterval(0, 1e-6);
        trace->SelectChannel(0, true);
        RunPass(calculator, source, {{0, 1, 0}, {0, 2, 0}, {0, 3, 0}});
        EXPECT_EQ(trace->Error.State, 2);
        EXPECT_EQ(trace->Error.Message, "PhotonsPerPoint must be >=1.");
        EXPECT_EQ(trace->Error.Place, "TDTIntensity::BeforeCalculate");
        EXPECT_EQ(trace->PointsCount, 0);
        EXPECT_EQ(x, std::vector<double>(2, 7));
        EXPECT_EQ(y, std::vector<double>(2, 7));
    }
}

}  // namespace
