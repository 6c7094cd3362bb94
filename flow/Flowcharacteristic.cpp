#include "flow/Flowcharacteristic.h"

#include <algorithm>
#include <limits>

#include "rtl/Memoryfailure.h"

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
    MergeIntervals();
}

void TFlowCharacteristic::KeepError(const std::exception& error, const std::string& place)
{
    if (rtl::IsOutOfMemory(error)) throw;
    Error.Set(2, error.what(), place);
}

void TFlowCharacteristic::MergeIntervals()
{
    // An interval with end < begin, or with an undefined end, holds no time:
    // it can be left out. Joining intervals that overlap or touch keeps every
    // time they hold, since both ends are inclusive; no arithmetic is done,
    // so the answers are exactly those of testing the list in order.
    Merged.clear();
    for (const SInterval& interval : MacroIntervals)
        if (interval.begin <= interval.end) Merged.push_back(interval);
    std::sort(Merged.begin(), Merged.end(), [](const SInterval& a, const SInterval& b) { return a.begin < b.begin; });
    std::size_t last = 0;
    for (std::size_t i = 1; i < Merged.size(); ++i) {
        if (Merged[i].begin <= Merged[last].end)
            Merged[last].end = std::max(Merged[last].end, Merged[i].end);
        else
            Merged[++last] = Merged[i];
    }
    if (!Merged.empty()) Merged.resize(last + 1);
    SetCursor(0);
}

void TFlowCharacteristic::SetCursor(std::size_t index) const
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    Cursor = index;
    CursorBegin = index < Merged.size() ? Merged[index].begin : inf;
    CursorEnd = index < Merged.size() ? Merged[index].end : -inf;
    GapBegin = index > 0 ? Merged[index - 1].end : -inf;
}

bool TFlowCharacteristic::LocateInterval(double t) const
{
    // First merged interval whose end is not before t: a few steps forward
    // for a stream that moves on, else a binary search.
    std::size_t index = Cursor;
    const std::size_t size = Merged.size();
    constexpr int kSteps = 4;
    int steps = 0;
    if (index < size && Merged[index].end < t) {
        while (index < size && Merged[index].end < t && steps < kSteps) {
            ++index;
            ++steps;
        }
        if (index < size && Merged[index].end < t)
            index = static_cast<std::size_t>(
                std::partition_point(Merged.begin() + static_cast<std::ptrdiff_t>(index), Merged.end(),
                                     [t](const SInterval& interval) { return interval.end < t; }) -
                Merged.begin());
    } else {
        index =
            static_cast<std::size_t>(std::partition_point(Merged.begin(), Merged.end(),
                                                          [t](const SInterval& interval) { return interval.end < t; }) -
                                     Merged.begin());
    }
    // An undefined time holds in no interval and leaves the cursor alone.
    if (t != t) return false;
    if (index != Cursor) SetCursor(index);
    return index < size && Merged[index].begin <= t;
}

bool TFlowCharacteristic::GetIntervalsSpan(SInterval& span) const
{
    if (Merged.empty()) return false;
    // Sorted and disjoint: the last one ends last.
    span = {Merged.front().begin, Merged.back().end};
    return true;
}

bool TFlowCharacteristic::OverlapsIntervals(double low, double high) const
{
    const auto first = std::partition_point(Merged.begin(), Merged.end(),
                                            [low](const SInterval& interval) { return interval.end < low; });
    return first != Merged.end() && first->begin <= high;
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
