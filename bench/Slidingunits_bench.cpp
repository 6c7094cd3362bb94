// Sliding autocorrelation units through the real main window (offscreen)
// and the real plug-ins of the build's Lib/, over a real single-molecule
// measurement (about 62 s, 184,000 photons, two detectors): windows of 10 s,
// as many as the argument says (1,000 and 20,000).
// - Generation: Generate > Sliding as a user clicks it: the units, the pass
//   that correlates every window (Total and both channels), the initial
//   guesses and the list items.
// - End of an analysis: Sliding analysis with Stop clicked as soon as the
//   running pass offers it, so that what is timed is the pass's start and
//   what follows a pass over every unit: the lists' images, the summary
//   and the dependence charts rebuilt.
// "rss_MB" is the program's resident memory after the step, "peak_MB" the
// most it held so far. VELKOR_BENCH_SMOKE set: 10 and 200 units, so that
// CI only checks that it runs.

#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QTimer>
#include <QToolButton>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "Benchmainform.h"
#include "Benchwindow.h"
#include "app/Analysiscommands.h"
#include "app/Main.h"
#include "experiment/Experiment.h"
#include "rtl/Hooks.h"
#include "rtl/Stringlist.h"
#include "session/Optionsinfo.h"
#include "session/Tdsinfo.h"
#include "views/Teskdatasetframe.h"

namespace {

bool Smoke()
{
    return std::getenv("VELKOR_BENCH_SMOKE") != nullptr;
}

QApplication& App()
{
    static QApplication& app = []() -> QApplication& {
        QApplication& created = BenchApplication("Slidingunits_bench");
        // The long passes let events run through the program's own pump.
        rtl::SetProcessMessagesHook(ProgramEventPump());
        return created;
    }();
    return app;
}

// The window over the measurement, loaded as the Import command loads it,
// with the Initial autocorrelation unit generated: the Sliding command
// needs it.
struct TWindow {
    std::unique_ptr<TMainForm> Form;
    double Begin = 0, End = 0;
    const double Width = 10.0;
    std::string Missing;

    TWindow()
    {
        App();
        const std::string file = std::string(VELKOR_TESTDATA_DIR) + "/spc/spc132_smfret.spc";
        if (!std::filesystem::exists(file)) {
            Missing = "Missing test data file " + file;
            return;
        }
        Form = BenchMainForm(VELKOR_LIB_DIR, file);
        auto* frame = Form->findChild<TTeskDataSetFrame*>(QStringLiteral("TeskDataSetFrame"));
        Begin = frame->GetSlidingRangeBegin();
        End = frame->GetSlidingRangeEnd();
        Trigger("GenerateInitialACMenuItem");
    }

    bool Trigger(const char* command)
    {
        auto* action = Form->findChild<QAction*>(QString::fromLatin1(command));
        if (action == nullptr || !action->isEnabled()) return false;
        action->trigger();
        return true;
    }
    // Windows of Width over the measurement, `units` of them.
    void SlideBy(int units)
    {
        TOptionsInfo& options = *Form->Options();
        options.SlidingUnitsType = 0;
        options.SlidingWindowWidth = Width;
        // trunc((range - width) / step + 1) windows: exactly `units`.
        options.SlidingStep = (End - Begin - Width) / (units - 0.5);
    }
    int SlidingUnits() const { return Form->Experiment()->GetDataUnitsCount(AnalysisKind::Autocorrelation) - 1; }
};

// The window slides by the argument's count of units; false (the run ends)
// without the measurement.
bool SlideBy(benchmark::State& state, TWindow& window)
{
    if (!window.Missing.empty()) {
        state.SkipWithError(window.Missing.c_str());
        return false;
    }
    window.SlideBy(static_cast<int>(Smoke() ? state.range(0) / 100 : state.range(0)));
    return true;
}

void Report(benchmark::State& state, const TWindow& window)
{
    state.counters["units"] = window.SlidingUnits();
    state.counters["rss_MB"] = ResidentMB();
    state.counters["peak_MB"] = PeakMB();
}

void BM_SlidingGeneration(benchmark::State& state)
{
    TWindow window;
    if (!SlideBy(state, window)) return;
    for (auto _ : state) {
        if (!window.Trigger("GenerateSlidingACMenuItem")) {
            state.SkipWithError("Generate > Sliding is not offered");
            return;
        }
    }
    Report(state, window);
}

void BM_SlidingAnalysisEnd(benchmark::State& state)
{
    TWindow window;
    if (!SlideBy(state, window)) return;
    // The sliding units start from the Initial unit's fit.
    window.Form->ListViewOfAnalysisType(AnalysisKind::Autocorrelation)->setCurrentRow(0);
    window.Trigger("SelectedDataUnitAnalysisMenuItem");
    if (!window.Trigger("GenerateSlidingACMenuItem") || window.SlidingUnits() < 1) {
        state.SkipWithError("no sliding units");
        return;
    }
    auto* stop = window.Form->findChild<QToolButton*>(QStringLiteral("StopBtn"));
    // Clicked as soon as the running analysis offers it.
    QTimer clicker;
    clicker.setInterval(0);
    QObject::connect(&clicker, &QTimer::timeout, [&clicker, stop] {
        if (!stop->isEnabled()) return;
        clicker.stop();
        stop->click();
    });
    for (auto _ : state) {
        clicker.start();
        if (!window.Trigger("SlidingAnalysisMenuItem")) {
            state.SkipWithError("Sliding analysis is not offered");
            return;
        }
    }
    Report(state, window);
}

BENCHMARK(BM_SlidingGeneration)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SlidingAnalysisEnd)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
