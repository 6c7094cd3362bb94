#pragma once
// The anisotropy measurement the tests fit through the real plug-ins: an
// SPC file whose two routing channels (parallel 0, perpendicular 1) carry a
// decay of known lifetime and anisotropy, and the data set of its unit.
// Needs the test-data writers (tests/data) and the experiment layer.

#include <cmath>
#include <cstdint>
#include <string>

#include "experiment/Fluordataset.h"
#include "Spcwriter.h"

namespace anisotropymeasurement {

constexpr double Lifetime = 20;  // channels
constexpr double Rotation = 10;  // channels
constexpr double R0 = 0.35;
constexpr int Points = 256;

// r(t) = R0 exp(-t / Rotation) on I(t) = 4000 exp(-t / Lifetime), one
// channel per unit of time.
inline void Write(const std::string& path)
{
    TSpcWriter writer(TSpcLayout::Tesk);
    uint64_t macro = 10;
    for (int p = 0; p < Points; ++p) {
        const double r = R0 * std::exp(-p / Rotation);
        const double intensity = 4000 * std::exp(-p / Lifetime);
        for (int k = 0; k < std::lround(intensity * (1 + 2 * r)); ++k) writer.PhotonAt(0, macro += 3, Points - 1 - p);
        for (int k = 0; k < std::lround(intensity * (1 - r)); ++k) writer.PhotonAt(1, macro += 3, Points - 1 - p);
    }
    writer.Save(path);
}

// The unit's data set: both channels over the whole stream, analysed up to
// channel 60.
inline void SetUpDataSet(TFluorDataSet& ds)
{
    ds.SetCharacteristic(chAnisotropy);
    ds.SetBackground(false);
    ds.SetChannelsCount(Points);
    ds.SetTimeStep(1.0);  // one channel per unit of time
    ds.SetEndChannelForAnalysis(60);
    ds.SampleChannels.Add(0);
    ds.SampleChannels.Add(1);
    auto* interval = new TValuesList<double>;
    interval->Add(0.0);
    interval->Add(1e9);
    ds.SampleIntervals.Add(interval);
    ds.AllocateArrays();
}

}  // namespace anisotropymeasurement
