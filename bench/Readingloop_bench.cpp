// The reading loop against what it could reach: a counting pass and a
// "Flow events count" pass over an SPC 830 file, and a counting pass over a
// tagged HydraHarp T3 file, each beside a lean decode loop over the same
// records already in memory (plain integer decode: the floor of any pass);
// and the fixed cost of a pass, from passes over files of 100 and 1,000
// records with a new reader each time as a data set's load does, and with
// one reused. Beside the counting passes, the scan a measurement's import
// runs over each file. VELKOR_BENCH_SMOKE set: small files, so that CI only checks
// that it runs.
//
// The fixed cost is counted in instructions per pass: valgrind
// --tool=callgrind --toggle-collect='TFlowCalculator::Calculate()'
// --dump-after='TFlowCalculator::Calculate()' with a filter for one
// SmallFile benchmark, and the median of the dumps (the first pass of a
// reader also makes its buffers).

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "session/Measurementimport.h"
#include "Benchfiles.h"
#include "Picoquantfiles.h"
#include "flow/Flowcalculator.h"
#include "flow/Flowintensity.h"
#include "flow/Picoquantsource.h"
#include "flow/Spcflowsource.h"

namespace {

const TBenchFile& LargeFile()
{
    static const TBenchFile file("velkor-reading-bench-large", BenchPhotons(20000000), 100.0, 4242);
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

inline uint32_t Word(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// What any counting pass must do at the least: decode every SPC 830 record
// (overflows, markers, photons) and count the photon and its last macro
// time per channel, in integers, over bytes already in memory.
void LeanDecodeLoop(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = LargeRecords();
    const std::size_t records = bytes.size() / 4;
    for (auto _ : state) {
        std::array<uint64_t, 16> counts{};
        std::array<uint64_t, 16> last{};
        uint64_t offset = 0;
        const uint8_t* p = bytes.data();
        for (std::size_t i = 0; i < records; ++i, p += 4) {
            const uint32_t word = Word(p);
            if (word & 0xD0000000u) [[unlikely]] {
                if (word & 0x40000000u)
                    offset += (word & 0x90000000u) == 0x80000000u ? (word & 0x0FFFFFFFu) * 4096u : 4096u;
                if (word & 0x90000000u) continue;
            }
            const unsigned channel = (word >> 12) & 0xFu;
            ++counts[channel];
            last[channel] = (word & 0xFFFu) + offset;
        }
        benchmark::DoNotOptimize(counts.data());
        benchmark::DoNotOptimize(last.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * LargeFile().Photons));
}
BENCHMARK(LeanDecodeLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

// The counting scan of the calculator over the same file.
void CountingPass(benchmark::State& state)
{
    TimeCountingScan(state, LargeFile());
}
BENCHMARK(CountingPass)->Unit(benchmark::kMillisecond)->UseRealTime();

// The scan a measurement's import runs over the same file (the SPC reader's
// own: the clock record, counts, durations and the order check).
void ImportScan(benchmark::State& state)
{
    const TBenchFile& file = LargeFile();
    TSPC830FlowSource reader;
    reader.SetFileNames(file.Path);
    TFlowCalculator calculator;
    calculator.SetFlowSource(&reader);
    for (auto _ : state) {
        ScanFlowSource(reader, calculator);
        benchmark::DoNotOptimize(reader.PhotonsCounts.data());
    }
    if (reader.Error.State != 0)
        state.SkipWithError(reader.Error.Message.c_str());
    else if (reader.GetPhotonsCount(0) + reader.GetPhotonsCount(1) != static_cast<double>(file.Photons))
        state.SkipWithError("wrong photon count");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * file.Photons));
}
BENCHMARK(ImportScan)->Unit(benchmark::kMillisecond)->UseRealTime();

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

// A tagged HydraHarp T3 file: two channels, an overflow record every
// 1,000 records; written once per process and removed at exit.
struct TPtuBenchFile {
    std::string Path;
    int64_t Records = 0;
    int64_t Photons = 0;
    std::vector<uint8_t> Bytes;  // the records alone, as in the file

    TPtuBenchFile()
    {
        using namespace picoquantfiles;
        Records = static_cast<int64_t>(BenchPhotons(20000000));
        Path = (std::filesystem::temp_directory_path() /
                ("velkor-reading-bench-" + std::to_string(static_cast<long>(::getpid())) + ".ptu"))
                   .string();
        WriteBytes(Path, PtuHeader(rectype::HydraHarpT3V2, 1e-7, 2.5e-11, Records));
        Bytes.reserve(static_cast<std::size_t>(Records) * 4);
        for (int64_t i = 0; i < Records; ++i) {
            const int inPeriod = static_cast<int>(i % 1000);
            uint32_t record = 0;
            if (inPeriod == 999) {
                record = HydraHarpT3Record(true, 63, 0, 1);
            } else {
                record = HydraHarpT3Record(false, static_cast<unsigned>(i & 1),
                                           static_cast<unsigned>((i * 7919) % 4000), static_cast<unsigned>(inPeriod));
                ++Photons;
            }
            for (int b = 0; b < 4; ++b) Bytes.push_back(static_cast<uint8_t>(record >> (8 * b)));
        }
        std::FILE* file = std::fopen(Path.c_str(), "ab");
        if (file != nullptr) {
            std::fwrite(Bytes.data(), 1, Bytes.size(), file);
            std::fclose(file);
        }
    }
    ~TPtuBenchFile() { std::remove(Path.c_str()); }
};

const TPtuBenchFile& PtuFile()
{
    static const TPtuBenchFile file;
    return file;
}

// The lean loop over the HydraHarp T3 records in memory: photon count and
// last sync count per channel, in integers.
void LeanPtuDecodeLoop(benchmark::State& state)
{
    const TPtuBenchFile& file = PtuFile();
    const std::size_t records = file.Bytes.size() / 4;
    for (auto _ : state) {
        std::array<uint64_t, 64> counts{};
        std::array<uint64_t, 64> last{};
        uint64_t overflow = 0;
        const uint8_t* p = file.Bytes.data();
        for (std::size_t i = 0; i < records; ++i, p += 4) {
            const uint32_t word = Word(p);
            const unsigned channel = (word >> 25) & 0x3Fu;
            const uint32_t nsync = word & 0x3FFu;
            if (word & 0x80000000u) [[unlikely]] {
                if (channel == 63) overflow += nsync != 0 ? 1024u * nsync : 1024u;
                continue;
            }
            ++counts[channel];
            last[channel] = overflow + nsync;
        }
        benchmark::DoNotOptimize(counts.data());
        benchmark::DoNotOptimize(last.data());
    }
    state.SetItemsProcessed(state.iterations() * file.Photons);
}
BENCHMARK(LeanPtuDecodeLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

// The counting scan of the calculator over the same file.
void PtuCountingPass(benchmark::State& state)
{
    const TPtuBenchFile& file = PtuFile();
    TPicoQuantFlowSource reader;
    reader.SetFileName(file.Path);
    // The clock and channels come from the header, as after the program's first scan.
    reader.HeaderOnly = true;
    reader.Stream(nullptr);
    reader.HeaderOnly = false;
    TFlowCalculator calculator;
    calculator.SetFlowSource(&reader);
    for (auto _ : state) {
        calculator.Scan();
        benchmark::DoNotOptimize(reader.PhotonsCounts.data());
    }
    if (reader.Error.State != 0)
        state.SkipWithError(reader.Error.Message.c_str());
    else if (reader.GetPhotonsCount(0) + reader.GetPhotonsCount(1) != static_cast<double>(file.Photons))
        state.SkipWithError("wrong photon count");
    state.SetItemsProcessed(state.iterations() * file.Photons);
}
BENCHMARK(PtuCountingPass)->Unit(benchmark::kMillisecond)->UseRealTime();

// The scan a measurement's import runs over the same file, with a new
// reader as a load makes (it takes the clocks from the header as it reads).
void PtuImportScan(benchmark::State& state)
{
    const TPtuBenchFile& file = PtuFile();
    TFlowCalculator calculator;
    for (auto _ : state) {
        TPicoQuantFlowSource reader;
        reader.SetFileName(file.Path);
        calculator.SetFlowSource(&reader);
        ScanFlowSource(reader, calculator);
        if (reader.Error.State != 0) {
            state.SkipWithError(reader.Error.Message.c_str());
            break;
        }
        if (reader.GetPhotonsCount(0) + reader.GetPhotonsCount(1) != static_cast<double>(file.Photons)) {
            state.SkipWithError("wrong photon count");
            break;
        }
        calculator.SetFlowSource(nullptr);
    }
    state.SetItemsProcessed(state.iterations() * file.Photons);
}
BENCHMARK(PtuImportScan)->Unit(benchmark::kMillisecond)->UseRealTime();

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
