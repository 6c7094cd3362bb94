// A redraw of the sample tab through the real main window (offscreen):
// a real single-molecule measurement (about 62 s, 184,000 photons) on two
// detectors, so that the tab draws two channel traces, their total and the
// two derived traces, at 1,000 bins up to the largest count the frame
// accepts. Times the Redraw click with the drawing it queues; "rss_MB" is
// the program's resident memory after it, "peak_MB" the most it held so far
// (run one bin count per process to read the peak of that count alone).
// VELKOR_BENCH_SMOKE set: a small synthetic file and small counts, so that
// CI only checks that it runs.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QToolButton>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "Benchmainform.h"
#include "Benchwindow.h"
#include "Spcwriter.h"
#include "app/Main.h"
#include "session/Tdsinfo.h"
#include "gui/Chart.h"
#include "gui/Mdspinedit.h"
#include "rtl/Stringlist.h"
#include "views/Teskdatasetframe.h"
#include "views/rules/Teskdatasetframetraces.h"

namespace {

bool Smoke()
{
    return std::getenv("VELKOR_BENCH_SMOKE") != nullptr;
}

QApplication& App()
{
    return BenchApplication("Frametrace_bench");
}

// The window over the measurement, loaded as the Import command loads it.
struct TWindow {
    std::filesystem::path Folder;
    std::unique_ptr<TMainForm> Form;
    TTeskDataSetFrame* Frame = nullptr;

    TWindow()
    {
        App();
        Folder = std::filesystem::temp_directory_path() /
                 ("velkor-frametrace-bench-" + std::to_string(static_cast<long>(::getpid())));
        std::filesystem::create_directories(Folder / "Lib" / "Models");
        std::filesystem::create_directories(Folder / "Lib" / "Criter");
        std::string file = std::string(VELKOR_TESTDATA_DIR) + "/spc/spc132_smfret.spc";
        if (Smoke()) {
            file = (Folder / "smoke.spc").string();
            TSpcWriter writer(TSpcLayout::Spc830);
            writer.Clock(135);
            for (int k = 0; k < 20000; ++k) writer.PhotonAt(k % 2, static_cast<uint64_t>(10 + k * 7400), 5);
            writer.Save(file);
        }
        Form = BenchMainForm((Folder / "Lib").string() + "/", file);
        Frame = Form->findChild<TTeskDataSetFrame*>(QStringLiteral("TeskDataSetFrame"));
    }
    ~TWindow()
    {
        Form.reset();
        std::error_code ignored;
        std::filesystem::remove_all(Folder, ignored);
    }
};

void BM_SampleTabRedraw(benchmark::State& state)
{
    TWindow window;
    if (window.Frame == nullptr) {
        state.SkipWithError("no frame");
        return;
    }
    const int bins = static_cast<int>(state.range(0));
    window.Frame->findChild<gui::TMDSpinEdit*>(QStringLiteral("BinsNumberEdit"))->SetValue(bins);
    auto* redraw = window.Frame->findChild<QToolButton*>(QStringLiteral("RedrawBtn"));
    for (auto _ : state) {
        redraw->click();
        QApplication::processEvents();
    }
    state.counters["drawn_bins"] = window.Frame->ChannelsChart(0)->Series(0)->Count();
    state.counters["rss_MB"] = ResidentMB();
    state.counters["peak_MB"] = PeakMB();
}

void Counts(benchmark::internal::Benchmark* b)
{
    if (Smoke()) {
        b->Arg(1000)->Arg(20000);
        return;
    }
    b->Arg(1000)->Arg(100000)->Arg(1000000)->Arg(views::MaximumTraceBins);
}

BENCHMARK(BM_SampleTabRedraw)->Apply(Counts)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
