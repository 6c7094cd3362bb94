#pragma once
// Time traces and totals of a photon stream: a binned intensity trace, the
// photon counts per routing channel, and the mean inter-photon time of
// groups of consecutive photons.

#include <array>
#include <cstddef>
#include <string>

#include "flow/Flowcharacteristic.h"

// "Intensity": photons per time bin over the span of the selected intervals.
class TFlowIntensity final : public TBatched<TFlowIntensity> {
public:
    TFlowIntensity();

    std::string& GetName(std::string& result) override;
    void ProcessEvent(const TFlowEvent& event) override;
    void BeforeCalculate(TFlowSource* source) override;
    void AfterCalculate() override;

    double* X = nullptr;  // caller's: bin start times in seconds, may be null
    double* Y = nullptr;  // caller's: photons per bin, required
    int BinsCount = 0;
    double BinsPerUnit = 0.0;  // bins per macro-time unit
    double EventsCount = 0.0;  // photons taken, also those behind the last bin
    double BinWidth = 0.0;     // seconds
    double StartTime = 0.0;    // start of bin 0 in macro-time units

private:
    bool Active = false;  // set up for a pass without error
};

// "Flow events count": photons per routing channel inside the intervals, and
// the total of the selected channels.
class TFlowEventsCount final : public TBatched<TFlowEventsCount> {
public:
    TFlowEventsCount();

    std::string& GetName(std::string& result) override;
    void ProcessEvent(const TFlowEvent& event) override;
    // The same counts as ProcessEvent for each event.
    void RunBatch(const TFlowEvent* events, std::size_t count);
    void BeforeCalculate(TFlowSource* source) override;
    void AfterCalculate() override {}
    void ClearChannels() override;

    double Total = 0.0;
    // Channels 0..31, selected or not; higher channels have no entry.
    std::array<double, kMaxChannels> Counts{};

private:
    bool Active = false;
};

// "dT intensity": for every group of PhotonsPerPoint consecutive selected
// photons, the group's start and the mean time between its photons.
class TDTIntensity final : public TBatched<TDTIntensity> {
public:
    TDTIntensity();

    std::string& GetName(std::string& result) override;
    void ProcessEvent(const TFlowEvent& event) override;
    void BeforeCalculate(TFlowSource* source) override;
    void AfterCalculate() override {}

    double* X = nullptr;      // caller's: group start times, seconds
    double* Y = nullptr;      // caller's: mean time between photons, seconds
    int Capacity = 0;         // room in X and Y
    int PhotonsPerPoint = 0;  // N
    int PhotonCounter = 0;
    double LastTime = 0.0;  // macro-time units
    int PointsCount = 0;

private:
    bool Active = false;
};
