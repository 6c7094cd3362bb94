// Cost of the interval test: one "Flow events count" pass over a stream of
// 2 M photons with the span cut into 1, 100, 1,000 and 10,000 intervals (each
// interval covers the first four fifths of its stretch, so photons fall both
// inside and between them), as a burst selection hands them over. A second
// run hands the same intervals over in reverse order; and a micro-time
// histogram over the same intervals.
// VELKOR_BENCH_SMOKE set: a small file, so that CI only checks that it runs.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Benchfiles.h"
#include "flow/Flowcalculator.h"
#include "flow/Flowdecay.h"
#include "flow/Flowintensity.h"
#include "flow/Spcflowsource.h"

namespace {

const TBenchFile& BenchFile()
{
    static const TBenchFile file("velkor-intervals-bench", BenchPhotons(2000000), 100.0, 777);
    return file;
}

// A calculator reading the file, and the length in seconds of each of
// `intervals` equal stretches of its span.
struct TPassOverFile {
    TPassOverFile(const TBenchFile& file, int intervals) : Photons(file.Photons)
    {
        Reader.SetFileNames(file.Path);
        Calculator.SetFlowSource(&Reader);
        const double seconds = static_cast<double>(file.LastTime + 1) * Reader.MTClock;
        Stretch = seconds / intervals;
    }

    // One pass per iteration, `result` kept from being optimised away; a
    // failure of the reader or of `characteristic` ends the run with the
    // reader's message.
    template <class TResult>
    void Run(benchmark::State& state, const TFlowCharacteristic& characteristic, TResult&& result)
    {
        for (auto _ : state) {
            Calculator.Calculate();
            if (Reader.Error.State != 0 || characteristic.Error.State != 0) {
                state.SkipWithError(Reader.Error.Message.c_str());
                break;
            }
            benchmark::DoNotOptimize(result);
        }
        state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * Photons));
    }

    TSPC830FlowSource Reader;
    TFlowCalculator Calculator;
    double Stretch = 0.0;
    uint64_t Photons;
};

void CountWithIntervals(benchmark::State& state, bool reversed)
{
    const auto intervals = static_cast<int>(state.range(0));
    TPassOverFile pass(BenchFile(), intervals);
    const double stretch = pass.Stretch;
    auto* count = static_cast<TFlowEventsCount*>(pass.Calculator.AddCharacteristic("Flow events count"));
    for (int i = 0; i < intervals; ++i) {
        const int k = reversed ? intervals - 1 - i : i;
        count->AddInterval(k * stretch, k * stretch + 0.8 * stretch);
    }
    count->SelectChannel(0, true);
    count->SelectChannel(1, true);
    pass.Run(state, *count, count->Total);
    state.counters["inside"] = count->Total;
}

void IntervalsInOrder(benchmark::State& state)
{
    CountWithIntervals(state, false);
}
void IntervalsReversed(benchmark::State& state)
{
    CountWithIntervals(state, true);
}

// A micro-time histogram ("Tesk fluorescence decay" of both channels) over
// the same intervals, as burst generation builds one per burst.
void DecayInIntervals(benchmark::State& state)
{
    const auto intervals = static_cast<int>(state.range(0));
    TPassOverFile pass(BenchFile(), intervals);
    const double stretch = pass.Stretch;
    std::vector<double> curve(4096);
    auto* decay = static_cast<TTeskFluorescenceDecay*>(pass.Calculator.AddCharacteristic("Tesk fluorescence decay"));
    for (int k = 0; k < intervals; ++k) decay->AddInterval(k * stretch, k * stretch + 0.8 * stretch);
    decay->SelectChannel(0, true);
    decay->SelectChannel(1, true);
    decay->PointsCount = static_cast<int>(curve.size());
    decay->Y = curve.data();
    pass.Run(state, *decay, curve.data());
}

BENCHMARK(IntervalsInOrder)->Arg(1)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(IntervalsReversed)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DecayInIntervals)->Arg(1)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
