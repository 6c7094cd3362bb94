#include "Flowcharacteristic.h"

#include <algorithm>

void TFlowCharacteristic::ProcessEvents(const TFlowEvent* events, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) ProcessEvent(events[i]);
}

void TFlowCharacteristic::BeforeCalculate(TFlowSource* source)
{
    FlowSource = source;
    if (source == nullptr) {
        Error.Set(2, "Flow source is NULL.", "TFlowCharacteristic::BeforeCalculate");
        return;
    }
    // Every kind divides by the clock; a reader without one cannot be timed.
    if (!(source->MTClock > 0.0)) {
        Error.Set(2, "The macro-time clock of the flow source must be positive.",
                  "TFlowCharacteristic::BeforeCalculate");
        return;
    }
    MacroIntervals.clear();
    MacroIntervals.reserve(Intervals.size());
    for (const SInterval& interval : Intervals)
        MacroIntervals.push_back({interval.begin / source->MTClock, interval.end / source->MTClock});
}

void TFlowCharacteristic::ClearChannels()
{
    ChannelMask = 0;
}

void TFlowCharacteristic::SelectAllChannels()
{
    ChannelMask = 0xFFFFFFFFu;
}

void TFlowCharacteristic::SelectChannel(int channel, bool selected)
{
    // A 32-bit mask has no bit for higher channels; shifting by them is undefined.
    if (channel < 0 || channel >= kMaxChannels) return;
    const uint32_t bit = 1u << static_cast<unsigned>(channel);
    if (selected)
        ChannelMask |= bit;
    else
        ChannelMask &= ~bit;
}

void TFlowCharacteristic::AddInterval(double begin, double end)
{
    Intervals.push_back({begin, end});
}

double TFlowCharacteristic::GetMinBegin() const
{
    if (Intervals.empty()) return 0.0;
    double result = Intervals.front().begin;
    for (const SInterval& interval : Intervals) result = std::min(result, interval.begin);
    return result;
}

double TFlowCharacteristic::GetMaxEnd() const
{
    if (Intervals.empty()) return 0.0;
    double result = Intervals.front().end;
    for (const SInterval& interval : Intervals) result = std::max(result, interval.end);
    return result;
}

void TFlowCharacteristic::AssignIntervals(const std::vector<SInterval>& intervals)
{
    if (&intervals == &Intervals) return;
    Intervals = intervals;
}

void TFlowCharacteristic::AssignIntervals(const TTypifiedList<SInterval>& intervals)
{
    Intervals.clear();
    for (const SInterval* interval : intervals)
        if (interval != nullptr) Intervals.push_back(*interval);
}
