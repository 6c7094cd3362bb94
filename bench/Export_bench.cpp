// The export writers over many analysed units, as a long sliding analysis
// leaves them: autocorrelation units of three containers ("Total",
// "Channel1", "Channel2") with 176 lags each, analysed over lags 1..175 with
// model curves, residuals and two parameters. Timed: the correlation export
// of every unit and the data-unit export of every unit with its curves and
// parameters, each into a string (the writers alone) and into a file as the
// program writes it (a temporary in the system's temporary folder, renamed
// at the end); bytes_per_second is the text written. VELKOR_BENCH_SMOKE set:
// 20 units, so that CI only checks that it runs.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "experiment/Experiment.h"
#include "framework/Analysiskinds.h"
#include "rtl/Textfile.h"
#include "session/Exportcorrelations.h"
#include "session/Exportdata.h"
#include "session/Exportfile.h"

namespace {

constexpr int LagsCount = 176;
constexpr int FirstLag = 1;
constexpr int LastLag = 175;

int UnitsCount()
{
    return std::getenv("VELKOR_BENCH_SMOKE") != nullptr ? 20 : 1000;
}

void FillContainer(TDataContainer& container, double base)
{
    TFluorDataSet& ds = *container.DataSet;
    ds.SetChannelsCount(LagsCount);
    ds.SetStartChannelForAnalysis(FirstLag);
    ds.SetEndChannelForAnalysis(LastLag);
    ds.AllocateArrays();
    for (int c = 0; c < LagsCount; ++c) {
        ds.Time[c] = 1e-6 * c * (1.0 + c / 16.0);
        ds.Experiment[ccTotal][c] = base + 1.0 / (1.0 + 0.01 * c);
    }
    for (int r = 0; r <= LastLag - FirstLag; ++r) {
        const double theory = base + 1.0 / (1.0 + 0.0101 * (r + FirstLag));
        ds.ThTotal[r] = theory;
        ds.RTotal[r] = ds.Experiment[ccTotal][r + FirstLag] - theory;
    }
    container.Analyzed = true;
    container.CriterionValue = 1.0 + base;
    const char* names[] = {"N", "tauD"};
    for (int p = 0; p < 2; ++p) {
        TParameter* parameter = container.AddParameter();
        parameter->Name = names[p];
        parameter->Value = 2.5 + p + base;
        parameter->RightMargin = 1e3;
    }
}

std::unique_ptr<TExperiment> MakeUnits(int count)
{
    auto experiment = std::make_unique<TExperiment>();
    for (int u = 0; u < count; ++u) {
        const std::string name = u == 0 ? std::string(InitialDataUnitName) : "DataSet_" + std::to_string(u);
        TDataUnit* unit = experiment->AddDataUnit(AnalysisKind::Autocorrelation, name);
        int k = 0;
        for (const char* container : {"Total", "Channel1", "Channel2"})
            FillContainer(*unit->AddContainer(container), 0.001 * u + k++);
    }
    return experiment;
}

// The export file of the benchmarks, removed at the end.
class TBenchFile {
public:
    TBenchFile() : Path((std::filesystem::temp_directory_path() / "velkor-export-bench.txt").string()) {}
    ~TBenchFile()
    {
        std::error_code ignored;
        std::filesystem::remove(Path, ignored);
    }
    std::size_t Size() const { return static_cast<std::size_t>(std::filesystem::file_size(Path)); }

    const std::string Path;
};

// Runs `write` into a string (`file` null) or into the file, and counts
// the bytes written.
void Run(benchmark::State& state, const TBenchFile* file, const std::function<bool(rtl::TTextSink&)>& write)
{
    std::size_t bytes = 0;
    for (auto _ : state) {
        if (file != nullptr) {
            if (WriteExportFile(file->Path, "Export", write) != TExportEnd::Written) state.SkipWithError("not written");
            bytes += file->Size();
        } else {
            rtl::TStringSink sink;
            write(sink);
            bytes += sink.Text.size();
            benchmark::DoNotOptimize(sink.Text);
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["units"] = UnitsCount();
}

void CorrelationExport(benchmark::State& state, bool toFile)
{
    const auto experiment = MakeUnits(UnitsCount());
    const TBenchFile file;
    Run(state, toFile ? &file : nullptr,
        [&](rtl::TTextSink& sink) { return WriteCorrelationExport(sink, *experiment, AnalysisKind::Autocorrelation); });
}
BENCHMARK_CAPTURE(CorrelationExport, String, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CorrelationExport, File, true)->Unit(benchmark::kMillisecond);

void DataExport(benchmark::State& state, bool toFile)
{
    const auto experiment = MakeUnits(UnitsCount());
    std::vector<std::string> listed;
    for (int u = 0; u < experiment->GetDataUnitsCount(AnalysisKind::Autocorrelation); ++u)
        listed.push_back(experiment->GetDataUnit(AnalysisKind::Autocorrelation, u)->Name);
    const std::vector<bool> checked(listed.size(), true);
    TDataExportChoice choice;
    choice.Time = choice.Experiment = choice.Theory = choice.Residuals = true;
    choice.Parameters = choice.CriterionValue = true;
    const TBenchFile file;
    Run(state, toFile ? &file : nullptr, [&](rtl::TTextSink& sink) {
        return WriteDataExport(sink, *experiment, AnalysisKind::Autocorrelation, listed, checked, choice);
    });
}
BENCHMARK_CAPTURE(DataExport, String, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DataExport, File, true)->Unit(benchmark::kMillisecond);

}  // namespace
