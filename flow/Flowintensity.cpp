#include "flow/Flowintensity.h"

#include <algorithm>
#include <cstdint>

// ---------------------------------------------------------------- TFlowIntensity

TFlowIntensity::TFlowIntensity()
{
    Error.Set(0, "", "TFlowIntensity::TFlowIntensity");
}

std::string& TFlowIntensity::GetName(std::string& result)
{
    return result = "Intensity";
}

void TFlowIntensity::BeforeCalculate(TFlowSource* source)
{
    Active = false;
    TFlowCharacteristic::BeforeCalculate(source);
    if (Error.State == 2) return;
    const char* const place = "TFlowIntensity::BeforeCalculate";
    // A trace that cannot be set up must not show the count of an earlier pass.
    EventsCount = 0.0;
    // The bin width divides by the bin count and the span: refuse what would
    // give an infinite or undefined width instead of binning with it.
    if (BinsCount < 1) {
        Error.Set(2, "The number of bins of the intensity trace must be at least 1.", place);
        return;
    }
    if (Intervals.empty()) {
        Error.Set(2, "The intensity trace has no time interval.", place);
        return;
    }
    if (!(GetMaxEnd() > GetMinBegin())) {
        Error.Set(2, "The time intervals of the intensity trace have no length.", place);
        return;
    }
    if (Y == nullptr) {
        Error.Set(2, "The intensity trace has no array for its counts.", place);
        return;
    }
    const auto bins = static_cast<std::size_t>(BinsCount);
    if (X != nullptr) std::fill(X, X + bins, 0.0);
    std::fill(Y, Y + bins, 0.0);
    BinWidth = (GetMaxEnd() - GetMinBegin()) / BinsCount;
    StartTime = GetMinBegin() / source->MTClock;
    BinsPerUnit = source->MTClock / BinWidth;
    Active = true;
}

void TFlowIntensity::ProcessEvent(const TFlowEvent& event)
{
    if (!Active || !IsChannelSelected(event.Channel) || !IsInsideIntervals(event.Time)) return;
    EventsCount += 1.0;
    // Kept in double until it is known to be a bin: a far photon must not
    // overflow the conversion.
    const double position = (event.Time - StartTime) * BinsPerUnit;
    if (position >= 0.0 && position < BinsCount) Y[static_cast<int>(position)] += 1.0;
}

void TFlowIntensity::AfterCalculate()
{
    if (!Active || Error.State == 2 || X == nullptr) return;
    X[0] = StartTime * FlowSource->MTClock;
    for (int i = 1; i < BinsCount; ++i) X[i] = X[i - 1] + BinWidth;
}

// -------------------------------------------------------------- TFlowEventsCount

TFlowEventsCount::TFlowEventsCount()
{
    Error.Set(0, "", "TFlowEventsCount::TFlowEventsCount");
}

std::string& TFlowEventsCount::GetName(std::string& result)
{
    return result = "Flow events count";
}

void TFlowEventsCount::BeforeCalculate(TFlowSource* source)
{
    Active = false;
    TFlowCharacteristic::BeforeCalculate(source);
    if (Error.State == 2) return;
    Counts.fill(0.0);
    Total = 0.0;
    Active = true;
}

void TFlowEventsCount::ProcessEvent(const TFlowEvent& event)
{
    if (!Active || !IsInsideIntervals(event.Time)) return;
    if (event.Channel < 0 || event.Channel >= kMaxChannels) return;
    Counts[static_cast<std::size_t>(event.Channel)] += 1.0;
    if (IsChannelSelected(event.Channel)) Total += 1.0;
}

void TFlowEventsCount::RunBatch(const TFlowEvent* events, std::size_t count)
{
    if (!Active) return;
    // A batch is counted in integers and added once: whole numbers stay
    // exact either way, and no count waits for the previous double addition.
    uint32_t counts[kMaxChannels] = {};
    uint32_t total = 0;
    // Most photons fall into the interval the last one fell into: tested
    // against a copy held here before the full test.
    SInterval interval = CurrentInterval();
    const uint32_t mask = ChannelMask;
    for (std::size_t i = 0; i < count; ++i) {
        const TFlowEvent& event = events[i];
        if (event.Channel < 0 || event.Channel >= kMaxChannels) continue;
        if (!(interval.begin <= event.Time && event.Time <= interval.end)) {
            const bool inside = IsInsideIntervals(event.Time);
            interval = CurrentInterval();
            if (!inside) continue;
        }
        ++counts[event.Channel];
        total += (mask >> static_cast<unsigned>(event.Channel)) & 1u;
    }
    for (int channel = 0; channel < kMaxChannels; ++channel)
        if (counts[channel] != 0) Counts[static_cast<std::size_t>(channel)] += counts[channel];
    Total += total;
}

void TFlowEventsCount::ClearChannels()
{
    ChannelMask = 0;
}

// ------------------------------------------------------------------ TDTIntensity

TDTIntensity::TDTIntensity()
{
    Error.Set(0, "", "TDTIntensity::TDTIntensity");
}

std::string& TDTIntensity::GetName(std::string& result)
{
    return result = "dT intensity";
}

void TDTIntensity::BeforeCalculate(TFlowSource* source)
{
    Active = false;
    TFlowCharacteristic::BeforeCalculate(source);
    if (Error.State == 2) return;
    // A group of fewer than one photon never closes: the counter would run
    // on past the range of int.
    if (PhotonsPerPoint < 1) {
        Error.Set(2, "PhotonsPerPoint must be >=1.", "TDTIntensity::BeforeCalculate");
        return;
    }
    if (Capacity > 0 && (X == nullptr || Y == nullptr)) {
        Error.Set(2, "The dT intensity trace has no arrays for its points.", "TDTIntensity::BeforeCalculate");
        return;
    }
    if (Capacity > 0) {
        std::fill(X, X + Capacity, 0.0);
        std::fill(Y, Y + Capacity, 0.0);
    }
    PointsCount = 0;
    LastTime = GetMinBegin() / source->MTClock;
    PhotonCounter = 0;
    Active = true;
}

void TDTIntensity::ProcessEvent(const TFlowEvent& event)
{
    if (!Active || !IsChannelSelected(event.Channel) || PointsCount >= Capacity || !IsInsideIntervals(event.Time))
        return;
    ++PhotonCounter;
    if (PhotonCounter != PhotonsPerPoint) return;
    const double clock = FlowSource->MTClock;
    X[PointsCount] = LastTime * clock;
    Y[PointsCount] = (event.Time - LastTime) * clock / PhotonsPerPoint;
    PhotonCounter = 0;
    ++PointsCount;
    LastTime = event.Time;
}
