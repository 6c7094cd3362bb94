#pragma once
// The base of every curve a flow calculator builds in one pass over a photon
// stream: before the pass, per photon event, after the pass; with a name, an
// error record, a routing-channel mask and the time intervals that select
// the photons taken into account.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <limits>
#include <string>
#include <vector>

#include "flow/Flowsource.h"
#include "SysLib/Typedlists.h"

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
    // ProcessEvent for each (probes and kinds outside the factory); a final
    // kind gets its non-virtual loop from TBatched below.
    virtual void ProcessEvents(const TFlowEvent* events, std::size_t count);
    // Stores the reader, converts the intervals to its macro-time units and
    // builds the copy the interval test searches. A kind calls it first and
    // returns when State is then 2.
    virtual void BeforeCalculate(TFlowSource* source);
    virtual void AfterCalculate() = 0;
    virtual void ClearChannels();
    virtual void SelectAllChannels();

    // True when no event outside the intervals changes what this
    // characteristic builds: the calculator then hands it only the batches
    // that reach into its merged intervals, so that a short burst costs
    // about its own photons, not the file's. The default (probes, kinds
    // built elsewhere) sees every event.
    virtual bool IgnoresTimesOutsideIntervals() const { return false; }
    // True when the pass may run this characteristic on another thread,
    // beside others: it changes only its own data and the arrays it fills,
    // and only reads the reader. The default (probes, kinds built
    // elsewhere) keeps it on the calling thread, in list order.
    virtual bool WorksAlone() const { return false; }
    // Of the merged intervals of the current pass (macro-time units): the
    // smallest begin and the largest end, false without any; and whether
    // one of them shares a time with [low, high].
    bool GetIntervalsSpan(SInterval& span) const;
    bool OverlapsIntervals(double low, double high) const;

    // False for channels outside 0..31, which no mask can hold.
    bool IsChannelSelected(int channel) const
    {
        return channel >= 0 && channel < kMaxChannels && (ChannelMask >> static_cast<unsigned>(channel)) & 1u;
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

    // True when some macro-time interval holds t (begin <= t <= end); false
    // without intervals. Answers from the sorted, merged copy that
    // BeforeCalculate builds: O(1) amortised for times in stream order,
    // O(log k) after a step back.
    bool IsInsideIntervals(double t) const
    {
        // The interval at the cursor, or the gap before it.
        if (CursorBegin <= t) {
            if (t <= CursorEnd) return true;
        } else if (GapBegin < t) {
            return false;
        }
        return LocateInterval(t);
    }

    TFCError Error;
    uint32_t ChannelMask = 0;
    TFlowSource* FlowSource = nullptr;      // the reader of the current pass; not owned
    std::vector<SInterval> Intervals;       // seconds, in the order added
    std::vector<SInterval> MacroIntervals;  // the reader's macro-time units

protected:
    // The merged interval the interval test last answered from, for a batch
    // loop to test against first; an interval that holds no time when there
    // is none.
    SInterval CurrentInterval() const { return {CursorBegin, CursorEnd}; }

    // For a kind's guard around its own set-up or finish, inside its catch:
    // the error becomes this characteristic's (State 2, its message, at
    // `place`). Running out of memory is the pass's to tell: the failed
    // allocation goes on to the calculator, whose message names every curve
    // of the pass rather than this one.
    void KeepError(const std::exception& error, const std::string& place);

    // Runs a final kind's own event step over a batch, without a virtual call
    // per event.
    template <class TKind>
    static void ProcessEachEvent(TKind& kind, const TFlowEvent* events, std::size_t count)
    {
        for (std::size_t i = 0; i < count; ++i) kind.TKind::ProcessEvent(events[i]);
    }

private:
    void MergeIntervals();
    // Moves the cursor to the first merged interval that ends at or after t
    // and answers from it.
    bool LocateInterval(double t) const;
    void SetCursor(std::size_t index) const;

    // MacroIntervals sorted by begin, with overlapping or touching ones
    // joined and empty or undefined ones left out: the same union of times.
    std::vector<SInterval> Merged;
    mutable std::size_t Cursor = 0;
    // The cursor's interval ({inf, -inf} past the last one) and the end of
    // the one before it (-inf for the first): copies for the inline test.
    mutable double CursorBegin = std::numeric_limits<double>::infinity();
    mutable double CursorEnd = -std::numeric_limits<double>::infinity();
    mutable double GapBegin = -std::numeric_limits<double>::infinity();
};

// The batch step of every final characteristic kind, from one place: the
// kind derives from TBatched<itself, its base> and so runs its own
// ProcessEvent over a batch without a virtual call per event. The factory
// accepts only kinds built this way, so that none can fall back to the
// base's per-event virtual loop by forgetting an override. A kind with a
// faster way through a whole batch declares its own RunBatch, which hides
// this one (no virtual call either).
template <class TKind, class TBase = TFlowCharacteristic>
class TBatched : public TBase {
public:
    using TBatchedKind = TKind;
    using TBase::TBase;

    void ProcessEvents(const TFlowEvent* events, std::size_t count) final
    {
        static_cast<TKind&>(*this).RunBatch(events, count);
    }
    // Every kind of the factory tests the intervals before an event changes
    // anything (the photon-window converter tests its own intervals, which
    // the merged ones hold). A kind that ever reads the events in between
    // says false here.
    bool IgnoresTimesOutsideIntervals() const override { return true; }
    // Every kind of the factory fills only its own curve.
    bool WorksAlone() const override { return true; }
    void RunBatch(const TFlowEvent* events, std::size_t count)
    {
        TFlowCharacteristic::ProcessEachEvent(static_cast<TKind&>(*this), events, count);
    }
};
