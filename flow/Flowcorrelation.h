#pragma once
// Intensity correlation of the selected photons in one pass, on a linear grid
// (one level of equally spaced lags) or a multiple-tau grid (16 lags on the
// first level, then 8 per level at doubled spacing). Optionally the selected
// span is cut into equal segments, each correlated on its own, and every
// point gets the variance of the mean over the segments as its weight.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "flow/Correlator.h"
#include "flow/Flowcharacteristic.h"

// The members and steps the two correlations share. TNode is the correlator
// level (TACNode or TCCNode).
template <class TNode>
class TFlowCorrelationBase : public TFlowCharacteristic {
public:
    // Lags per level of the multiple-tau grid.
    static constexpr int kMultiTauPoints = 16;

    void AfterCalculate() override;
    // Deselects every channel and sets every channel weight back to 1.
    void ClearChannels() override;

    // Raises rtl::Exception "\"Averaging number\" must be between 1 and 1000."
    // outside 1..1000 and keeps the old number.
    void SetAveragingNumber(int n);
    int GetAveragingNumber() const { return AveragingNumber; }
    // Weights are given and Averaging is on.
    bool IsAveraging() const { return Weights != nullptr && Averaging; }

    double* X = nullptr;  // caller's: lag times in seconds, PointsCount entries; may be null
    double* Y = nullptr;  // caller's: correlation values, PointsCount entries; required
    bool MultiTau = false;
    int PointsCount = 0;        // output points, at least 1
    double LagStep = 0.0;       // first level's bin width and lag spacing, seconds
    double* Weights = nullptr;  // caller's: point weights, PointsCount entries; may be null
    bool Averaging = true;
    bool Normalize = true;
    std::array<double, kMaxChannels> ChannelWeights;

protected:
    explicit TFlowCorrelationBase(const char* className);

    // Base step, checks and the set-up of every chain; false when the pass
    // cannot run (Error then says why).
    bool PrepareChains();
    // The weight of a photon of the channel; channels without a table entry
    // weigh 1.
    double ChannelWeight(int channel) const
    {
        return channel >= 0 && channel < kMaxChannels ? ChannelWeights[static_cast<std::size_t>(channel)] : 1.0;
    }
    // The segment that receives an event at t. The index moves at most one
    // segment per event, so after a gap longer than a segment the following
    // photons go to the next segments in order, one step per photon.
    TNode& SegmentFor(double t)
    {
        if (t > SegmentEnds[static_cast<std::size_t>(SegmentIndex)] &&
            SegmentIndex + 1 < static_cast<int>(Segments.size()))
            ++SegmentIndex;
        return *Segments[static_cast<std::size_t>(SegmentIndex)];
    }

    std::unique_ptr<TNode> Root;
    double StartTime = 0.0;  // macro-time units
    std::vector<std::unique_ptr<TNode>> Segments;
    int AveragingNumber = 10;
    double SegmentLength = 0.0;  // macro-time units
    int SegmentIndex = 0;
    std::vector<double> SegmentEnds;  // macro-time units
    bool Ready = false;               // the chains are set up for the running pass

private:
    void FinishChain(TNode& node, double* x, double* y, double baseWidth);
    void ComputeSegmentWeights(double baseWidth);

    std::string ClassName;
};

// The event steps of both correlations: TKind's Take<Segmented> adds one
// photon; which of the two is chosen per event or once per batch, and the
// call is resolved at compile time (no virtual call per photon).
template <class TKind, class TNode>
class TCorrelationPass : public TBatched<TKind, TFlowCorrelationBase<TNode>> {
public:
    using TBatched<TKind, TFlowCorrelationBase<TNode>>::TBatched;

    void ProcessEvent(const TFlowEvent& event) override { RunBatch(&event, 1); }
    // A batch: whether the pass runs and has segments is asked once. A
    // raise (an allocation that fails while a chain takes up a block)
    // leaves the chains half way through a block: the pass ends there, and
    // nothing is finished over them.
    void RunBatch(const TFlowEvent* events, std::size_t count)
    {
        if (!this->Ready) return;
        TKind& kind = static_cast<TKind&>(*this);
        try {
            if (this->Segments.empty())
                for (std::size_t i = 0; i < count; ++i) kind.template Take<false>(events[i]);
            else
                for (std::size_t i = 0; i < count; ++i) kind.template Take<true>(events[i]);
        } catch (...) {
            this->Ready = false;
            throw;
        }
    }
};

// "Autocorrelation" of the selected routing channels.
class TFlowAutocorrelation final : public TCorrelationPass<TFlowAutocorrelation, TACNode> {
    friend TCorrelationPass<TFlowAutocorrelation, TACNode>;

public:
    TFlowAutocorrelation();

    std::string& GetName(std::string& result) override;
    void BeforeCalculate(TFlowSource* source) override;

    void SetChannelWeight(int channel, double weight);

private:
    template <bool Segmented>
    void Take(const TFlowEvent& event)
    {
        if (!IsChannelSelected(event.Channel) || !IsInsideIntervals(event.Time)) return;
        const double weight = ChannelWeights[static_cast<std::size_t>(event.Channel)];
        Root->AddEvent(event.Time, weight);
        if (Segmented) SegmentFor(event.Time).AddEvent(event.Time, weight);
    }
};

// "Crosscorrelation" of stream B (ChannelB) against the earlier stream A
// (ChannelA). The channel mask plays no part.
class TFlowCrosscorrelation final : public TCorrelationPass<TFlowCrosscorrelation, TCCNode> {
    friend TCorrelationPass<TFlowCrosscorrelation, TCCNode>;

public:
    TFlowCrosscorrelation();

    std::string& GetName(std::string& result) override;
    void BeforeCalculate(TFlowSource* source) override;

    int ChannelA = 0;
    int ChannelB = 1;

private:
    template <bool Segmented>
    void Take(const TFlowEvent& event)
    {
        // One channel may feed both streams. The photon enters both at once,
        // with weight 0 on a stream it does not belong to. Membership and
        // weights are looked up: which of the two channels a photon comes
        // from is a coin toss, which a branch would guess wrong half the
        // time (and two comparisons become two branches).
        const unsigned channel = static_cast<unsigned>(event.Channel);
        if (channel >= kMaxChannels) {
            ProcessOutsideChannel(event);
            return;
        }
        if (((StreamChannels >> channel) & 1u) == 0) return;
        if (!IsInsideIntervals(event.Time)) return;
        const std::array<double, 2>& weights = StreamWeights[channel];
        Root->AddEvent(event.Time, weights[0], weights[1]);
        if (Segmented) SegmentFor(event.Time).AddEvent(event.Time, weights[0], weights[1]);
    }

    // A photon of a channel outside the tables (ChannelA or ChannelB may
    // name one).
    void ProcessOutsideChannel(const TFlowEvent& event);

    // Taken when the pass starts: the channels of the two streams (bit c
    // for channel c), and the weights on streams A and B of a photon of
    // each channel.
    uint32_t StreamChannels = 0;
    std::array<std::array<double, 2>, kMaxChannels> StreamWeights{};
};
