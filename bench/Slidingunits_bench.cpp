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
// - Progress shown: a whole Sliding analysis of 5,000 units, with the
//   progress list taken from the screen every half second as the pass
//   runs (when the pass lets the timer fire): "longest_still_s" is the
//   longest time the list's picture stayed the same, "longest_gap_s" the
//   longest time between two pictures, "still_samples" the pictures equal
//   to the one before, "blank_samples" those whose newest line showed no
//   text, "scrolled_samples" those scrolled sideways.
// - End of a stopped generation: Stop clicked as the next Generate >
//   Sliding begins, or once its pass computes the curves; and Stop in a
//   Sliding analysis a second in: timed from the click until the program
//   waits for the user again ("idle_ms"; "command_end_ms" when the command
//   returned), with an accessibility update handler installed.
// - Anisotropy sliding analysis: the measurement imported for anisotropy
//   (13.5 ns clock, 4,096 ADC channels of 0.0122 ns), Generate > Initial,
//   its fit, Generate > Sliding of windows of 10 s every 0.05 s (1,047),
//   then Sliding analysis: every window fitted from its own guesses. With
//   VELKOR_BENCH_CRITERIA naming a file, each window's name, criterion, r1
//   and phi1 are written there, one line each. For the instructions of the
//   pass alone:
//     valgrind --tool=callgrind --toggle-collect='TExperiment::AnalyzeSlidingUnits*'
//       build/bench/Slidingunits_bench --benchmark_filter=AnisotropySliding
// "rss_MB" is the program's resident memory after the step, "peak_MB" the
// most it held so far. VELKOR_BENCH_SMOKE set: 10 and 200 units (50 for the
// progress), so that CI only checks that it runs.

#include <benchmark/benchmark.h>

#include <QAbstractEventDispatcher>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QListWidget>
#include <QPixmap>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "Benchmainform.h"
#include "Benchwindow.h"
#include "app/Analysiscommands.h"
#include "app/Main.h"
#include "experiment/Dataunit.h"
#include "experiment/Experiment.h"
#include "rtl/Hooks.h"
#include "rtl/Numbertext.h"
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

// The sliding units start from the Initial unit's fit: fits it, then
// generates them; false (the run ends) when none is made.
bool FitInitialAndSlide(benchmark::State& state, TWindow& window)
{
    window.Form->ListViewOfAnalysisType(AnalysisKind::Autocorrelation)->setCurrentRow(0);
    window.Trigger("SelectedDataUnitAnalysisMenuItem");
    if (!window.Trigger("GenerateSlidingACMenuItem") || window.SlidingUnits() < 1) {
        state.SkipWithError("no sliding units");
        return false;
    }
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
    if (!FitInitialAndSlide(state, window)) return;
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

// The newest line's row in a picture of the list's viewport: how many of
// its pixels differ from the row's own background (its first column).
int TextPixels(const QImage& picture, const QRect& row)
{
    const QRect r = row.intersected(picture.rect());
    if (r.isEmpty()) return 0;
    int count = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const QRgb background = picture.pixel(r.left(), y);
        for (int x = r.left(); x <= r.right(); ++x)
            if (picture.pixel(x, y) != background) ++count;
    }
    return count;
}

void BM_SlidingAnalysisProgress(benchmark::State& state)
{
    TWindow window;
    if (!window.Missing.empty()) {
        state.SkipWithError(window.Missing.c_str());
        return;
    }
    window.SlideBy(static_cast<int>(Smoke() ? 50 : state.range(0)));
    if (!FitInitialAndSlide(state, window)) return;
    auto* list = window.Form->findChild<QListWidget*>(QStringLiteral("ProgressListBox"));
    // Sampled while the pass runs: its pump lets the timer fire.
    QElapsedTimer clock;
    QImage last;
    qint64 lastChange = 0, longest = 0, lastSample = 0, longestGap = 0;
    int samples = 0, still = 0, blank = 0, scrolled = 0;
    QTimer sampler;
    sampler.setInterval(500);
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        if (list->count() == 0) return;
        QWidget* viewport = list->viewport();
        const QPoint at = viewport->mapToGlobal(QPoint(0, 0));
        const QImage shown = viewport->screen()
                                 ->grabWindow(0, at.x(), at.y(), viewport->width(), viewport->height())
                                 .toImage()
                                 .convertToFormat(QImage::Format_RGB32);
        const qint64 now = clock.elapsed();
        ++samples;
        longestGap = std::max(longestGap, now - lastSample);
        lastSample = now;
        if (shown != last) {
            longest = std::max(longest, now - lastChange);
            lastChange = now;
            last = shown;
        } else {
            ++still;
        }
        if (TextPixels(shown, list->visualItemRect(list->item(list->count() - 1))) == 0) ++blank;
        if (list->horizontalScrollBar()->value() != 0) ++scrolled;
    });
    for (auto _ : state) {
        clock.start();
        sampler.start();
        if (!window.Trigger("SlidingAnalysisMenuItem")) {
            state.SkipWithError("Sliding analysis is not offered");
            return;
        }
        sampler.stop();
    }
    longest = std::max(longest, clock.elapsed() - lastChange);
    Report(state, window);
    state.counters["samples"] = samples;
    state.counters["longest_still_s"] = static_cast<double>(longest) / 1000.0;
    state.counters["longest_gap_s"] = static_cast<double>(longestGap) / 1000.0;
    state.counters["still_samples"] = still;
    state.counters["blank_samples"] = blank;
    state.counters["scrolled_samples"] = scrolled;
}

// Every accessibility event the window sends while the handler is installed
// (none unless an accessibility bridge is active, as it is with a client).
int AccessibilityEvents = 0;
void CountAccessibilityEvent(QAccessibleEvent*)
{
    ++AccessibilityEvents;
}

// Counts the window's accessibility events while it lives, in place of the
// platform's bridge; with VELKOR_BENCH_A11Y_BRIDGE set the bridge keeps
// them and tells its clients (an accessibility client on the bus then
// reads them as it does for a user), and none is counted.
struct TCountedAccessibility {
    QAccessible::UpdateHandler Saved = nullptr;
    bool Installed = std::getenv("VELKOR_BENCH_A11Y_BRIDGE") == nullptr;
    TCountedAccessibility()
    {
        AccessibilityEvents = 0;
        if (Installed) Saved = QAccessible::installUpdateHandler(CountAccessibilityEvent);
    }
    ~TCountedAccessibility()
    {
        if (Installed) QAccessible::installUpdateHandler(Saved);
    }
    TCountedAccessibility(const TCountedAccessibility&) = delete;
    TCountedAccessibility& operator=(const TCountedAccessibility&) = delete;
};

// The CPU time of the calling thread: a loaded machine stretches the wall
// time, not this.
double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + now.tv_nsec * 1e-9;
}

// A click on Stop and what follows it, up to the moment the program waits
// for the user again: the command has returned and the events it left
// behind (the lists' and charts' layout and paint, what an accessibility
// bridge is told) have run.
struct TStopClick {
    QToolButton* Stop = nullptr;
    QElapsedTimer SinceClick;
    double CpuAtClick = 0;
    // Seconds from the click: the command's return, then the first wait.
    double CommandEnd = 0;
    double Idle = 0;
    // CPU seconds of the GUI thread from the click to the first wait.
    double IdleCpu = 0;

    explicit TStopClick(QToolButton* stop) : Stop(stop) {}
    void Click()
    {
        SinceClick.start();
        CpuAtClick = ThreadSeconds();
        Stop->click();
    }
    bool Clicked() const { return SinceClick.isValid(); }
    // Call as the command returns.
    void WaitForIdle()
    {
        if (!Clicked()) return;
        CommandEnd = SinceClick.nsecsElapsed() * 1e-9;
        QEventLoop loop;
        QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &loop, [&] {
            if (Idle > 0) return;
            Idle = SinceClick.nsecsElapsed() * 1e-9;
            IdleCpu = ThreadSeconds() - CpuAtClick;
            loop.quit();
        });
        loop.exec();
    }
    // "stopped" 0: the command ended before Stop was clicked (a run too
    // short for it, as in the smoke runs), and the times are 0.
    void Report(benchmark::State& state) const
    {
        state.counters["stopped"] = Clicked() ? 1 : 0;
        state.counters["command_end_ms"] = CommandEnd * 1000;
        state.counters["idle_ms"] = Idle * 1000;
        state.counters["idle_cpu_ms"] = IdleCpu * 1000;
    }
};

// The end of a sliding generation stopped after one that made the
// argument's count of units: as it begins (second argument 0, in the
// windows) or once its pass computes the curves (1), from the click on Stop
// until the program waits again, with an accessibility update handler
// installed. The manual time is the click to the first wait. "a11y_active"
// says whether the platform's accessibility was on (run it on the xcb
// platform with an accessibility bus and QT_LINUX_ACCESSIBILITY_ALWAYS_ON
// set; the offscreen platform has none), "a11y_events" counts what it was
// told.
void BM_StoppedSlidingGenerationEnd(benchmark::State& state)
{
    TWindow window;
    if (!SlideBy(state, window)) return;
    if (!window.Trigger("GenerateSlidingACMenuItem") || window.SlidingUnits() < 1) {
        state.SkipWithError("no sliding units");
        return;
    }
    const int before = window.SlidingUnits();
    const bool inPass = state.range(1) != 0;
    TStopClick stop(window.Form->findChild<QToolButton*>(QStringLiteral("StopBtn")));
    auto* progress = window.Form->findChild<QListWidget*>(QStringLiteral("ProgressListBox"));
    QTimer clicker;
    clicker.setInterval(0);
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        const QString awaited =
            inPass ? QStringLiteral("Sample loading progress:*%") : QStringLiteral("Creating sliding data units...");
        if (!stop.Stop->isEnabled() || progress->findItems(awaited, Qt::MatchWildcard).isEmpty()) return;
        clicker.stop();
        stop.Click();
    });
    const TCountedAccessibility counted;
    for (auto _ : state) {
        clicker.start();
        window.Trigger("GenerateSlidingACMenuItem");
        stop.WaitForIdle();
        state.SetIterationTime(stop.Idle);
    }
    state.counters["units_before"] = before;
    stop.Report(state);
    state.counters["a11y_active"] = QAccessible::isActive() ? 1 : 0;
    state.counters["a11y_events"] = AccessibilityEvents;
    Report(state, window);
}

// Stop in a Sliding analysis of the argument's count of units, once the
// pass has fitted units for a second: from the click until the program
// waits again (the manual time), with an accessibility update handler
// installed as for the generation.
void BM_StoppedSlidingAnalysisEnd(benchmark::State& state)
{
    TWindow window;
    if (!SlideBy(state, window)) return;
    if (!FitInitialAndSlide(state, window)) return;
    TStopClick stop(window.Form->findChild<QToolButton*>(QStringLiteral("StopBtn")));
    QElapsedTimer sinceStart;
    QTimer clicker;
    clicker.setInterval(0);
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        if (!stop.Stop->isEnabled() || sinceStart.elapsed() < 1000) return;
        clicker.stop();
        stop.Click();
    });
    const TCountedAccessibility counted;
    for (auto _ : state) {
        sinceStart.start();
        clicker.start();
        if (!window.Trigger("SlidingAnalysisMenuItem")) {
            state.SkipWithError("Sliding analysis is not offered");
            return;
        }
        stop.WaitForIdle();
        state.SetIterationTime(stop.Idle);
    }
    stop.Report(state);
    state.counters["a11y_active"] = QAccessible::isActive() ? 1 : 0;
    state.counters["a11y_events"] = AccessibilityEvents;
    Report(state, window);
}

// The measurement imported for anisotropy, its Initial unit generated and
// fitted, its sliding windows generated.
void BM_AnisotropySlidingAnalysis(benchmark::State& state)
{
    App();
    const std::string file = std::string(VELKOR_TESTDATA_DIR) + "/spc/spc132_smfret.spc";
    if (!std::filesystem::exists(file)) {
        state.SkipWithError(("Missing test data file " + file).c_str());
        return;
    }
    // As the import leaves the window: polarisation, two detectors, no
    // convolution, the board's clock and ADC channels.
    auto form = BenchMainForm(VELKOR_LIB_DIR, file, [](TTeskDataSetInfo& info) {
        info.IsPolarization = true;
        info.IsSolution = true;
        info.MTClock = 1.35e-8;
        info.ADCChannelsCount = 4096;
        info.TimeStep = 0.0122;
    });
    TOptionsInfo& options = *form->Options();
    options.SlidingUnitsType = 0;
    options.SlidingWindowWidth = 10;
    options.SlidingStep = Smoke() ? 2.5 : 0.05;
    const auto trigger = [&form](const char* command) {
        auto* action = form->findChild<QAction*>(QString::fromLatin1(command));
        if (action == nullptr || !action->isEnabled()) return false;
        action->trigger();
        return true;
    };
    TExperiment& experiment = *form->Experiment();
    if (!trigger("GenerateInitialADMenuItem") || experiment.GetDataUnitsCount(AnalysisKind::Anisotropy) < 1) {
        state.SkipWithError("no Initial anisotropy unit");
        return;
    }
    form->ListViewOfAnalysisType(AnalysisKind::Anisotropy)->setCurrentRow(0);
    trigger("SelectedDataUnitAnalysisMenuItem");
    if (!trigger("GenerateSlidingADMenuItem") || experiment.GetDataUnitsCount(AnalysisKind::Anisotropy) < 2) {
        state.SkipWithError("no sliding anisotropy units");
        return;
    }
    for (auto _ : state) {
        if (!trigger("SlidingAnalysisMenuItem")) {
            state.SkipWithError("Sliding analysis is not offered");
            return;
        }
    }
    const int units = experiment.GetDataUnitsCount(AnalysisKind::Anisotropy);
    int analysed = 0;
    double sum = 0;
    std::string lines;
    for (int i = 1; i < units; ++i) {
        const TDataUnit* unit = experiment.GetDataUnit(AnalysisKind::Anisotropy, i);
        const TDataContainer* c = unit->FindContainer("Total");
        if (c == nullptr || !c->Analyzed) continue;
        ++analysed;
        sum += c->CriterionValue;
        const TParameter* r1 = c->FindParameter("r1");
        const TParameter* phi1 = c->FindParameter("phi1");
        lines += unit->Name + " " + rtl::FloatToStrGeneral(c->CriterionValue, 17) + " " +
                 rtl::FloatToStrGeneral(r1 ? r1->Value : 0, 17) + " " +
                 rtl::FloatToStrGeneral(phi1 ? phi1->Value : 0, 17) + "\n";
    }
    if (const char* path = std::getenv("VELKOR_BENCH_CRITERIA")) {
        std::ofstream out(path);
        out << lines;
    }
    state.counters["units"] = units - 1;
    state.counters["analysed"] = analysed;
    state.counters["criterion_sum"] = sum;
}

BENCHMARK(BM_SlidingGeneration)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_StoppedSlidingGenerationEnd)
    ->Args({20000, 0})
    ->Args({20000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseManualTime();
BENCHMARK(BM_StoppedSlidingAnalysisEnd)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_SlidingAnalysisEnd)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SlidingAnalysisProgress)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_AnisotropySlidingAnalysis)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
