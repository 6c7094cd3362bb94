#pragma once
// A reader that replays a list of events from memory, with the board name,
// clock and micro-time settings a test chooses, and a pass helper that runs
// one characteristic through a calculator.

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "flow/Flowcalculator.h"
#include "flow/Flowsource.h"

class TMemorySource final : public TFlowSource {
public:
    explicit TMemorySource(double clock = 1e-9, std::string board = "SPC 830") : Board(std::move(board))
    {
        MTClock = clock;
        ADCChannelsCount = 256;
        ADCBinTime = 0.05;
        AllocateChannelArrays(32);
        Error.Set(0, "", "TMemorySource");
    }
    void Scan() override {}
    void Stream(TFlowCalculator* sink) override
    {
        for (std::size_t first = 0; first < Events.size(); first += Batch)
            sink->DeliverEvents(Events.data() + first, std::min(Batch, Events.size() - first));
    }
    std::string& GetBoardName(std::string& result) override { return result = Board; }

    void Add(int channel, double time, int microTime = 0) { Events.push_back({channel, time, microTime}); }

    std::vector<TFlowEvent> Events;
    std::string Board;
    // Events per delivery: several batches by default, so that batch
    // boundaries are crossed; a reader's size for a pass of many photons.
    std::size_t Batch = 7;

protected:
    std::size_t DecodeRecords(const uint8_t*, std::size_t, TFlowEvent*) override { return 0; }
};

// Creates the named characteristic in `calculator` (which must know the
// source) and returns it as its kind, for the test to set up.
template <class TKind>
TKind& AddKind(TFlowCalculator& calculator, const std::string& name)
{
    TFlowCharacteristic* created = calculator.AddCharacteristic(name);
    if (created == nullptr) throw std::runtime_error("unknown characteristic " + name);
    return dynamic_cast<TKind&>(*created);
}

// A calculator bound to a memory source, ready for one pass.
struct TPass {
    explicit TPass(double clock = 1e-9, std::string board = "SPC 830") : Source(clock, std::move(board))
    {
        Calculator.SetFlowSource(&Source);
    }
    template <class TKind>
    TKind& Add(const std::string& name)
    {
        return AddKind<TKind>(Calculator, name);
    }
    void Run() { Calculator.Calculate(); }

    TMemorySource Source;
    TFlowCalculator Calculator;
};
