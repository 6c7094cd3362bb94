#pragma once
// The photon files the stream benchmarks read (a synthetic SPC 830 stream
// written once into the temporary folder and removed at exit) and the
// counting scan over one.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "flow/Flowcalculator.h"
#include "flow/Spcflowsource.h"
#include "Spcwriter.h"

// VELKOR_BENCH_SMOKE set: small inputs, so that CI only checks that the
// benchmarks run.
inline bool BenchSmoke()
{
    return std::getenv("VELKOR_BENCH_SMOKE") != nullptr;
}

// Photons of a benchmark's stream: `full`, 100,000 in a smoke run, or the
// number VELKOR_BENCH_PHOTONS gives (the instruction counts per photon are
// taken under callgrind on 2,000,000, whatever the stream's usual size).
inline uint64_t BenchPhotons(uint64_t full)
{
    if (BenchSmoke()) return 100000;
    if (const char* photons = std::getenv("VELKOR_BENCH_PHOTONS")) {
        const uint64_t value = std::strtoull(photons, nullptr, 10);
        if (value > 0) return value;
    }
    return full;
}

struct TBenchFile {
    std::string Path;
    uint64_t Photons = 0;
    uint64_t LastTime = 0;

    // "<prefix>-<photons>.spc"; meanGap in macro-time units between photons.
    TBenchFile(const std::string& prefix, uint64_t photons, double meanGap, uint32_t seed) : Photons(photons)
    {
        Path = (std::filesystem::temp_directory_path() / (prefix + "-" + std::to_string(Photons) + ".spc")).string();
        LastTime = WriteSpc830Stream(Path, Photons, meanGap, seed);
    }
    ~TBenchFile() { std::filesystem::remove(Path); }
    TBenchFile(const TBenchFile&) = delete;
    TBenchFile& operator=(const TBenchFile&) = delete;
};

// The counting scan that loading a measurement runs, timed over the file,
// with a check that it counted every photon.
inline void TimeCountingScan(benchmark::State& state, const TBenchFile& file)
{
    TSPC830FlowSource reader;
    reader.SetFileNames(file.Path);
    TFlowCalculator calculator;
    calculator.SetFlowSource(&reader);
    for (auto _ : state) {
        calculator.Scan();
        benchmark::DoNotOptimize(reader.PhotonsCounts.data());
    }
    if (reader.GetPhotonsCount(0) + reader.GetPhotonsCount(1) != static_cast<double>(file.Photons))
        state.SkipWithError("wrong photon count");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * file.Photons));
}
