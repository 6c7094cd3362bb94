// Throughput of the photon stream: a synthetic SPC 830 file streamed through
// the flow calculator with an intensity trace and a photon count.
// VELKOR_BENCH_SMOKE set: a small file, so that CI only checks that it runs.

#include <benchmark/benchmark.h>

#include <vector>

#include "Benchfiles.h"
#include "flow/Flowcalculator.h"
#include "flow/Flowintensity.h"
#include "flow/Spcflowsource.h"

namespace {

constexpr double kMeanGap = 100.0;  // macro-time units between photons

const TBenchFile& BenchFile()
{
    static const TBenchFile file("velkor-flow-bench", BenchPhotons(50000000), kMeanGap, 12345);
    return file;
}

void StreamWithTraceAndCount(benchmark::State& state)
{
    const TBenchFile& file = BenchFile();
    TSPC830FlowSource reader;
    reader.SetFileNames(file.Path);
    TFlowCalculator calculator;
    calculator.SetFlowSource(&reader);
    const double seconds = static_cast<double>(file.LastTime) * reader.MTClock;
    std::vector<double> x(1000), y(1000);
    auto* trace = static_cast<TFlowIntensity*>(calculator.AddCharacteristic("Intensity"));
    trace->X = x.data();
    trace->Y = y.data();
    trace->BinsCount = static_cast<int>(y.size());
    trace->AddInterval(0, seconds);
    trace->SelectChannel(0, true);
    trace->SelectChannel(1, true);
    auto* count = static_cast<TFlowEventsCount*>(calculator.AddCharacteristic("Flow events count"));
    count->AddInterval(0, seconds);
    count->SelectChannel(1, true);

    for (auto _ : state) {
        calculator.Calculate();
        if (reader.Error.State != 0 || trace->Error.State != 0) {
            state.SkipWithError(reader.Error.Message.c_str());
            break;
        }
        benchmark::DoNotOptimize(count->Total);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * file.Photons));
    state.counters["photons"] = static_cast<double>(file.Photons);
}
BENCHMARK(StreamWithTraceAndCount)->Unit(benchmark::kMillisecond)->UseRealTime();

// The counting scan that loading a measurement runs.
void CountingScan(benchmark::State& state)
{
    TimeCountingScan(state, BenchFile());
}
BENCHMARK(CountingScan)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
