#pragma once
// Shared set-up of the fitting tests: decay data sets with a chosen window
// and criterion start, multinomial photon counts drawn from a curve, the
// stretched-exponential curve and its multinomial objective computed
// independently of the model code, and the fit lists the experiment builds.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Fitmodels.h"
#include "experiment/Fluordataset.h"
#include "framework/Parameters.h"
#include "Reference.h"
#include "experiment/fitcore/Thmodel.h"
#include "rtl/Numbertext.h"

// A decay data set of `channels` binned channels of 0.05 time units, window
// start..end, criterion start `criterion`, without convolution, polarisation
// or background curve; every array allocated (zero).
inline std::unique_ptr<TFluorDataSet> MakeDecay(int channels, int start, int end, int criterion)
{
    auto ds = std::make_unique<TFluorDataSet>();
    ds->Name = "decay";
    ds->SetChannelsCount(channels);
    ds->SetStartChannelForAnalysis(0);
    ds->SetEndChannelForAnalysis(end);
    ds->SetStartChannelForAnalysis(start);
    ds->SetCriterionStartChannel(criterion);
    ds->SetTimeStep(0.05);
    ds->SetConvolution(false);
    ds->SetPolarization(false);
    ds->SetBackground(false);
    ds->SetCharacteristic(chDecay);
    ds->AllocateArrays();
    return ds;
}

// `photons` counts spread over the window channels with probabilities in
// proportion to curve[0..P).
inline void DrawMultinomial(TFluorDataSet& ds, const std::vector<double>& curve, int photons, unsigned seed)
{
    std::mt19937 random(seed);
    std::discrete_distribution<int> channel(curve.begin(), curve.end());
    double* y = ds.Experiment[ccTotal] + ds.StartChannelForAnalysis;
    for (int k = 0; k < photons; ++k) y[channel(random)] += 1;
}

// The stretched-exponential model written out: bg + a1 exp(-(a2 t)^a3) at
// t = i w, with a1 chosen as the model holds it, so that the model's counts
// equal the measured counts over the criterion channels.
struct TStretchedReference {
    std::vector<double> y;  // window counts
    double w = 0.05;
    int offset = 0;  // criterion start in the window

    double HeldA1(double bg, double a2, double a3) const
    {
        double s = 0, g = 0;
        for (std::size_t i = static_cast<std::size_t>(offset); i < y.size(); ++i) {
            s += y[i];
            g += std::exp(-std::pow(a2 * i * w, a3));
        }
        return (s - bg * static_cast<double>(y.size() - static_cast<std::size_t>(offset))) / g;
    }
    std::vector<double> Curve(double bg, double a2, double a3) const
    {
        const double a1 = HeldA1(bg, a2, a3);
        std::vector<double> f(y.size());
        for (std::size_t i = 0; i < y.size(); ++i) f[i] = bg + a1 * std::exp(-std::pow(a2 * i * w, a3));
        return f;
    }
    // 2 Σ y ln(y/f) over the criterion channels per remaining degree of
    // freedom (used channels - 1 - 3 fitted).
    double Objective(const std::vector<double>& p, int* usedOut = nullptr) const
    {
        // The model's margins (and a1's, which it holds) bound the search.
        if (!(p[0] >= 0 && p[0] <= 1e6 && p[1] >= 0.001 && p[1] <= 100 && p[2] >= 0.2 && p[2] <= 5)) return 1e300;
        if (!(HeldA1(p[0], p[1], p[2]) >= 0)) return 1e300;
        const std::vector<double> f = Curve(p[0], p[1], p[2]);
        int used = 0;
        const long double s =
            reference::DevianceSum(y.data() + offset, f.data() + offset, static_cast<int>(y.size()) - offset, used);
        if (usedOut) *usedOut = used;
        return static_cast<double>(2 * s / (used - 4));
    }
};

// What the experiment does before a fit: the unfixed parameters in model
// order become the fit list, with their optimisation indexes.
inline void BuildFitList(TTheoreticalModel* model, std::vector<TParameterBase*>& list, bool ci)
{
    list.clear();
    for (int i = 0; i < model->ParameterCount(); ++i) {
        TParameter* parameter = model->Parameter(i);
        if (parameter->Fixed) {
            parameter->SetOptimizationIndex(-1);
            continue;
        }
        parameter->LeftDeviation = "-";
        parameter->RightDeviation = "-";
        parameter->SetNeedsCIAnalysis(ci);
        list.push_back(parameter);
        parameter->SetOptimizationIndex(static_cast<int>(list.size()) - 1);
    }
}
