#pragma once
// Data sets the model and fit benchmarks build their curves in.

#include <cmath>
#include <cstdint>
#include <memory>

#include "experiment/Fluordataset.h"

// An empty data set of `channels` channels `step` apart for one
// characteristic, analysed whole, without polarization or background.
inline std::unique_ptr<TFluorDataSet> MakeBenchDataSet(const char* name, int channels, double step,
                                                       std::uint8_t characteristic, bool convolution)
{
    auto ds = std::make_unique<TFluorDataSet>();
    ds->Name = name;
    ds->SetChannelsCount(channels);
    ds->SetStartChannelForAnalysis(0);
    ds->SetEndChannelForAnalysis(channels - 1);
    ds->SetTimeStep(step);
    ds->SetConvolution(convolution);
    ds->SetPolarization(false);
    ds->SetBackground(false);
    ds->SetCharacteristic(characteristic);
    ds->AllocateArrays();
    return ds;
}

// Lag i of `lags` logarithmically spaced from 1 µs to 1 s.
inline double BenchLagTime(int i, int lags)
{
    return 1e-6 * std::pow(1e6, i / (lags - 1.0));
}
