#pragma once
// Inter-arrival-time distribution: the histogram of the time between photons,
// either between consecutive selected photons or from a photon of a leading
// channel to the next photon of a trailing channel. Bins are linear, or
// logarithmic in the multiple-tau layout: a first level of PointsPerLevel
// equal bins, then levels of half as many bins, each twice as wide.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "flow/Flowcharacteristic.h"

// Maps a first-level bin index n to its logarithmic bin. Level 0 holds bins
// 0..P-1 of width 1; level k >= 1 holds P/2 bins of width 2^k first-level
// bins, covering first-level indices P 2^(k-1) .. P 2^k - 1.
unsigned LogBinIndex(unsigned n, unsigned pointsPerLevel);
// The same for indices beyond the range of unsigned.
uint64_t LogBinIndex64(uint64_t n, uint64_t pointsPerLevel);

// "IATD".
class TTesk_IATD final : public TBatched<TTesk_IATD> {
public:
    TTesk_IATD();

    std::string& GetName(std::string& result) override;
    void ProcessEvent(const TFlowEvent& event) override;
    void BeforeCalculate(TFlowSource* source) override;
    void AfterCalculate() override;

    void SelectTrailingChannel(int channel, bool selected);
    bool IsTrailingChannelSelected(int channel) const
    {
        return channel >= 0 && channel < kMaxChannels && (TrailingChannelMask >> static_cast<unsigned>(channel)) & 1u;
    }

    double* X = nullptr;  // caller's: start of each bin, seconds (the first is Offset); may be null
    double* Y = nullptr;  // caller's: the histogram; required
    int PointsCount = 10;
    double TimeStep = 1.0;  // width of a first-level bin, seconds
    bool Logarithmic = false;
    int PointsPerLevel = 32;    // at least 2
    double Offset = 0.0;        // seconds subtracted from every interval before binning
    double CurrentTime = 0.0;   // macro-time units
    double BinsPerUnit = 0.0;   // MTClock / TimeStep
    double OffsetBins = 0.0;    // Offset / TimeStep
    double PreviousTime = 0.0;  // the reference photon, macro-time units
    int LastBin = 0;
    bool First = true;                 // consecutive mode: no reference photon yet
    bool LeadingSeen = false;          // leading-trailing mode: a leading photon waits
    uint32_t TrailingChannelMask = 0;  // 0 selects the consecutive mode

private:
    // The bin of an interval ending at t, as a double so that a long gap
    // cannot overflow an integer; negative below Offset.
    double RawBin(double t) const { return std::floor((t - PreviousTime) * BinsPerUnit - OffsetBins); }
    // Counts a non-negative raw bin, in the layout's bin when it has one.
    void Count(double rawBin);

    bool Ready = false;
};
