/*
 * Builds the inter-arrival-time histogram, either between consecutive selected photons or from a
 * leading-channel photon to the next trailing-channel photon. BeforeCalculate checks the settings,
 * zeroes the caller's arrays, precomputes BinsPerUnit and OffsetBins and sets Ready. Until then
 * ProcessEvent ignores every event. ProcessEvent turns each interval into a first-level bin
 * through RawBin, and Count folds it into the logarithmic layout when one is chosen.
 * AfterCalculate clears Ready, writes the bin starts into X and divides each logarithmic count by
 * its bin's width in first-level bins.
 */
#include "flow/Flowiatd.h"

#include <algorithm>
#include <cmath>
#include <exception>

// Halves the distance past level 0 until it fits in one level of P/2 bins. With P=4: n=3 gives 3,
// n=6 gives m=1 and bin 5, and n=12 gives m=4, then m=(4-2)/2=1 at base 6, so bin 7.
uint64_t LogBinIndex64(uint64_t n, uint64_t pointsPerLevel)
{
    const uint64_t p = pointsPerLevel;
    if (n < p) return n;
    uint64_t m = (n - p) / 2;
    uint64_t base = p;
    const uint64_t half = p / 2;
    // With fewer than 2 points per level there is no upper level to climb.
    if (half == 0) return base + m;
    while (m > half - 1) {
        m = (m - half) / 2;
        base += half;
    }
    return base + m;
}

unsigned LogBinIndex(unsigned n, unsigned pointsPerLevel)
{
    return static_cast<unsigned>(LogBinIndex64(n, pointsPerLevel));
}

TTesk_IATD::TTesk_IATD()
{
    Error.Set(0, "", "TTesk_IATD::TTesk_IATD");
}

std::string& TTesk_IATD::GetName(std::string& result)
{
    return result = "IATD";
}

void TTesk_IATD::SelectTrailingChannel(int channel, bool selected)
{
    if (channel < 0 || channel >= kMaxChannels) return;
    const uint32_t bit = 1u << static_cast<unsigned>(channel);
    if (selected)
        TrailingChannelMask |= bit;
    else
        TrailingChannelMask &= ~bit;
}

void TTesk_IATD::BeforeCalculate(TFlowSource* source)
{
    static const char* const place = "TTesk_IATD::BeforeCalculate";
    Ready = false;
    TFlowCharacteristic::BeforeCalculate(source);
    if (Error.State == 2) return;
    if (Y == nullptr) {
        Error.Set(2, "Y is NULL.", place);
        return;
    }
    if (!(TimeStep > 0.0)) {
        Error.Set(2, "TimeStep must be >0.", place);
        return;
    }
    if (Logarithmic && PointsPerLevel < 2) {
        Error.Set(2, "PointsPerLevel must be >=2.", place);
        return;
    }
    if (PointsCount > 0) {
        std::fill(Y, Y + PointsCount, 0.0);
        if (X != nullptr) std::fill(X, X + PointsCount, 0.0);
    }
    PreviousTime = 0.0;
    First = true;
    LeadingSeen = false;
    BinsPerUnit = source->MTClock / TimeStep;
    OffsetBins = Offset / TimeStep;
    Ready = true;
}

void TTesk_IATD::Count(double rawBin)
{
    // Range checks stay in double until the index is known to fit. An
    // undefined or infinite bin (a vanishing TimeStep against a long gap)
    // is out of range like any other bin beyond the last.
    if (!std::isfinite(rawBin)) return;
    double bin = rawBin;
    if (Logarithmic) {
        if (rawBin >= 18446744073709551616.0) return;  // 2^64: beyond every layout
        // The double is already below 2^64 and finite, so the conversion to uint64_t is defined.
        bin = static_cast<double>(LogBinIndex64(static_cast<uint64_t>(rawBin), static_cast<uint64_t>(PointsPerLevel)));
    }
    // Bins past the last point are dropped without a count.
    if (bin < PointsCount) {
        LastBin = static_cast<int>(bin);
        Y[LastBin] += 1.0;
    }
}

void TTesk_IATD::ProcessEvent(const TFlowEvent& event)
{
    if (!Ready) return;
    const double t = event.Time;
    const int channel = event.Channel;

    // A non-zero trailing mask switches to leading-trailing mode; consecutive mode only starts
    // when the mask is empty.
    if (TrailingChannelMask != 0) {
        // A channel in both masks counts as leading.
        if (IsChannelSelected(channel)) {
            if (IsInsideIntervals(t)) {
                LeadingSeen = true;
                PreviousTime = t;
            }
            return;
        }
        if (!LeadingSeen || !IsTrailingChannelSelected(channel) || !IsInsideIntervals(t)) return;
        CurrentTime = t;
        // A trailing photon is paired with one leading photon at most; the pairing is used up even
        // when the interval falls below Offset.
        LeadingSeen = false;
        const double bin = RawBin(t);
        if (bin >= 0.0) Count(bin);
        return;
    }

    if (!IsChannelSelected(channel) || !IsInsideIntervals(t)) return;
    CurrentTime = t;
    if (First) {
        First = false;
        PreviousTime = t;
        return;
    }
    const double bin = RawBin(t);
    // An interval shorter than Offset leaves the reference photon where it is.
    if (bin < 0.0) return;
    PreviousTime = t;
    Count(bin);
}

void TTesk_IATD::AfterCalculate()
{
    if (Error.State == 2 || !Ready) return;
    Ready = false;
    if (X == nullptr || PointsCount < 1) return;
    X[0] = Offset;
    double width = TimeStep;
    int levelPoints = PointsPerLevel;
    double factor = 1.0;
    for (int i = 1; i < PointsCount; ++i) {
        X[i] = X[i - 1] + width;
        // The division by levelPoints uses the absolute index. With P=4, X runs
        // 0,1,2,3,4,6,8,12,16 (Offset 0, TimeStep 1), and Y[4..5] are halved while Y[6..7] are
        // quartered.
        if (Logarithmic && i % levelPoints == 0) {
            factor *= 2.0;
            width *= 2.0;
            levelPoints = PointsPerLevel / 2;
        }
        Y[i] /= factor;
    }
}
