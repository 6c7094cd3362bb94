// The correlation and FCS model curves, as the fit evaluates them: one
// model-curve evaluation per iteration on 200 logarithmically spaced lags
// (1 µs to 1 s), through the plug-ins in Lib/Models/ as the program loads
// them:
// - MirrelTwoTerms: bg + two exponential terms (plain amplitudes);
// - MirrelContributions: two positive and two negative terms in the
//   contributions form;
// - Sorvane: bg + a1 exp(-(a2 t)^a3);
// - Tolvar/<components>: the triplet-state FCS curve with 1, 2 and 5
//   diffusing components and the triplet term.
// The counter "points/s" is the curve throughput. A missing plug-in skips
// its benchmark.

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "Benchdatasets.h"
#include "framework/Dbinfonode.h"
#include "experiment/Fluordataset.h"
#include "experiment/fitcore/Pluginloaders.h"
#include "experiment/fitcore/Thmodel.h"
#include "rtl/Messagebox.h"

namespace {

constexpr int Lags = 200;

std::unique_ptr<TFluorDataSet> MakeLags()
{
    auto ds = MakeBenchDataSet("acf", Lags, 1e-6, chCorrelation, false);
    for (int i = 0; i < Lags; ++i) ds->Time[i] = BenchLagTime(i, Lags);
    return ds;
}

// Loads the model, lets `setup` shape it, and times its curve.
template <typename Setup>
void TimeCurve(benchmark::State& state, const char* library, const char* type, Setup setup)
{
    rtl::SetMessageBoxSink([](const rtl::TMessageBoxRequest&) { return static_cast<int>(rtl::mrOk); });
    if (!std::filesystem::exists(FindLibFolder() + "Models/" + library)) {
        state.SkipWithError("the model plug-in is not built yet");
        return;
    }
    TModelsLoader loader;
    loader.SetFolder(FindLibFolder() + "Models/");
    TTheoreticalModel* model = loader.CreateObject(type);
    if (model == nullptr) {
        state.SkipWithError("the model plug-in does not load");
        return;
    }
    model->SetFluorescenceAnalysis(true);
    auto ds = MakeLags();
    model->AddDataSet(ds.get());
    setup(*model);
    for (auto _ : state) {
        std::fill(ds->ThTotal, ds->ThTotal + Lags, 0.0);
        model->CalculateModelCurve(ds.get(), 0);
        benchmark::DoNotOptimize(ds->ThTotal[Lags - 1]);
    }
    state.counters["points/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * Lags, benchmark::Counter::kIsRate);
    model->RemoveDataSet(ds.get());
    loader.FreeObject(model);
}

// The model's description with its term keys replaced; the parameter entries
// are dropped so that only the keys take effect.
void LoadTermKeys(TTheoreticalModel& model, std::initializer_list<const char*> lines)
{
    TDBInfoNode node;
    model.SaveToDataBase(&node);
    for (const char* key :
         {"ParametersType", "FluorExponentsCount", "PosFluorExponentsCount", "NegFluorExponentsCount", "Normalization"})
        node.SetValue(key, "");
    for (const char* line : lines) node.Fields.Add(line);
    node.SubNode(1)->Clear();
    try {
        model.LoadFromDataBase(&node);
    } catch (const std::exception&) {
        // No parameter entries stored: the keys alone have taken effect.
    }
}

void MirrelTwoTerms(benchmark::State& state)
{
    TimeCurve(state, "Mirrel.so", "Mirrel", [](TTheoreticalModel& model) {
        model.PropertyWithName("ExponentsCount")->SetValue("2");
        model.ParameterWithName("tau1")->SetValue(1e-4);
        model.ParameterWithName("tau2")->SetValue(1e-2);
    });
}
BENCHMARK(MirrelTwoTerms);

void MirrelContributions(benchmark::State& state)
{
    TimeCurve(state, "Mirrel.so", "Mirrel", [](TTheoreticalModel& model) {
        LoadTermKeys(model, {"ParametersType=Contributions and Decay times", "PosFluorExponentsCount=2",
                             "NegFluorExponentsCount=2", "Normalization=Positive and Negative"});
    });
}
BENCHMARK(MirrelContributions);

void Sorvane(benchmark::State& state)
{
    TimeCurve(state, "Sorvane.so", "Sorvane", [](TTheoreticalModel& model) {
        model.ParameterWithName("a2")->SetValue(300);
        model.ParameterWithName("a3")->SetValue(0.7);
    });
}
BENCHMARK(Sorvane);

void Tolvar(benchmark::State& state)
{
    const std::string components = std::to_string(state.range(0));
    TimeCurve(state, "Tolvar.so", "Triplet-State",
              [&](TTheoreticalModel& model) { model.PropertyWithName("ComponentsCount")->SetValue(components); });
}
BENCHMARK(Tolvar)->Arg(1)->Arg(2)->Arg(5);

}  // namespace
