// Throughput of the photon stream: a synthetic SPC 830 file streamed through
// the flow calculator with an intensity trace and a photon count.
// VELKOR_BENCH_SMOKE set: a small file, so that CI only checks that it runs.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Flowcalculator.h"
#include "Flowintensity.h"
#include "Spcflowsource.h"
#include "Spcwriter.h"

namespace {

constexpr double kMeanGap = 100.0;  // macro-time units between photons

struct TBenchFile {
    std::string Path;
    uint64_t Photons = 0;
    uint64_t LastTime = 0;

    TBenchFile()
    {
        Photons = std::getenv("VELKOR_BENCH_SMOKE") != nullptr ? 100000 : 50000000;
        Path = (std::filesystem::temp_directory_path() /
                ("velkor-flow-bench-" + std::to_string(Photons) + ".spc"))
                   .string();
        LastTime = WriteSpc830Stream(Path, Photons, kMeanGap, 12345);
    }
    ~TBenchFile() { std::filesystem::remove(Path); }
};

const TBenchFile& BenchFile()
{
    static const TBenchFile file;
    return file;
}

void StreamWithTraceAndCount(benchmark::State& state)
{
    const TBenchFile& file = BenchFile();
    TSPC830FlowSource reader;
    reader.SetFileNames(file.Path);
    const double seconds = static_cast<double>(file.LastTime) * reader.MTClock;
    std::vector<double> x(1000), y(1000);
    TFlowCalculator calculator;
    calculator.SetFlowSource(&reader);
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
    const TBenchFile& file = BenchFile();
    TSPC830FlowSource reader;
    reader.SetFileNames(file.Path);
    TFlowCalculator calculator;
    calculator.SetFlowSource(&reader);
    for (auto _ : state) {
        calculator.Scan();
        benchmark::DoNotOptimize(reader.PhotonsCounts.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * file.Photons));
}
BENCHMARK(CountingScan)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
