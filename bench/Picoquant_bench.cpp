// Throughput of the PicoQuant reader: a tagged HydraHarp T3 file streamed
// through the flow calculator into an intensity trace and a photon count.
// VELKOR_BENCH_SMOKE set: a small file, so that CI only checks it runs.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include "flow/Flowcalculator.h"
#include "flow/Flowintensity.h"
#include "Picoquantfiles.h"
#include "flow/Picoquantsource.h"

namespace {

using namespace picoquantfiles;

// One sync period is 1e-7 s. Seconds below multiplies it by sync counts.
constexpr double kGlobalResolution = 1e-7;  // 10 MHz sync
// Every 1000th record is an overflow, and the other 999 are photons.
constexpr int kRecordsPerOverflow = 1000;

// The file is written once per process and removed at exit.
struct TBenchFile {
    std::string Path;
    int64_t Records = 0;
    int64_t Photons = 0;
    double Seconds = 0.0;

    // Smoke runs write 100,000 records: 100 overflows and 99,900 photons. The process id in the
    // name keeps parallel runs apart. The header is written first, then the file is reopened for
    // appending so the records follow it.
    TBenchFile()
    {
        Records = std::getenv("VELKOR_BENCH_SMOKE") ? 100000 : 50000000;
        Path = (std::filesystem::temp_directory_path() / ("velkor-pq-bench-" + std::to_string(::getpid()) + ".ptu"))
                   .string();
        WriteBytes(Path, PtuHeader(rectype::HydraHarpT3V2, kGlobalResolution, 2.5e-11, Records));
        std::FILE* file = std::fopen(Path.c_str(), "ab");
        // A failure here throws out of the first BenchFile call.
        if (!file) throw std::runtime_error("Cannot write the benchmark file '" + Path + "'");
        std::vector<uint8_t> block;
        block.reserve(1 << 22);
        int64_t overflows = 0;
        for (int64_t i = 0; i < Records; ++i) {
            const int inPeriod = static_cast<int>(i % kRecordsPerOverflow);
            uint32_t record;
            // Photon records alternate channels 0 and 1 and spread their third field by (i * 7919)
            // % 4000. They also carry the record's place in the period, so i = 1 gives channel 1,
            // 3919 and 1.
            if (inPeriod == kRecordsPerOverflow - 1) {
                record = HydraHarpT3Record(true, 63, 0, 1);
                ++overflows;
            } else {
                record = HydraHarpT3Record(false, static_cast<unsigned>(i & 1),
                                           static_cast<unsigned>((i * 7919) % 4000), static_cast<unsigned>(inPeriod));
                ++Photons;
            }
            // The record is written low byte first.
            for (int b = 0; b < 4; ++b) block.push_back(static_cast<uint8_t>(record >> (8 * b)));
            // The block is flushed every 4 MiB, which is 1,048,576 records. The remainder is
            // written after the loop.
            if (block.size() >= (1u << 22)) {
                std::fwrite(block.data(), 1, block.size(), file);
                block.clear();
            }
        }
        std::fwrite(block.data(), 1, block.size(), file);
        std::fclose(file);
        // Each overflow counts as 1024 sync periods, plus one more stretch for the records after
        // the last overflow. For example, 100 overflows give 101 * 1024 * 1e-7, about 0.0103 s.
        Seconds = static_cast<double>(overflows + 1) * 1024 * kGlobalResolution;
    }
    ~TBenchFile() { std::remove(Path.c_str()); }
};

const TBenchFile& BenchFile()
{
    // The file is built on the first call and destroyed at exit, so it is written once per
    // process.
    static const TBenchFile file;
    return file;
}

void BM_PicoQuantTaggedT3(benchmark::State& state)
{
    const TBenchFile& data = BenchFile();
    TPicoQuantFlowSource reader;
    reader.SetFileName(data.Path);
    // The caller takes the clock from the header before a pass, as the
    // program does after its first scan.
    reader.HeaderOnly = true;
    reader.Stream(nullptr);
    reader.HeaderOnly = false;

    std::vector<double> trace(1000);
    TFlowCalculator calculator;
    calculator.SetFlowSource(&reader);
    auto* intensity = static_cast<TFlowIntensity*>(calculator.AddCharacteristic("Intensity"));
    intensity->Y = trace.data();
    // BinsCount must match the vector's size, since the characteristic writes through Y.
    intensity->BinsCount = static_cast<int>(trace.size());
    intensity->AddInterval(0.0, data.Seconds);
    intensity->SelectAllChannels();
    auto* count = static_cast<TFlowEventsCount*>(calculator.AddCharacteristic("Flow events count"));
    count->AddInterval(0.0, data.Seconds);
    count->SelectAllChannels();

    for (auto _ : state) {
        calculator.Calculate();
        if (reader.Error.State != 0) {
            state.SkipWithError(reader.Error.Message.c_str());
            break;
        }
        // Whole counts below 2^53 compare exactly as doubles. A mismatch ends the run.
        if (count->Total != static_cast<double>(data.Photons)) {
            state.SkipWithError("photon count differs from the file's");
            break;
        }
        benchmark::DoNotOptimize(trace.data());
    }
    // Items are records, overflow records included, not photons.
    state.SetItemsProcessed(state.iterations() * data.Records);
    state.counters["photons"] = static_cast<double>(data.Photons);
}
BENCHMARK(BM_PicoQuantTaggedT3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
