#pragma once
// The base of every curve a flow calculator builds in one pass over a photon
// stream: before the pass, per photon event, after the pass; with a name, an
// error record, a routing-channel mask and the time intervals that select
// the photons taken into account.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Flowsource.h"
#include "Typedlists.h"

// A time range: seconds in a characteristic's own list, macro-time units in
// its working copy. Both ends are inclusive.
struct SInterval {
    double begin = 0.0;
    double end = 0.0;
};

class TFlowCharacteristic {
public:
    // Routing channels a mask and the per-channel tables of the kinds can hold.
    static constexpr int kMaxChannels = 32;

    TFlowCharacteristic() = default;
    virtual ~TFlowCharacteristic() = default;
    TFlowCharacteristic(const TFlowCharacteristic&) = delete;
    TFlowCharacteristic& operator=(const TFlowCharacteristic&) = delete;

    virtual std::string& GetName(std::string& result) = 0;
    virtual void ProcessEvent(const TFlowEvent& event) = 0;
    // The calculator hands events over a batch at a time. The default calls
    // ProcessEvent for each; a final kind overrides it with
    // ProcessEachEvent(*this, ...) to avoid a virtual call per event.
    virtual void ProcessEvents(const TFlowEvent* events, std::size_t count);
    // Stores the reader and converts the intervals to its macro-time units.
    // A kind calls it first and returns when State is then 2.
    virtual void BeforeCalculate(TFlowSource* source);
    virtual void AfterCalculate() = 0;
    virtual void ClearChannels();
    virtual void SelectAllChannels();

    // False for channels outside 0..31, which no mask can hold.
    bool IsChannelSelected(int channel) const
    {
        return channel >= 0 && channel < kMaxChannels &&
               (ChannelMask >> static_cast<unsigned>(channel)) & 1u;
    }
    // Channels outside 0..31 are ignored.
    void SelectChannel(int channel, bool selected);

    // Appends {begin, end} in seconds; no check (end < begin selects nothing).
    void AddInterval(double begin, double end);
    // Smallest begin / largest end of Intervals in seconds; 0 without any.
    double GetMinBegin() const;
    double GetMaxEnd() const;
    // Replaces the intervals by a copy of the given ones, in their order;
    // nothing happens when given the characteristic's own list.
    void AssignIntervals(const std::vector<SInterval>& intervals);
    void AssignIntervals(const TTypifiedList<SInterval>& intervals);

    // True when some macro-time interval, tested in order, holds t
    // (begin <= t <= end). False without intervals.
    bool IsInsideIntervals(double t) const
    {
        for (const SInterval& interval : MacroIntervals)
            if (interval.begin <= t && t <= interval.end) return true;
        return false;
    }

    TFCError Error;
    uint32_t ChannelMask = 0;
    TFlowSource* FlowSource = nullptr;   // the reader of the current pass; not owned
    std::vector<SInterval> Intervals;       // seconds, in the order added
    std::vector<SInterval> MacroIntervals;  // the reader's macro-time units

protected:
    // Runs a final kind's own event step over a batch, without a virtual call
    // per event.
    template <class TKind>
    static void ProcessEachEvent(TKind& kind, const TFlowEvent* events, std::size_t count)
    {
        for (std::size_t i = 0; i < count; ++i) kind.TKind::ProcessEvent(events[i]);
    }
};
