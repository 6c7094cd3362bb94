// Whole fits as the program runs them, through the criterion plug-in
// Lib/Criter/Kestrin.so and the method plug-in it loads (Lib/Methods/
// Dampfit.so), on 1024-channel decays with multinomial noise:
// - Stretched: y = bg + a1 exp(-(a2 t)^a3) (the fitting tests' model, built
//   in here), from the model's default starting values;
// - Anisotropy2Terms: the anisotropy model plug-in (Lib/Models/
//   Anisotropy.so) with two decay terms through an instrument response, from
//   the model's own initial guesses; skipped while that plug-in is missing;
// - Decay2Terms: the same fit of the same two terms without a response;
// - ResidualPass: the pass after a fit (curves, residuals, their
//   autocorrelation) over 4,096 channels.
// Each iteration restores the starting values and runs one fit; the counter
// "fits/s" is the throughput, "criterion" and the free parameters' counters
// what the last fit reached.

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../tests/plugins/fitting/fit/plugin/Fitmodels.h"
#include "../tests/support/Modelforms.h"
#include "experiment/fitcore/Basecriterion.h"
#include "experiment/fitcore/Basemethod.h"
#include "Benchdatasets.h"
#include "experiment/Fluordataset.h"
#include "experiment/fitcore/Pluginloaders.h"
#include "experiment/fitcore/Thmodel.h"
#include "rtl/Messagebox.h"

namespace {

constexpr int Channels = 1024;
constexpr double Step = 0.05;

std::unique_ptr<TFluorDataSet> MakeData(std::uint8_t characteristic, bool convolution)
{
    return MakeBenchDataSet("bench", Channels, Step, characteristic, convolution);
}

void Draw(TFluorDataSet& ds, const std::vector<double>& curve, int photons)
{
    std::mt19937 random(3);
    std::discrete_distribution<int> channel(curve.begin(), curve.end());
    for (int k = 0; k < photons; ++k) ds.Experiment[ccTotal][channel(random)] += 1;
}

// The criterion plug-in with its method, and the lists the experiment keeps.
struct TFitRig {
    TCriterionsLoader criteria;
    TBaseCriterion* criterion = nullptr;
    std::vector<TFluorDataSet*> dataSets;
    std::vector<TTheoreticalModel*> models;
    std::vector<TParameterBase*> fit;

    bool Open(benchmark::State& state)
    {
        // As the program's loader does: each library is opened once in the
        // process, however many fits and rigs come and go.
        criteria.OpenLibrariesOnce = true;
        criteria.SetFolder(FindLibFolder() + "Criter/");
        criterion = criteria.CreateObject("MLE Multinomial");
        if (criterion == nullptr || criterion->Method == nullptr) {
            state.SkipWithError("Kestrin.so or Dampfit.so is not in the build's Lib/ folder");
            return false;
        }
        criterion->DataSets = &dataSets;
        criterion->SetModels(&models);
        criterion->Method->Parameters = &fit;
        return true;
    }
    void Attach(TTheoreticalModel* model, TFluorDataSet* ds)
    {
        models.push_back(model);
        criterion->SetupModel(model);
        model->SetFitActive(true);
        dataSets.push_back(ds);
        model->AddDataSet(ds);
    }
    void BuildFitList(TTheoreticalModel* model)
    {
        fit.clear();
        for (int i = 0; i < model->ParameterCount(); ++i) {
            TParameter* parameter = model->Parameter(i);
            if (parameter->Fixed) {
                parameter->SetOptimizationIndex(-1);
                continue;
            }
            fit.push_back(parameter);
            parameter->SetOptimizationIndex(static_cast<int>(fit.size()) - 1);
        }
    }
    // Times whole fits of the model, each from the values it has now; the
    // counter "fits/s" is the throughput.
    void TimeFits(benchmark::State& state, TTheoreticalModel* model)
    {
        std::vector<double> start;
        for (int i = 0; i < model->ParameterCount(); ++i) start.push_back(model->Parameter(i)->Value);

        double value = 0;
        for (auto _ : state) {
            for (int i = 0; i < model->ParameterCount(); ++i)
                model->Parameter(i)->SetValue(start[static_cast<std::size_t>(i)]);
            BuildFitList(model);
            try {
                criterion->Execute();
            } catch (const std::exception& e) {
                state.SkipWithError(e.what());
                break;
            }
            value = criterion->Value;
        }
        state.counters["fits/s"] =
            benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
        state.counters["criterion"] = value;
        // Where the fit ended, so that two builds' end points can be compared.
        for (int i = 0; i < model->ParameterCount(); ++i)
            if (!model->Parameter(i)->Fixed) state.counters[model->Parameter(i)->Name] = model->Parameter(i)->Value;
    }
    void Close(TTheoreticalModel* model, TFluorDataSet* ds)
    {
        model->RemoveDataSet(ds);
        model->SetFitActive(false);
        if (criterion != nullptr) criteria.FreeObject(criterion);
    }
};

void Stretched(benchmark::State& state)
{
    rtl::SetMessageBoxSink([](const rtl::TMessageBoxRequest&) { return static_cast<int>(rtl::mrOk); });
    TFitRig rig;
    if (!rig.Open(state)) return;
    auto ds = MakeData(chDecay, false);
    std::vector<double> truth(Channels);
    for (int i = 0; i < Channels; ++i) truth[i] = 0.02 + std::exp(-std::pow(0.05 * i * Step, 1.4));
    Draw(*ds, truth, 200000);

    TStretchedModel model;
    model.SetFluorescenceAnalysis(true);
    rig.Attach(&model, ds.get());
    model.ParameterWithName("c")->SetFixed(true);
    rig.TimeFits(state, &model);
    rig.Close(&model, ds.get());
}
BENCHMARK(Stretched)->Unit(benchmark::kMillisecond);

// What follows each fit: the model's curves, the residuals and their
// autocorrelation (lags up to half the window) over a sliding window's
// 4,096 channels, outside a fit as the criterion runs it after one.
void ResidualPass(benchmark::State& state)
{
    rtl::SetMessageBoxSink([](const rtl::TMessageBoxRequest&) { return static_cast<int>(rtl::mrOk); });
    TFitRig rig;
    if (!rig.Open(state)) return;
    constexpr int channels = 4096;
    auto ds = MakeBenchDataSet("bench", channels, Step / 4, chDecay, false);
    std::vector<double> truth(channels);
    for (int i = 0; i < channels; ++i) truth[i] = 0.02 + std::exp(-std::pow(0.0125 * i * Step, 1.4));
    Draw(*ds, truth, 400000);
    TStretchedModel model;
    model.SetFluorescenceAnalysis(true);
    rig.Attach(&model, ds.get());
    rig.BuildFitList(&model);
    for (auto _ : state) {
        rig.criterion->Calculate();
        benchmark::DoNotOptimize(ds->CTotal[1]);
    }
    state.counters["passes/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    rig.Close(&model, ds.get());
}
BENCHMARK(ResidualPass)->Unit(benchmark::kMillisecond);

// The anisotropy model plug-in fitting a decay of two terms (0.6 and 3 time
// units, 40 % of the second), with or without a Gaussian response of unit
// area around channel 30; the scatter, shift and background terms held at 0.
void TwoTermFit(benchmark::State& state, bool response)
{
    rtl::SetMessageBoxSink([](const rtl::TMessageBoxRequest&) { return static_cast<int>(rtl::mrOk); });
    const std::string library = FindLibFolder() + "Models/Anisotropy.so";
    if (!std::filesystem::exists(library)) {
        state.SkipWithError("the anisotropy model plug-in is not built yet");
        return;
    }
    TFitRig rig;
    if (!rig.Open(state)) return;
    auto ds = MakeData(response ? chAnisotropy : chDecay, response);
    std::vector<double> decay(Channels), truth(Channels);
    for (int i = 0; i < Channels; ++i) decay[i] = 0.6 * std::exp(-i * Step / 0.6) + 0.4 * std::exp(-i * Step / 3.0);
    if (response) {
        std::vector<double> irf(Channels);
        double area = 0;
        for (int i = 0; i < Channels; ++i) area += irf[i] = std::exp(-0.5 * std::pow((i - 30) / 4.0, 2));
        for (int i = 0; i < Channels; ++i) ds->ScatterCurve[i] = irf[i] /= area * Step;
        for (int k = 0; k < Channels; ++k) {
            double sum = 0.5 * (irf[0] * decay[k] + irf[k] * decay[0]) + 0.25 * decay[k] * irf[0];
            for (int i = 1; i < k; ++i) sum += decay[i] * irf[k - i];
            truth[k] = Step * sum;
        }
    } else {
        truth = decay;
    }
    Draw(*ds, truth, 1000000);

    TModelsLoader loader;
    loader.OpenLibrariesOnce = true;
    loader.SetFolder(FindLibFolder() + "Models/");
    TTheoreticalModel* model = loader.CreateObject("Anisotropy");
    if (model == nullptr) {
        state.SkipWithError("the anisotropy model plug-in does not load");
        rig.criteria.FreeObject(rig.criterion);
        return;
    }
    model->SetFluorescenceAnalysis(true);
    TwoContributions(*model);
    rig.Attach(model, ds.get());
    if (TParameter* n = model->ParameterWithName("N")) n->SetRightMargin(1e9);
    model->SetInitialValues();
    for (const char* name : {"r_inf", "Delta", "b"})
        if (TParameter* parameter = model->ParameterWithName(name)) {
            parameter->SetValue(0);
            parameter->SetFixed(true);
        }
    rig.TimeFits(state, model);
    rig.Close(model, ds.get());
    loader.FreeObject(model);
}

void Anisotropy2Terms(benchmark::State& state)
{
    TwoTermFit(state, true);
}
BENCHMARK(Anisotropy2Terms)->Unit(benchmark::kMillisecond);

void Decay2Terms(benchmark::State& state)
{
    TwoTermFit(state, false);
}
BENCHMARK(Decay2Terms)->Unit(benchmark::kMillisecond);

// The triplet-state FCS model plug-in (Lib/Models/Tolvar.so) with two
// diffusing components and the triplet term on a 200-lag correlation curve
// from 1 µs to 1 s, from the model's own starting values (the FCS
// starting-value fit); skipped while that plug-in is missing.
void TripletFcs2Components(benchmark::State& state)
{
    rtl::SetMessageBoxSink([](const rtl::TMessageBoxRequest&) { return static_cast<int>(rtl::mrOk); });
    if (!std::filesystem::exists(FindLibFolder() + "Models/Tolvar.so")) {
        state.SkipWithError("the triplet-state model plug-in is not built yet");
        return;
    }
    TFitRig rig;
    if (!rig.Open(state)) return;
    constexpr int Lags = 200;
    auto ds = MakeBenchDataSet("fcs", Lags, 1e-6, chCorrelation, false);
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0, 0.002);
    for (int i = 0; i < Lags; ++i) {
        const double t = BenchLagTime(i, Lags);
        double sum = 0;
        for (const auto& [f, tau] : {std::pair{0.7, 5e-5}, std::pair{0.3, 5e-3}})
            sum += f / ((1 + t / tau) * std::sqrt(1 + t / (25 * tau)));
        ds->Time[i] = t;
        ds->Weights[ccTotal][i] = 1;
        ds->Experiment[ccTotal][i] = 1 + 0.5 * (1 + 0.15 * std::exp(-t / 3e-6) / 0.85) * sum + noise(random);
    }

    TModelsLoader loader;
    loader.OpenLibrariesOnce = true;
    loader.SetFolder(FindLibFolder() + "Models/");
    TTheoreticalModel* model = loader.CreateObject("Triplet-State");
    if (model == nullptr) {
        state.SkipWithError("the triplet-state model plug-in does not load");
        rig.criteria.FreeObject(rig.criterion);
        return;
    }
    model->SetFluorescenceAnalysis(true);
    model->PropertyWithName("ComponentsCount")->SetValue("2");
    rig.Attach(model, ds.get());
    model->SetInitialValues();
    rig.TimeFits(state, model);
    rig.Close(model, ds.get());
    loader.FreeObject(model);
}
BENCHMARK(TripletFcs2Components)->Unit(benchmark::kMillisecond);

}  // namespace
