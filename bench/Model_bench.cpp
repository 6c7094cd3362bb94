// Model curves: one convolved decay curve (model function, prepared
// instrument response, trapezoid convolution, constant term) per iteration,
// for windows of 256, 1024 and 4096 channels; and the anisotropy model's
// curve (two terms, instrument response, 1024 channels).

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "plugins/anisotropy/Anisotropy.h"
#include "experiment/Fluordataset.h"
#include "experiment/fitcore/Modelcurves.h"
#include "experiment/fitcore/Thmodel.h"

namespace {

// A single exponential decay A exp(-t / tau).
class TBenchModel : public TTheoreticalModel {
public:
    std::string GetType() const override { return "Bench"; }
    bool IsFluorescenceModel() const override { return true; }
    bool IsAnisotropyModel() const override { return false; }
    bool IsAutocorrelationModel() const override { return false; }
    bool IsIATDModel() const override { return false; }
    bool IsFCSModel() const override { return false; }
    int GetModelCode() const override { return 0; }

    // The base parameters come first. The early return skips the additions outside fluorescence
    // analysis and when "A" already exists, so a second call adds no duplicate A and tau.
    void CreateParameters() override
    {
        TTheoreticalModel::CreateParameters();
        if (!FluorescenceAnalysis || ParameterWithName("A") != nullptr) return;
        for (const auto& [name, value] : {std::pair{"A", 1000.0}, std::pair{"tau", 2.5}}) {
            auto* parameter = new TParameter;
            parameter->Name = name;
            parameter->Value = value;
            AddParameter(parameter, -1);
        }
    }

    // Each channel's value is added to ThTotal, not stored, so the curve is summed onto what
    // ThTotal already holds. With A 1000, tau 2.5 and step 0.01, channel 250 at zero shift adds
    // 1000 exp(-1), about 367.9.
    void CalculateModelCurve(TFluorDataSet* ds, double shift) override
    {
        // Indices 3 and 4 reach A and tau only while the base class creates exactly three
        // parameters ahead of them. Any change in the base set moves these reads.
        const double a = (*Parameters)[3]->Value;  // behind Delta, b, c
        const double rate = 1.0 / (*Parameters)[4]->Value;
        const double w = ds->GetTimeStep();
        double* total = ds->ThTotal;
        const int n = AnalysedPoints(ds);
        for (int i = 0; i < n; ++i) total[i] += a * std::exp(-(i + shift) * w * rate);
    }
};

// Builds a data set analysed over all its channels, with convolution on and no background, fills
// its response, then times full recalculations of the model. AllocateArrays must come before the
// response is written.
void ConvolvedCurve(benchmark::State& state)
{
    const int channels = static_cast<int>(state.range(0));
    TFluorDataSet ds;
    ds.SetChannelsCount(channels);
    ds.SetEndChannelForAnalysis(channels - 1);
    ds.SetTimeStep(0.01);
    ds.SetConvolution(true);
    ds.SetBackground(false);
    ds.AllocateArrays();
    std::mt19937 random(3);
    std::uniform_real_distribution<double> value(0.0, 1.0);
    // The seeded generator gives the same response on every run. The exp(-0.05 j) factor falls to
    // about 0.37 by channel 20 and about 0.007 by channel 100.
    for (int j = 0; j < channels; ++j) ds.ScatterCurve[j] = value(random) * std::exp(-j * 0.05);
    TBenchModel model;
    model.SetFluorescenceAnalysis(true);
    model.AddDataSet(&ds);
    // Delta and c are looked up by name after AddDataSet. ParameterWithName can return null, as
    // the check in CreateParameters shows, so a name the model has not created would be
    // dereferenced here.
    model.ParameterWithName("Delta")->SetValue(0.5);
    model.ParameterWithName("c")->SetValue(1);
    for (auto _ : state) {
        model.CalculateAllCurves();
        benchmark::DoNotOptimize(ds.ThTotal[channels - 1]);
    }
    // kIsRate divides the iteration count by the elapsed time, which gives curves per second.
    state.counters["curves/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The anisotropy model in the amplitude form with two terms and r_inf,
// convolved with the instrument response (second argument 1) or the model
// function alone (0, the model's own share of the time).
void AnisotropyCurve(benchmark::State& state)
{
    const int channels = static_cast<int>(state.range(0));
    const bool convolution = state.range(1) != 0;
    TFluorDataSet ds;
    ds.SetChannelsCount(channels);
    ds.SetEndChannelForAnalysis(channels - 1);
    ds.SetTimeStep(0.01);
    ds.SetConvolution(convolution);
    ds.SetBackground(false);
    ds.SetCharacteristic(chAnisotropy);
    ds.AllocateArrays();
    std::mt19937 random(3);
    std::uniform_real_distribution<double> value(0.0, 1.0);
    // Without convolution the response is left as AllocateArrays made it.
    if (convolution)
        for (int j = 0; j < channels; ++j) ds.ScatterCurve[j] = value(random) * std::exp(-j * 0.05);
    TAnisotropyModel model;
    model.SetFluorescenceAnalysis(true);
    model.AddDataSet(&ds);
    // Set before the second term's parameters are looked up by name below.
    model.SetFluorExponentsCount(2);
    if (convolution) model.ParameterWithName("Delta")->SetValue(0.5);
    model.ParameterWithName("r1")->SetValue(0.25);
    model.ParameterWithName("phi1")->SetValue(0.8);
    model.ParameterWithName("r2")->SetValue(0.1);
    model.ParameterWithName("phi2")->SetValue(4);
    model.ParameterWithName("r_inf")->SetValue(0.02);
    for (auto _ : state) {
        model.CalculateAllCurves();
        benchmark::DoNotOptimize(ds.ThTotal[channels - 1]);
    }
    state.counters["curves/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

// Each pair is the channel count and the convolution switch.
BENCHMARK(AnisotropyCurve)->Args({1024, 1})->Args({1024, 0})->Unit(benchmark::kMicrosecond);
BENCHMARK(ConvolvedCurve)->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMicrosecond);
