#pragma once
// Decays built from the micro times of the photons (the delay of each photon
// after its laser pulse): the plain micro-time histogram, the anisotropy
// decay r = (I|| - G I_|_) / (I|| + 2G I_|_) and the total decay
// I|| + 2G I_|_ of polarised detection.
//
// The decay's time axis runs opposite to the micro-time channel number the
// readers deliver: micro-time channel ADCChannelsCount - 1 falls into point 0.

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "flow/Flowcharacteristic.h"

// "Tesk fluorescence decay": micro-time histogram of the selected routing
// channels, one weight per channel, Binning adjacent micro-time channels per
// point.
class TTeskFluorescenceDecay final : public TBatched<TTeskFluorescenceDecay> {
public:
    TTeskFluorescenceDecay();

    std::string& GetName(std::string& result) override;
    void ProcessEvent(const TFlowEvent& event) override
    {
        if (!Ready || !IsChannelSelected(event.Channel)) return;
        // Micro times outside the board's range belong to no point; folding
        // them into point 0 would invent photons at the decay's start.
        if (event.MicroTime < 0 || event.MicroTime >= ADCChannelsCount) return;
        if (!IsInsideIntervals(event.Time)) return;
        const int point = (ADCChannelsCount - event.MicroTime - 1) / Binning;
        if (point < PointsCount) Y[point] += ChannelWeights[static_cast<std::size_t>(event.Channel)];
    }
    void BeforeCalculate(TFlowSource* source) override;
    void AfterCalculate() override;
    // Deselects every channel and sets every channel weight back to 1.
    void ClearChannels() override;

    double* X = nullptr;  // caller's: time axis in ns, PointsCount entries; may be null
    double* Y = nullptr;  // caller's: the decay, PointsCount entries; required
    int PointsCount = 0;
    int Binning = 1;  // micro-time channels summed into one point, at least 1
    std::array<double, kMaxChannels> ChannelWeights;
    int ADCChannelsCount = 0;  // the reader's, copied by BeforeCalculate

private:
    bool Ready = false;  // BeforeCalculate succeeded: events may be written
};

// The shared half of the anisotropy and total decays: a parallel and a
// perpendicular decay, each with its own channel, combined after the pass.
class TTeskPolarisedDecay : public TFlowCharacteristic {
public:
    void ProcessEvent(const TFlowEvent& event) override
    {
        ParallelDecay->ProcessEvent(event);
        PerpendicularDecay->ProcessEvent(event);
    }
    void BeforeCalculate(TFlowSource* source) override;
    void AfterCalculate() override;

    double* X = nullptr;  // caller's: time axis in ns; may be null
    double* Y = nullptr;  // caller's: the result curve; required
    double GFactor = 0.0;
    double Shift = 0.0;  // perpendicular shift in unbinned micro-time channels (total decay)
    int PointsCount = 0;
    int Binning = 1;
    int ParallelChannel = 0;
    int PerpendicularChannel = 0;
    const std::unique_ptr<TTeskFluorescenceDecay> ParallelDecay;
    const std::unique_ptr<TTeskFluorescenceDecay> PerpendicularDecay;
    std::vector<double> ParallelCurve;
    std::vector<double> PerpendicularCurve;

protected:
    // className names the kind in error places; parallelPlace and
    // perpendicularPlace prefix the places of the inner decays' errors.
    TTeskPolarisedDecay(const char* className, const char* parallelPlace, const char* perpendicularPlace);
    // Fills Y from the two curves.
    virtual void Combine() = 0;

private:
    void SetUpInnerDecay(TTeskFluorescenceDecay& decay, int channel, double* x, std::vector<double>& curve,
                         TFlowSource* source);

    std::string ClassName;
    std::string ParallelPlace;
    std::string PerpendicularPlace;
};

// "Tesk anisotropy": r = (I|| - G I_|_) / (I|| + 2G I_|_), 0 where the
// denominator is 0. Shift is not applied.
class TTeskAnisotropy final : public TBatched<TTeskAnisotropy, TTeskPolarisedDecay> {
public:
    TTeskAnisotropy();
    std::string& GetName(std::string& result) override;

protected:
    void Combine() override;
};

// "Tesk total fluorescence decay": I|| + 2G I_|_, the perpendicular decay
// first moved by Shift / Binning points.
class TTeskTotalFluorescenceDecay final : public TBatched<TTeskTotalFluorescenceDecay, TTeskPolarisedDecay> {
public:
    TTeskTotalFluorescenceDecay();
    std::string& GetName(std::string& result) override;

protected:
    void Combine() override;
};
