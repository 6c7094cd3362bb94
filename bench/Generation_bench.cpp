// A sliding generation by burst, as the Generate command runs it: 1,000
// bursts of 18 ms, one every 60 ms, over a real single-molecule measurement
// (about 62 s, 184,000 photons), one unit per burst, then the experiment's
// pass that computes every unit's curves. Timed per kind (fluorescence
// decays of both channels, anisotropy, autocorrelation), once on a fresh
// experiment (every unit created) and once as a rerun (the units of the
// previous run reused); the Initial unit the window requires first is made
// outside the timing. "filled" counts the containers whose curve is not all
// zero. VELKOR_BENCH_SMOKE set: a small synthetic file and 50 bursts, so that
// CI only checks that it runs.
//
// Then sliding autocorrelations by time, 1,000 and 20,000 windows of 2 ms,
// and 500 of 10 s, as wide as the main window's usual ones; and 2,013 of
// 10 s on the calling thread alone, as a machine of one core runs them
// (the cost of the correlations themselves, for callgrind).
//
// Then the cost of a generation against the size of the file: 1,000 bursts
// (fluorescence decays of both channels) over a synthetic file of 10 M
// photons and over one of 0.1 M, beside one counting pass over the large
// file. A pass that hands each burst only the photons near it costs about
// the small generation plus one pass over the file.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "framework/Analysiskinds.h"
#include "experiment/Dataunit.h"
#include "experiment/fitcore/Dllloader.h"
#include "experiment/Experiment.h"
#include "experiment/Experimentservices.h"
#include "session/Generation.h"
#include "session/Optionsinfo.h"
#include "flow/Spcflowsource.h"
#include "Benchfiles.h"
#include "Spcwriter.h"
#include "session/Tdsinfo.h"
#include "session/Unitdescriptors.h"
#include "rtl/Numbertext.h"

namespace {

bool Smoke()
{
    return std::getenv("VELKOR_BENCH_SMOKE") != nullptr;
}

// The measurement, or in a smoke run a synthetic SPC 830 file of 2 s.
struct TBenchInput {
    std::filesystem::path Folder;
    std::string File;
    double Seconds = 0;
    int BurstsCount = 0;
    std::string Missing;

    TBenchInput()
    {
        Folder = std::filesystem::temp_directory_path() /
                 ("velkor-generation-bench-" + std::to_string(static_cast<long>(::getpid())));
        // The experiment's plug-in loader over an empty library tree: no
        // models, so no guesses, which the bench leaves out anyway.
        std::filesystem::create_directories(Folder / "Lib" / "Models");
        std::filesystem::create_directories(Folder / "Lib" / "Criter");
        if (Smoke()) {
            File = (Folder / "smoke.spc").string();
            TSpcWriter writer(TSpcLayout::Spc830);
            writer.Clock(135);  // 13.5 ns, as the real board
            const int photons = 20000;
            Seconds = 2.0;
            const double gap = Seconds / 13.5e-9 / photons;
            for (int k = 0; k < photons; ++k)
                writer.PhotonAt(k % 3 == 0 ? 1 : 0, static_cast<uint64_t>(10 + k * gap), (k * 37 + 5) % 4096);
            writer.Save(File);
            BurstsCount = 50;
        } else {
            File = std::string(VELKOR_TESTDATA_DIR) + "/spc/spc132_smfret.spc";
            Seconds = 60.0;
            BurstsCount = 1000;
            if (!std::filesystem::exists(File)) Missing = "Missing test data file " + File;
        }
    }
    ~TBenchInput()
    {
        std::error_code ignored;
        std::filesystem::remove_all(Folder, ignored);
    }

    // Bursts of 30 % of their period, evenly over the measurement.
    std::vector<TTimeInterval> Bursts() const
    {
        std::vector<TTimeInterval> bursts;
        const double period = Seconds / BurstsCount;
        for (int j = 0; j < BurstsCount; ++j) bursts.push_back({0.01 + j * period, 0.01 + j * period + 0.3 * period});
        return bursts;
    }
};

const TBenchInput& Input()
{
    static const TBenchInput input;
    return input;
}

// The records, options, selection and experiment of one generation, set up
// as the main window does after an import of the file.
struct TGenerationSetup {
    std::unique_ptr<TDllLoader> Loader;
    TTeskDataSetInfo Info;
    std::unique_ptr<TOptionsInfo> Options;
    TFrameSelection Selection;
    THeadlessServices Services;
    std::unique_ptr<TExperiment> Experiment;
    TSPC830FlowSource Source;
    bool StopRequested = false;
    std::string ScanError;
    int BurstsCount = 0;
    // Threads besides the calling one for the pass; -1: the machine's.
    int HelperThreads = -1;

    TGenerationSetup(AnalysisKind kind, const TBenchInput& input)
        : TGenerationSetup(kind, input.Folder, input.File, input.Seconds, input.Bursts())
    {
    }

    TGenerationSetup(AnalysisKind kind, const std::filesystem::path& folder, const std::string& file, double seconds,
                     std::vector<TTimeInterval> bursts)
    {
        rtl::SetDecimalSeparator('.');
        Loader = std::make_unique<TDllLoader>((folder / "Lib").string() + "/");
        DllLoader = Loader.get();
        Options = std::make_unique<TOptionsInfo>(nullptr);
        Options->SlidingUnitsType = 2;  // by burst
        for (const char* name : kind == AnalysisKind::Fluorescence ? std::vector<const char*>{"Channel1", "Channel2"}
                                                                   : std::vector<const char*>{"Total"})
            Options->AddDataToGenerate(AnalysisTypeName(kind), name, 1);
        Info.IsPolarization = true;
        Info.IsConvolution = false;
        Info.IsBackground = false;
        Info.NumberOfDetectors = 2;
        Info.ADCChannelsCount = 4096;
        Info.SampleGFactor12 = 0.5;
        Selection.Initial = {0.1 * seconds, 0.9 * seconds};
        Selection.Sliding = {0, seconds};
        Selection.Bursts = std::move(bursts);
        BurstsCount = static_cast<int>(Selection.Bursts.size());
        // The import's counting pass, which also takes the board's clock
        // from the file's first record.
        Source.SetFileNames(file);
        Source.Scan();
        if (Source.Error.State == 2) ScanError = Source.Error.Message;
        Info.MTClock = Source.MTClock;
    }
    ~TGenerationSetup()
    {
        Services.Connect(nullptr);
        Experiment.reset();
        DllLoader = nullptr;
    }

    // A new experiment holding the Initial unit of the kind, as the window
    // has it before it offers a Sliding generation (the sliding units
    // follow the Initial one at index 0).
    std::string NewExperiment(AnalysisKind kind)
    {
        Services.Connect(nullptr);
        Experiment.reset();
        Experiment = std::make_unique<TExperiment>();
        Services.Connect(Experiment.get());
        Experiment->SampleCalculator->SetFlowSource(&Source);
        if (HelperThreads >= 0) Experiment->SampleCalculator->SetHelperThreads(static_cast<unsigned>(HelperThreads));
        const std::string error = Driver().GenerateInitialUnit(kind, Builder(kind)).Error;
        Services.Lines.clear();
        return error;
    }

    // Frees the experiment and its units.
    void Release()
    {
        Services.Connect(nullptr);
        Experiment.reset();
    }

    TGenerationOutcome Run(AnalysisKind kind) { return Driver().GenerateSlidingUnits(kind, Builder(kind)); }
    // The windows by time alone: the units and their descriptors, no pass.
    void RunWindowsByTime(AnalysisKind kind) { Driver().GenerateSlidingByTime(kind, Builder(kind)); }

    // Windows by time instead of bursts: `units` windows of `width` seconds
    // over the whole measurement.
    void SlideByTime(int units, double seconds, double width)
    {
        Options->SlidingUnitsType = 0;
        Options->SlidingWindowWidth = width;
        // trunc((seconds - width) / step + 1) windows: exactly `units`.
        Options->SlidingStep = (seconds - width) / (units - 0.5);
        Selection.Sliding = {0, seconds};
        Selection.Bursts.clear();
        BurstsCount = units;
    }

private:
    TGenerationDriver Driver()
    {
        TGenerationHooks hooks;
        hooks.Write = [this](const std::string& text, int line) { return Services.AddProgressMessage(text, line); };
        hooks.ProcessMessages = [] {};
        return TGenerationDriver(*Experiment, Info, *Options, Selection, StopRequested, hooks);
    }
    TUnitBuilder Builder(AnalysisKind kind) { return KindUnitBuilder(kind, {Info, *Options, Selection, nullptr}); }
};

// Anything but a clean generation of one unit per burst ends the benchmark.
bool Check(benchmark::State& state, TGenerationSetup& setup, AnalysisKind kind, const TGenerationOutcome& outcome)
{
    std::string error = outcome.Error;
    if (error.empty() && (outcome.Stopped || outcome.PassEnded))
        error = "The pass ended early: " + setup.Experiment->GetGenerationError();
    // The Initial unit and one unit per burst.
    if (error.empty() && setup.Experiment->GetDataUnitsCount(kind) != setup.BurstsCount + 1)
        error = "Made " + std::to_string(setup.Experiment->GetDataUnitsCount(kind) - 1) + " units for " +
                std::to_string(setup.BurstsCount) + " bursts";
    // Short bursts of a real measurement may hold no photon of a channel,
    // but curves that all stayed zero were never computed. (A unit that ran
    // out of memory while it was made may have no curve at all.)
    int filled = 0;
    for (int i = 1; error.empty() && i < setup.Experiment->GetDataUnitsCount(kind); ++i) {
        const TDataUnit& unit = *setup.Experiment->GetDataUnit(kind, i);
        for (int c = 0; c < unit.GetContainersCount(); ++c) {
            const TFluorDataSet& ds = *unit.GetContainer(c)->DataSet;
            double sum = 0;
            for (int p = 0; p < ds.GetChannelsCount(); ++p) sum += std::abs(ds.Experiment[0][p]);
            if (sum > 0) ++filled;
        }
    }
    state.counters["filled"] = filled;
    if (error.empty() && filled == 0) error = "No unit got a curve";
    if (error.empty()) return true;
    // After a run out of memory the units hold what is left: without them
    // the benchmark library has room to keep the message.
    setup.Release();
    state.SkipWithError(error.c_str());
    return false;
}

// One generation inside the timing loop: the generation is timed, its
// check (which reads every curve) is not.
bool TimedRun(benchmark::State& state, TGenerationSetup& setup, AnalysisKind kind)
{
    const TGenerationOutcome outcome = setup.Run(kind);
    state.PauseTiming();
    const bool ok = Check(state, setup, kind, outcome);
    // A skipped run's timer stays stopped: resuming it aborts the program.
    if (ok) state.ResumeTiming();
    return ok;
}

void GenerationByBurst(benchmark::State& state)
{
    const TBenchInput& input = Input();
    if (!input.Missing.empty()) {
        state.SkipWithError(input.Missing.c_str());
        return;
    }
    // The benchmark's argument is the kind's stored number.
    const std::optional<AnalysisKind> argument = AnalysisKindFromNumber(static_cast<int>(state.range(0)));
    if (!argument) {
        state.SkipWithError("The argument names no analysis kind");
        return;
    }
    const AnalysisKind kind = *argument;
    const bool rerun = state.range(1) != 0;
    TGenerationSetup setup(kind, input);
    if (const std::string error = setup.ScanError.empty() ? setup.NewExperiment(kind) : setup.ScanError;
        !error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    if (rerun && !Check(state, setup, kind, setup.Run(kind))) return;
    bool first = true;
    for (auto _ : state) {
        if (!rerun && !first) {
            state.PauseTiming();
            setup.NewExperiment(kind);
            state.ResumeTiming();
        }
        first = false;
        if (!TimedRun(state, setup, kind)) return;
    }
    state.counters["bursts"] = input.BurstsCount;
    state.counters["units/s"] =
        benchmark::Counter(static_cast<double>(input.BurstsCount) * state.iterations(), benchmark::Counter::kIsRate);
    state.SetLabel(AnalysisTypeName(kind) + (rerun ? ", rerun" : ", fresh"));
}

// Sliding autocorrelations by time over the real measurement (both
// channels, "Total"), as many windows as the argument says: the windows
// alone (units and descriptors), and the whole generation with the pass
// that computes every unit's curves. Each unit costs the same whatever
// their number: 20,000 units take twenty times as long as 1,000. Smoke run:
// 10 and 200 units.
void SlidingByTime(benchmark::State& state)
{
    const TBenchInput& input = Input();
    if (!input.Missing.empty()) {
        state.SkipWithError(input.Missing.c_str());
        return;
    }
    const AnalysisKind kind = AnalysisKind::Autocorrelation;
    const int units = static_cast<int>(Smoke() ? state.range(0) / 100 : state.range(0));
    const bool pass = state.range(1) != 0;
    TGenerationSetup setup(kind, input);
    if (state.range(3) != 0) setup.HelperThreads = 0;
    if (const std::string error = setup.ScanError.empty() ? setup.NewExperiment(kind) : setup.ScanError;
        !error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    // The smoke run's file lasts 2 s: its wide windows take a quarter of it.
    const double wide = Smoke() ? input.Seconds / 4 : 10.0;
    setup.SlideByTime(units, input.Seconds, state.range(2) != 0 ? wide : 0.002);
    bool first = true;
    for (auto _ : state) {
        if (!first) {
            state.PauseTiming();
            setup.NewExperiment(kind);
            state.ResumeTiming();
        }
        first = false;
        if (pass) {
            if (!TimedRun(state, setup, kind)) return;
        } else {
            setup.RunWindowsByTime(kind);
        }
    }
    if (!pass && setup.Experiment->GetDataUnitsCount(kind) != units + 1) {
        state.SkipWithError("The windows did not make one unit each");
        return;
    }
    state.counters["units"] = units;
    state.counters["units/s"] =
        benchmark::Counter(static_cast<double>(units) * state.iterations(), benchmark::Counter::kIsRate);
    // Shown in seconds with an SI prefix (1.5m: 1.5 ms per unit).
    state.counters["time/unit"] = benchmark::Counter(static_cast<double>(units) * state.iterations(),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel(std::string(pass ? "windows and pass" : "windows") + (state.range(2) != 0 ? ", 10 s wide" : "") +
                   (state.range(3) != 0 ? ", one thread" : ""));
}

// A synthetic SPC 830 stream of `photons` photons on two channels, one
// every 100 clock periods on average, with its bursts: 30 % of each of
// BurstsCount equal periods, so that a burst holds the same share of the
// file's photons whatever its size.
struct TSyntheticInput {
    std::filesystem::path Folder;
    std::unique_ptr<TBenchFile> File;
    double Seconds = 0;
    std::vector<TTimeInterval> Bursts;

    explicit TSyntheticInput(uint64_t photons)
    {
        Folder =
            std::filesystem::temp_directory_path() /
            ("velkor-burst-bench-" + std::to_string(static_cast<long>(::getpid())) + "-" + std::to_string(photons));
        std::filesystem::create_directories(Folder / "Lib" / "Models");
        std::filesystem::create_directories(Folder / "Lib" / "Criter");
        File = std::make_unique<TBenchFile>("velkor-burst-bench-" + std::to_string(static_cast<long>(::getpid())),
                                            photons, 100.0, 777);
        TSPC830FlowSource reader;
        reader.SetFileNames(File->Path);
        reader.Scan();
        Seconds = static_cast<double>(File->LastTime) * reader.MTClock;
        const int bursts = BenchSmoke() ? 50 : 1000;
        const double period = Seconds / bursts;
        for (int j = 0; j < bursts; ++j) Bursts.push_back({j * period, j * period + 0.3 * period});
    }
    ~TSyntheticInput()
    {
        File.reset();
        std::error_code ignored;
        std::filesystem::remove_all(Folder, ignored);
    }
};

uint64_t LargePhotons()
{
    return BenchSmoke() ? 200000 : 10000000;
}
uint64_t SmallPhotons()
{
    return BenchSmoke() ? 2000 : 100000;
}

// Each file is written at its first use.
const TSyntheticInput& Synthetic(uint64_t photons)
{
    if (photons == LargePhotons()) {
        static const TSyntheticInput large(LargePhotons());
        return large;
    }
    static const TSyntheticInput small(SmallPhotons());
    return small;
}

// A fresh generation of one decay per channel and burst over the file.
void BurstsOverSyntheticFile(benchmark::State& state)
{
    const TSyntheticInput& input = Synthetic(state.range(0) != 0 ? LargePhotons() : SmallPhotons());
    TGenerationSetup setup(AnalysisKind::Fluorescence, input.Folder, input.File->Path, input.Seconds, input.Bursts);
    if (const std::string error =
            setup.ScanError.empty() ? setup.NewExperiment(AnalysisKind::Fluorescence) : setup.ScanError;
        !error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    bool first = true;
    for (auto _ : state) {
        if (!first) {
            state.PauseTiming();
            setup.NewExperiment(AnalysisKind::Fluorescence);
            state.ResumeTiming();
        }
        first = false;
        if (!TimedRun(state, setup, AnalysisKind::Fluorescence)) return;
    }
    state.counters["photons"] = static_cast<double>(input.File->Photons);
    state.counters["units/s"] =
        benchmark::Counter(static_cast<double>(input.Bursts.size()) * state.iterations(), benchmark::Counter::kIsRate);
}

// One counting pass over the large file.
void CountingScanOfLargeFile(benchmark::State& state)
{
    TimeCountingScan(state, *Synthetic(LargePhotons()).File);
}

}  // namespace

BENCHMARK(GenerationByBurst)
    ->ArgNames({"kind", "rerun"})
    ->ArgsProduct({{AnalysisKindNumber(AnalysisKind::Fluorescence), AnalysisKindNumber(AnalysisKind::Anisotropy),
                    AnalysisKindNumber(AnalysisKind::Autocorrelation)},
                   {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(SlidingByTime)
    ->ArgNames({"units", "pass", "wide", "alone"})
    ->ArgsProduct({{1000, 20000}, {0, 1}, {0}, {0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
// The windows of the main window's usual sliding autocorrelation: 10 s wide,
// each holding about 30,000 photons of the measurement, so that a unit's
// pass costs what it does there (the real step of 2.6 ms makes 20,000 of
// them; 500 show the cost per unit). 2,013 of them (a step of 25 ms) run
// on the calling thread alone: their instructions are those of the
// correlations and the pass, without the helpers.
BENCHMARK(SlidingByTime)
    ->ArgNames({"units", "pass", "wide", "alone"})
    ->Args({500, 1, 1, 0})
    ->Args({2013, 1, 1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(BurstsOverSyntheticFile)->ArgName("large")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CountingScanOfLargeFile)->Unit(benchmark::kMillisecond)->UseRealTime();
