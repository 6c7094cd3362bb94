// The reading loop against what it could reach: a counting pass and a
// "Flow events count" pass over an SPC 830 file beside a bare decode loop
// over the same records already in memory (the floor of any pass); and the
// fixed cost of a pass, from passes over files of 100 and 1,000 records with
// a new reader each time as a data set's load does, and with one reused.
// VELKOR_BENCH_SMOKE set: a small file, so that CI only checks that it runs.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "Benchfiles.h"
#include "flow/Flowcalculator.h"
#include "flow/Flowintensity.h"
#include "flow/Spcflowsource.h"

namespace {

const TBenchFile& LargeFile()
{
    static const TBenchFile file("velkor-reading-bench-large", BenchSmoke() ? 100000 : 20000000, 100.0, 4242);
    return file;
}

// The records as they stand in the file, read once.
const std::vector<uint8_t>& LargeRecords()
{
    static const std::vector<uint8_t> bytes = [] {
        std::ifstream in(LargeFile().Path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }();
    return bytes;
}

// What any counting pass must do at the least: decode every SPC 830 record
// (overflows, markers, photons) and count the photon and its last time per
// channel, over bytes already in memory.
void BareDecodeLoop(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = LargeRecords();
    const std::size_t records = bytes.size() / 4;
    for (auto _ : state) {
        std::array<double, 16> counts{};
        std::array<double, 16> last{};
        double offset = 0.0;
        const uint8_t* p = bytes.data();
        for (std::size_t i = 0; i < records; ++i, p += 4) {
            const uint32_t word = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                  static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
            if (word & 0xD0000000u) [[unlikely]] {
                if (word & 0x40000000u)
                    offset += (word & 0x90000000u) == 0x80000000u ? (word & 0x0FFFFFFFu) * 4096.0 : 4096.0;
                if (word & 0x90000000u) continue;
            }
            const unsigned channel = (word >> 12) & 0xFu;
            counts[channel] += 1.0;
            last[channel] = static_cast<double>(word & 0xFFFu) + offset;
        }
        benchmark::DoNotOptimize(counts.data());
        benchmark::DoNotOptimize(last.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * LargeFile().Photons));
}
BENCHMARK(BareDecodeLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

// The counting scan of the calculator over the same file.
void CountingPass(benchmark::State& state) { TimeCountingScan(state, LargeFile()); }
BENCHMARK(CountingPass)->Unit(benchmark::kMillisecond)->UseRealTime();

// A characteristic pass with one "Flow events count" over the same file.
void EventsCountPass(benchmark::State& state)
{
    const TBenchFile& file = LargeFile();
    TSPC830FlowSource reader;
    reader.SetFileNames(file.Path);
    TFlowCalculator calculator;
    calculator.SetFlowSource(&reader);
    auto* count = static_cast<TFlowEventsCount*>(calculator.AddCharacteristic("Flow events count"));
    count->AddInterval(0, static_cast<double>(file.LastTime + 1) * reader.MTClock);
    count->SelectChannel(0, true);
    count->SelectChannel(1, true);
    for (auto _ : state) {
        calculator.Calculate();
        benchmark::DoNotOptimize(count->Total);
    }
    if (count->Total != static_cast<double>(file.Photons)) state.SkipWithError("wrong photon count");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * file.Photons));
}
BENCHMARK(EventsCountPass)->Unit(benchmark::kMillisecond)->UseRealTime();

const TBenchFile& SmallFile(int64_t records)
{
    static const TBenchFile hundred("velkor-reading-bench-small", 100, 100.0, 4242);
    static const TBenchFile thousand("velkor-reading-bench-small", 1000, 100.0, 4242);
    return records <= 100 ? hundred : thousand;
}

// A whole characteristic pass over a small file with a reader, calculator
// and count made for it, as a load or a redraw does.
void SmallFileNewReader(benchmark::State& state)
{
    const TBenchFile& file = SmallFile(state.range(0));
    for (auto _ : state) {
        TSPC830FlowSource reader;
        reader.SetFileNames(file.Path);
        TFlowCalculator calculator;
        calculator.SetFlowSource(&reader);
        auto* count = static_cast<TFlowEventsCount*>(calculator.AddCharacteristic("Flow events count"));
        count->AddInterval(0, 1.0);
        count->SelectChannel(0, true);
        calculator.Calculate();
        benchmark::DoNotOptimize(count->Total);
    }
}
BENCHMARK(SmallFileNewReader)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same pass repeated with one reader and calculator.
void SmallFileSameReader(benchmark::State& state)
{
    const TBenchFile& file = SmallFile(state.range(0));
    TSPC830FlowSource reader;
    reader.SetFileNames(file.Path);
    TFlowCalculator calculator;
    calculator.SetFlowSource(&reader);
    auto* count = static_cast<TFlowEventsCount*>(calculator.AddCharacteristic("Flow events count"));
    count->AddInterval(0, 1.0);
    count->SelectChannel(0, true);
    for (auto _ : state) {
        calculator.Calculate();
        benchmark::DoNotOptimize(count->Total);
    }
}
BENCHMARK(SmallFileSameReader)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
