#pragma once
// Helpers of the flow tests: a reader that replays a list of events, a
// characteristic that records what the calculator does to it, and scoped
// hooks for the tick count and the message pump.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "flow/Flowcalculator.h"
#include "flow/Flowcharacteristic.h"
#include "flow/Flowsource.h"
#include "rtl/Hooks.h"

// Replays Events to the sink, a batch of BatchSize at a time, with the
// progress calls of a real pass (percent by events delivered).
class TEventListSource final : public TFlowSource {
public:
    explicit TEventListSource(int routingChannels = 4, double clock = 1e-8)
    {
        MTClock = clock;
        AllocateChannelArrays(routingChannels);
        Error.Set(0, "", "TEventListSource");
    }
    void Scan() override {}
    void Stream(TFlowCalculator* sink) override
    {
        StartProgress();
        for (std::size_t first = 0; first < Events.size(); first += BatchSize) {
            const std::size_t count = std::min(BatchSize, Events.size() - first);
            sink->DeliverEvents(Events.data() + first, count);
            if (!ReportProgress(static_cast<int>(100 * (first + count) / Events.size()))) {
                Error.State = 1;
                Error.Message = "Break by user.";
                return;
            }
        }
        FinishProgress();
    }
    std::string& GetBoardName(std::string& result) override { return result = "Test"; }

    std::vector<TFlowEvent> Events;
    std::size_t BatchSize = 1;

protected:
    std::size_t DecodeRecords(const uint8_t*, std::size_t, TFlowEvent*) override { return 0; }
};

// Writes "<name>:before", "<name>:<channel>@<time>" per event and
// "<name>:after" into a shared log.
class TProbeCharacteristic final : public TFlowCharacteristic {
public:
    TProbeCharacteristic(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
    std::string& GetName(std::string& result) override { return result = name_; }
    void BeforeCalculate(TFlowSource* source) override
    {
        TFlowCharacteristic::BeforeCalculate(source);
        log_.push_back(name_ + ":before");
    }
    void ProcessEvent(const TFlowEvent& event) override
    {
        log_.push_back(name_ + ":" + std::to_string(event.Channel) + "@" +
                       std::to_string(static_cast<long long>(event.Time)));
        ++Events;
    }
    void AfterCalculate() override { log_.push_back(name_ + ":after"); }

    long long Events = 0;

private:
    std::string name_;
    std::vector<std::string>& log_;
};

// Keeps every event it is given.
class TEventRecorder final : public TFlowCharacteristic {
public:
    std::string& GetName(std::string& result) override { return result = "Recorder"; }
    void ProcessEvent(const TFlowEvent& event) override { Events.push_back(event); }
    void AfterCalculate() override {}

    std::vector<TFlowEvent> Events;
};

// Streams the reader through a calculator into a recorder; returns its events.
inline std::vector<TFlowEvent> StreamEvents(TFlowSource& source)
{
    TFlowCalculator calculator;
    calculator.SetFlowSource(&source);
    auto* recorder = static_cast<TEventRecorder*>(calculator.AdoptCharacteristic(std::make_unique<TEventRecorder>()));
    calculator.Calculate();
    return recorder->Events;
}

// Checks that a counting scan of the calculator found per channel the
// photons a characteristic pass delivers, and the time of the last one
// (bit for bit, in seconds).
inline void ExpectScanAgreesWithStream(TFlowSource& source)
{
    TFlowCalculator calculator;
    calculator.SetFlowSource(&source);
    calculator.Scan();
    ASSERT_EQ(source.Error.State, 0) << source.Error.Message;
    const std::vector<double> counts = source.PhotonsCounts;
    const std::vector<double> durations = source.Durations;
    const std::vector<TFlowEvent> events = StreamEvents(source);
    ASSERT_EQ(source.Error.State, 0) << source.Error.Message;
    std::vector<double> expectedCounts(counts.size(), 0.0);
    std::vector<double> lastTimes(counts.size(), 0.0);
    for (const TFlowEvent& event : events) {
        if (event.Channel < 0 || static_cast<std::size_t>(event.Channel) >= counts.size()) continue;
        expectedCounts[static_cast<std::size_t>(event.Channel)] += 1;
        lastTimes[static_cast<std::size_t>(event.Channel)] = event.Time;
    }
    EXPECT_EQ(counts, expectedCounts);
    for (std::size_t channel = 0; channel < counts.size(); ++channel) {
        if (expectedCounts[channel] > 0) {
            EXPECT_EQ(durations[channel], lastTimes[channel] * source.MTClock) << "channel " << channel;
        }
    }
}

// Drives the tick count by hand (a step per read) and counts pumps; restores
// the hooks at the end of the scope.
class TFakeClock {
public:
    explicit TFakeClock(uint32_t step, uint32_t start = 0) : now_(start), step_(step)
    {
        savedTick_ = rtl::SetTickCountHook([this] {
            const uint32_t now = now_;
            now_ += step_;
            return now;
        });
        savedPump_ = rtl::SetProcessMessagesHook([this] { ++Pumps; });
    }
    ~TFakeClock()
    {
        rtl::SetTickCountHook(savedTick_);
        rtl::SetProcessMessagesHook(savedPump_);
    }
    TFakeClock(const TFakeClock&) = delete;
    TFakeClock& operator=(const TFakeClock&) = delete;

    // The tick the next read returns.
    uint32_t Now() const { return now_; }
    int Pumps = 0;

private:
    uint32_t now_;
    uint32_t step_;
    rtl::TTickHook savedTick_;
    rtl::TPumpHook savedPump_;
};
