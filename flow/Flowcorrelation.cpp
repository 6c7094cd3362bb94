/*
 * Sets up, feeds and finishes the correlator chains of the autocorrelation and the
 * crosscorrelation. Each kind's BeforeCalculate runs the base step and then PrepareChains, which
 * checks the outputs and the grid, clears X and Y, and sets up the root chain and, when averaging,
 * one chain per equal segment of the selected span. Events reach the chains through the batch step
 * in the header. AfterCalculate finishes the root into X and Y, turns the lags into seconds, and
 * either derives the weights from the spread of the segment curves or sets them to 1. Ready ties
 * the steps together: only a successful PrepareChains sets it, and AfterCalculate clears it, so a
 * pass is finished at most once.
 */
#include "flow/Flowcorrelation.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

#include "rtl/Exceptions.h"

namespace {

// Finish of a chain: only the autocorrelation tells the linear grid (squared
// mean) from the multiple-tau grid (symmetric normalisation).
void FinishNode(TACNode& node, double* x, double* y, bool normalize, bool multiTau, double baseWidth, int count)
{
    node.Finish(x, y, normalize, !multiTau, baseWidth, count);
}

// The crosscorrelation node takes no grid flag, so FinishChain can call either overload with the
// same arguments.
void FinishNode(TCCNode& node, double* x, double* y, bool normalize, bool, double baseWidth, int count)
{
    node.Finish(x, y, normalize, baseWidth, count);
}

}  // namespace

template <class TNode>
TFlowCorrelationBase<TNode>::TFlowCorrelationBase(const char* className)
    : Root(std::make_unique<TNode>()), ClassName(className)
{
    // Every channel starts at weight 1, so each photon counts once until a weight is set.
    ChannelWeights.fill(1.0);
}

template <class TNode>
void TFlowCorrelationBase<TNode>::ClearChannels()
{
    TFlowCharacteristic::ClearChannels();
    ChannelWeights.fill(1.0);
}

template <class TNode>
void TFlowCorrelationBase<TNode>::SetAveragingNumber(int n)
{
    if (n < 1 || n > 1000) throw rtl::Exception("\"Averaging number\" must be between 1 and 1000.");
    AveragingNumber = n;
}

template <class TNode>
bool TFlowCorrelationBase<TNode>::PrepareChains()
{
    const std::string place = ClassName + "::BeforeCalculate";
    // Clearing Ready and the segments before any check means that a pass failing below has no
    // chains: RunBatch returns at once and AfterCalculate does nothing.
    Ready = false;
    Segments.clear();
    SegmentEnds.clear();
    // State 2 here comes from the base step that each kind runs just before this call.
    if (Error.State == 2) return false;
    if (Y == nullptr) {
        Error.Set(2, "Y is NULL.", place);
        return false;
    }
    if (PointsCount < 1) {
        Error.Set(2, "PointsCount must be >=1.", place);
        return false;
    }
    const double mtClock = FlowSource->MTClock;
    // MTClock is seconds per macro-time unit, so the width is in units: LagStep 1e-6 s with
    // MTClock 5e-8 s gives 20.
    const double binWidth = LagStep / mtClock;
    // A bin narrower than one macro-time unit has no whole number of units
    // to rescale raw products by (and a zero width would never close a bin).
    if (!(binWidth >= 1.0)) {
        Error.Set(2, "LagStep must be at least one macro-time unit.", place);
        return false;
    }
    // Each level of the multiple-tau grid doubles the bin width: past the
    // largest double neither the widths nor the lag times are numbers. The
    // largest count is refused before anything is set up.
    if (MultiTau && PointsCount > kMultiTauPoints) {
        int doublings = 0;
        // Counts the doublings after which the largest lag of a level, 2 * width * 15, is still
        // finite; each one adds a level of 8 lags. With 3 doublings the limit is 16 + 8 * 3 = 40
        // points.
        for (double width = binWidth; std::isfinite(2.0 * width * (kMultiTauPoints - 1)); width *= 2.0) ++doublings;
        const long long most = kMultiTauPoints + static_cast<long long>(kMultiTauPoints / 2) * doublings;
        if (PointsCount > most) {
            Error.Set(2, "PointsCount must be <=" + std::to_string(most) + " for the multiple-tau grid.", place);
            return false;
        }
    }
    try {
        std::fill(Y, Y + PointsCount, 0.0);
        if (X != nullptr) std::fill(X, X + PointsCount, 0.0);
        // GetMinBegin gives 0 without intervals, so the chains then start at macro time 0.
        StartTime = GetMinBegin() / mtClock;

        // A level holds 16 lags on the multiple-tau grid; Init still gets the total PointsCount.
        const int levelPoints = MultiTau ? kMultiTauPoints : PointsCount;
        Root->BinWidth = binWidth;
        Root->PointsCount = levelPoints;
        Root->IsUpperLevel = false;
        Root->Init(PointsCount, StartTime);

        if (IsAveraging()) {
            SegmentEnds.assign(static_cast<std::size_t>(AveragingNumber), 0.0);
            // The span from the earliest begin to the latest end is split evenly: intervals
            // covering 0 to 10 s with 10 segments give 1 s each. Segment k then starts at
            // StartTime + k * SegmentLength, and SegmentFor reads its end from SegmentEnds.
            SegmentLength = (GetMaxEnd() - GetMinBegin()) / AveragingNumber / mtClock;
            SegmentIndex = 0;
            Segments.reserve(static_cast<std::size_t>(AveragingNumber));
            for (int k = 0; k < AveragingNumber; ++k) {
                auto segment = std::make_unique<TNode>();
                segment->BinWidth = binWidth;
                segment->PointsCount = levelPoints;
                segment->IsUpperLevel = false;
                segment->Init(PointsCount, StartTime + k * SegmentLength);
                Segments.push_back(std::move(segment));
                SegmentEnds[static_cast<std::size_t>(k)] = StartTime + (k + 1) * SegmentLength;
            }
        }
    } catch (const std::exception& error) {
        // Drops any segment chains already built; Ready stays false, so this pass takes no events
        // and finishes nothing.
        Segments.clear();
        KeepError(error, place);
        return false;
    }
    Ready = true;
    return true;
}

template <class TNode>
void TFlowCorrelationBase<TNode>::FinishChain(TNode& node, double* x, double* y, double baseWidth)
{
    FinishNode(node, x, y, Normalize, MultiTau, baseWidth, PointsCount);
}

template <class TNode>
void TFlowCorrelationBase<TNode>::ComputeSegmentWeights(double baseWidth)
{
    const std::size_t points = static_cast<std::size_t>(PointsCount);
    const std::size_t k = Segments.size();
    std::vector<double> values(k * points, 0.0);
    // Each segment is finished into its own row of values, with no lag times, and its chain is
    // then released.
    for (std::size_t s = 0; s < k; ++s) FinishChain(*Segments[s], nullptr, values.data() + s * points, baseWidth);
    Segments.clear();

    // One segment gives no spread to estimate: such points weigh 1, as when
    // no averaging is asked for.
    if (k < 2) {
        std::fill(Weights, Weights + PointsCount, 1.0);
        return;
    }
    const double count = static_cast<double>(k);
    for (std::size_t i = 0; i < points; ++i) {
        double mean = 0.0;
        for (std::size_t s = 0; s < k; ++s) mean += values[s * points + i];
        mean /= count;
        double squares = 0.0;
        for (std::size_t s = 0; s < k; ++s) {
            const double deviation = values[s * points + i] - mean;
            squares += deviation * deviation;
        }
        // Variance of the mean over the segments.
        Weights[i] = squares / ((count - 1.0) * count);
    }
}

template <class TNode>
void TFlowCorrelationBase<TNode>::AfterCalculate()
{
    // Ready is false after a failed set-up, after a batch that raised, and after a first finish.
    if (Error.State == 2 || !Ready) return;
    Ready = false;
    try {
        const double baseWidth = Root->BinWidth;
        FinishChain(*Root, X, Y, baseWidth);
        if (X != nullptr)
            for (int i = 0; i < PointsCount; ++i) X[i] *= FlowSource->MTClock;
        if (IsAveraging()) {
            ComputeSegmentWeights(baseWidth);
            // Returning here keeps the weights just computed from being reset to 1 below.
            return;
        }
    } catch (const std::exception& error) {
        Segments.clear();
        KeepError(error, ClassName);
        return;
    }
    // Without averaging, each given weight is 1.
    if (Weights != nullptr) std::fill(Weights, Weights + PointsCount, 1.0);
}

// The member definitions exist only in this file, so both node kinds are instantiated here.
template class TFlowCorrelationBase<TACNode>;
template class TFlowCorrelationBase<TCCNode>;

// --------------------------------------------------- TFlowAutocorrelation

TFlowAutocorrelation::TFlowAutocorrelation() : TCorrelationPass("TFlowAutocorrelation") {}

std::string& TFlowAutocorrelation::GetName(std::string& result)
{
    return result = "Autocorrelation";
}

void TFlowAutocorrelation::BeforeCalculate(TFlowSource* source)
{
    TFlowCharacteristic::BeforeCalculate(source);
    // A failure of PrepareChains shows in Error and leaves Ready false, so the result needs no
    // check here.
    PrepareChains();
}

void TFlowAutocorrelation::SetChannelWeight(int channel, double weight)
{
    // Channels without a table entry keep no weight.
    if (channel < 0 || channel >= kMaxChannels) return;
    ChannelWeights[static_cast<std::size_t>(channel)] = weight;
}

// -------------------------------------------------- TFlowCrosscorrelation

TFlowCrosscorrelation::TFlowCrosscorrelation() : TCorrelationPass("TFlowCrosscorrelation") {}

std::string& TFlowCrosscorrelation::GetName(std::string& result)
{
    return result = "Crosscorrelation";
}

void TFlowCrosscorrelation::ProcessOutsideChannel(const TFlowEvent& event)
{
    const int channel = event.Channel;
    // A channel outside the tables reaches here only through ChannelA or ChannelB; it has no table
    // entry, so it weighs 1. With ChannelA = ChannelB = 40, a photon of channel 40 enters both
    // streams with weight 1.
    if (channel != ChannelA && channel != ChannelB) return;
    if (!IsInsideIntervals(event.Time)) return;
    const double weight = ChannelWeight(channel);
    const double weightA = channel == ChannelA ? weight : 0.0;
    const double weightB = channel == ChannelB ? weight : 0.0;
    Root->AddEvent(event.Time, weightA, weightB);
    if (!Segments.empty()) SegmentFor(event.Time).AddEvent(event.Time, weightA, weightB);
}

void TFlowCrosscorrelation::BeforeCalculate(TFlowSource* source)
{
    TFlowCharacteristic::BeforeCalculate(source);
    StreamChannels = 0;
    StreamWeights = {};
    // Both channels are copied into the mask and weight rows once per pass, so a weight changed
    // during the pass has no effect. A channel that is both A and B is visited twice and gets its
    // weight on both streams. Channels outside 0..31 are left to ProcessOutsideChannel.
    for (int channel : {ChannelA, ChannelB}) {
        if (channel < 0 || channel >= kMaxChannels) continue;
        StreamChannels |= uint32_t{1} << channel;
        StreamWeights[static_cast<std::size_t>(channel)] = {channel == ChannelA ? ChannelWeight(channel) : 0.0,
                                                            channel == ChannelB ? ChannelWeight(channel) : 0.0};
    }
    PrepareChains();
}
