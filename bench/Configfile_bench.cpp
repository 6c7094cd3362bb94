// Reading the settings file as the main window does at start: the records
// and the stored ranges of a valid file, alone and behind megabytes of line
// ends, of lines that look like keys or of section lines of other names. The work grows with the file's size
// and no faster; count it with e.g.
//   valgrind --tool=callgrind build/bench/Configfile_bench --benchmark_filter=/10
//
// Configfile_bench --read FILE reads one file once (the start's reading, no
// box), for /usr/bin/time.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "session/Configfile.h"
#include "session/Optionsinfo.h"
#include "session/Tdsinfo.h"
#include "rtl/Filepaths.h"

namespace {

std::string ValidFile()
{
    TTeskDataSetInfo info;
    TOptionsInfo options(nullptr);
    return ConfigurationText(info, options, TStoredRanges{});
}

enum class TPadding { LineEnds, KeyLike, Sections };

std::string Padding(std::int64_t megabytes, TPadding kind)
{
    const std::size_t size = static_cast<std::size_t>(megabytes) << 20;
    std::string text;
    text.reserve(size + 16);
    for (int i = 0; text.size() < size; ++i) {
        switch (kind) {
        case TPadding::LineEnds: text += "\r\n"; break;
        case TPadding::KeyLike: text += "k" + std::to_string(i % 1000) + "=\r\n"; break;
        case TPadding::Sections: text += "[S" + std::to_string(i % 1000) + "]\r\n"; break;
        }
    }
    return text;
}

void Read(const std::string& text, benchmark::State& state)
{
    for (auto _ : state) {
        TTeskDataSetInfo info;
        TOptionsInfo options(nullptr);
        const TConfigurationRead read = ReadConfiguration(text, info, options);
        const TStoredRanges ranges = StoredRangesOfText(text);
        if (!read.Complete()) state.SkipWithError("the file did not read whole");
        benchmark::DoNotOptimize(ranges);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_ReadBehindLineEnds(benchmark::State& state)
{
    Read(Padding(state.range(0), TPadding::LineEnds) + ValidFile(), state);
}
BENCHMARK(BM_ReadBehindLineEnds)->Arg(0)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

void BM_ReadBehindKeyLikeLines(benchmark::State& state)
{
    Read(Padding(state.range(0), TPadding::KeyLike) + ValidFile(), state);
}
BENCHMARK(BM_ReadBehindKeyLikeLines)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

void BM_ReadBehindSectionLines(benchmark::State& state)
{
    Read(Padding(state.range(0), TPadding::Sections) + ValidFile(), state);
}
BENCHMARK(BM_ReadBehindSectionLines)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--read") == 0) {
        TTeskDataSetInfo info;
        TOptionsInfo options(nullptr);
        const std::string text = rtl::ReadWholeFile(argv[2]);
        const TConfigurationRead read = ReadConfiguration(text, info, options);
        StoredRangesOfText(text);
        std::printf("%s, %zu lines unread\n", read.NotSettings ? "no settings" : "settings", read.Unread.size());
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
