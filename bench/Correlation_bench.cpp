// Throughput of the one-pass correlations: multiple-tau autocorrelation and
// crosscorrelation with 32 levels, fed a batch of photons at a time as the
// flow calculator does. Photons arrive at random with a mean spacing of 200
// macro-time units and bins of one unit, so the lower levels close a bin on
// almost every photon. The same correlations also run over a synthetic SPC
// 830 file of 2 M photons as the program runs them, beside a pass that only
// counts the photons (reading and handing out the events). Instructions are
// counted over one pass: valgrind --tool=callgrind
// --toggle-collect='TFlowCalculator::Calculate()', with
// --benchmark_min_time=0 (one iteration) and a filter for one benchmark.
// VELKOR_BENCH_SMOKE set: small inputs, for CI.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "Benchfiles.h"
#include "flow/Flowcalculator.h"
#include "flow/Flowcorrelation.h"
#include "flow/Flowintensity.h"
#include "flow/Flowsource.h"
#include "flow/Spcflowsource.h"

namespace {

constexpr int kLevels = 32;
constexpr int kPoints = 16 + 8 * (kLevels - 1);
constexpr std::size_t kBatch = 4096;

// Stands in for a reader: only its clock is read by the correlations.
class TClockSource final : public TFlowSource {
public:
    TClockSource() { MTClock = 50e-9; }
    void Scan() override {}
    void Stream(TFlowCalculator*) override {}
    std::string& GetBoardName(std::string& result) override { return result = "SPC 830"; }

protected:
    std::size_t DecodeRecords(const uint8_t*, std::size_t, TFlowEvent*) override { return 0; }
};

std::size_t PhotonsCount()
{
    return std::getenv("VELKOR_BENCH_SMOKE") != nullptr ? 100000 : 20000000;
}

// One stretch of photons on channels 0 and 1, replayed with a time offset
// until the wanted count is reached.
struct TStream {
    std::vector<TFlowEvent> events;
    double span = 0.0;

    TStream()
    {
        std::mt19937_64 random(42);
        std::exponential_distribution<double> spacing(1.0 / 200.0);
        std::bernoulli_distribution channel(0.5);
        events.resize(std::min<std::size_t>(PhotonsCount(), 1u << 20));
        double t = 0.0;
        for (TFlowEvent& event : events) {
            t += std::floor(spacing(random)) + 1.0;
            event = {channel(random) ? 1 : 0, t, 0};
        }
        span = t + 1.0;
    }
};

const TStream& Stream()
{
    static const TStream stream;
    return stream;
}

template <class TKind>
void RunCorrelation(benchmark::State& state, TKind& kind)
{
    const TStream& stream = Stream();
    const std::size_t total = PhotonsCount();
    const std::size_t laps = (total + stream.events.size() - 1) / stream.events.size();
    TClockSource source;
    std::vector<double> x(kPoints), y(kPoints);
    std::vector<TFlowEvent> batch(kBatch);
    kind.X = x.data();
    kind.Y = y.data();
    kind.PointsCount = kPoints;
    kind.MultiTau = true;
    kind.LagStep = source.MTClock;
    kind.AddInterval(0.0, laps * stream.span * source.MTClock);

    for (auto _ : state) {
        kind.BeforeCalculate(&source);
        std::size_t done = 0;
        for (std::size_t lap = 0; lap < laps && done < total; ++lap) {
            const double offset = lap * stream.span;
            for (std::size_t first = 0; first < stream.events.size() && done < total; first += kBatch) {
                const std::size_t count = std::min({kBatch, stream.events.size() - first, total - done});
                for (std::size_t i = 0; i < count; ++i) {
                    batch[i] = stream.events[first + i];
                    batch[i].Time += offset;
                }
                kind.ProcessEvents(batch.data(), count);
                done += count;
            }
        }
        kind.AfterCalculate();
        benchmark::DoNotOptimize(y.data());
        if (kind.Error.State != 0) state.SkipWithError(kind.Error.Message.c_str());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * total));
}

void BM_Autocorrelation(benchmark::State& state)
{
    TFlowAutocorrelation autocorrelation;
    autocorrelation.SelectChannel(0, true);
    autocorrelation.SelectChannel(1, true);
    RunCorrelation(state, autocorrelation);
}

void BM_Crosscorrelation(benchmark::State& state)
{
    TFlowCrosscorrelation crosscorrelation;
    crosscorrelation.ChannelA = 0;
    crosscorrelation.ChannelB = 1;
    RunCorrelation(state, crosscorrelation);
}

// The file: photons on channels 0 and 1 in turn, with the mean spacing of
// the stream above.
const TBenchFile& File()
{
    static const TBenchFile file("velkor-correlation-bench", BenchSmoke() ? 100000 : 2000000, 200.0, 4242);
    return file;
}

// One pass over the file with `name` set up by `prepare`.
template <class TKind, class TPrepare>
void RunOverFile(benchmark::State& state, const char* name, TPrepare prepare)
{
    const TBenchFile& file = File();
    TSPC830FlowSource reader;
    reader.SetFileNames(file.Path);
    TFlowCalculator calculator;
    calculator.SetFlowSource(&reader);
    auto* kind = static_cast<TKind*>(calculator.AddCharacteristic(name));
    kind->AddInterval(0.0, static_cast<double>(file.LastTime + 1) * reader.MTClock);
    prepare(*kind, reader.MTClock);
    for (auto _ : state) {
        calculator.Calculate();
        if (reader.Error.State != 0 || kind->Error.State != 0) {
            state.SkipWithError("the pass failed");
            break;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * file.Photons));
}

// The grid of the stream benchmarks, in the caller's arrays.
template <class TKind>
void SetMultiTau(TKind& kind, std::vector<double>& x, std::vector<double>& y, double clock)
{
    x.resize(kPoints);
    y.resize(kPoints);
    kind.X = x.data();
    kind.Y = y.data();
    kind.PointsCount = kPoints;
    kind.MultiTau = true;
    kind.LagStep = clock;
}

void BM_AutocorrelationOverFile(benchmark::State& state)
{
    std::vector<double> x, y;
    RunOverFile<TFlowAutocorrelation>(state, "Autocorrelation", [&](TFlowAutocorrelation& kind, double clock) {
        SetMultiTau(kind, x, y, clock);
        kind.SelectChannel(0, true);
        kind.SelectChannel(1, true);
    });
}

void BM_CrosscorrelationOverFile(benchmark::State& state)
{
    std::vector<double> x, y;
    RunOverFile<TFlowCrosscorrelation>(state, "Crosscorrelation", [&](TFlowCrosscorrelation& kind, double clock) {
        SetMultiTau(kind, x, y, clock);
        kind.ChannelA = 0;
        kind.ChannelB = 1;
    });
}

// The same pass counting the photons instead: reading and handing out the
// events.
void BM_CountOverFile(benchmark::State& state)
{
    RunOverFile<TFlowEventsCount>(state, "Flow events count", [](TFlowEventsCount& kind, double) {
        kind.SelectChannel(0, true);
        kind.SelectChannel(1, true);
    });
}

}  // namespace

BENCHMARK(BM_Autocorrelation)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Crosscorrelation)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AutocorrelationOverFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrosscorrelationOverFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountOverFile)->Unit(benchmark::kMillisecond);
