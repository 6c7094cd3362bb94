// One drawing of the burst form's trace: a bar series of 124,000, 620,000
// and 2,000,000 points (the most a trace may have) in a chart of the
// form's size, against a line of the same points, and bars with two marked
// bursts (points of their own colour, as the form shows selected bursts).
// Each iteration hands the chart new values and draws it, as a Redraw
// does; "drawn" is what the drawing handed the painter (rectangles or line
// points). VELKOR_BENCH_SMOKE set: small counts, so that CI only checks that
// it runs.

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Benchwindow.h"
#include "gui/Chart.h"

namespace {

bool Smoke()
{
    return std::getenv("VELKOR_BENCH_SMOKE") != nullptr;
}

QApplication& App()
{
    return BenchApplication("Burstbars_bench");
}

enum TKind { Line = 0, Bars = 1, MarkedBars = 2 };

void BM_DrawTrace(benchmark::State& state)
{
    App();
    const auto count = static_cast<std::size_t>(state.range(0));
    const auto kind = static_cast<TKind>(state.range(1));
    gui::TChart chart;
    chart.resize(900, 420);
    chart.show();
    QApplication::processEvents();
    gui::TChartSeries* series = chart.AddSeries(kind == Line ? gui::TSeriesKind::Line : gui::TSeriesKind::Bar);
    series->SetBarWidthPercent(100);
    series->SetOutlineColor(QColor());
    // A photon-count trace: a noisy background with two bursts.
    std::vector<double> x(count), y(count);
    uint32_t seed = 17;
    for (std::size_t i = 0; i < count; ++i) {
        seed = seed * 1664525u + 1013904223u;
        x[i] = static_cast<double>(i) * 1e-5;
        const bool burst =
            (i > count / 5 && i < count / 5 + count / 50) || (i > count / 2 && i < count / 2 + count / 80);
        y[i] = (burst ? 40.0 : 5.0) + (seed >> 28);
    }
    chart.BottomAxis()->SetMinMax(0, x.back());
    chart.LeftAxis()->SetMinMax(0, 60);
    for (auto _ : state) {
        series->SetValues(x, y);
        if (kind == MarkedBars)
            for (std::size_t i = count / 5; i < count / 5 + count / 50; ++i)
                series->SetValueColor(static_cast<int>(i), Qt::red);
        chart.Repaint();
    }
    state.counters["drawn"] = series->DrawnPoints();
    state.counters["points"] = static_cast<double>(count);
}

void Counts(benchmark::internal::Benchmark* b)
{
    const std::vector<int64_t> counts =
        Smoke() ? std::vector<int64_t>{2000, 20000} : std::vector<int64_t>{124000, 620000, 2000000};
    for (int64_t kind : {Line, Bars, MarkedBars})
        for (int64_t count : counts) b->Args({count, kind});
}

BENCHMARK(BM_DrawTrace)->Apply(Counts)->ArgNames({"points", "kind"})->Unit(benchmark::kMillisecond);

}  // namespace
