// The autocorrelation of a fit's residuals, written after every fit over the
// criterion's channels (lags up to half of them), on residuals of a slow
// ripple on noise:
// - Autocorrelation/<way>/<n>: one curve of n channels by the way the
//   criterion chooses (Cheaper), by the direct sums of each lag (Direct) and
//   through the transform (Transform). The criterion's choice must never cost
//   more than the direct sums.
// - CriterionCall/<n>: the criterion's own call on a data set of n analysed
//   channels (the curve zeroed, then the autocorrelation), its buffers kept
//   from the call before as after every fit.
// For instructions per call run one benchmark under callgrind, counting
// inside TLagSums::Autocorrelate only (valgrind --tool=callgrind
// --toggle-collect='TLagSums::Autocorrelate*' ... --benchmark_filter=
// 'Autocorrelation/Direct/700$'), and divide the instructions by the calls
// callgrind counts to it. Each Autocorrelation benchmark fills the buffers
// it keeps through TLagSums::Compute before its loop, so that every call
// counted is one after a fit's first, as the criterion makes them.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "Benchdatasets.h"
#include "experiment/Fluordataset.h"
#include "experiment/fitcore/Basecriterion.h"
#include "experiment/fitcore/Basecriterionresiduals.h"

namespace {

// Lengths around the transform's break-even (which is not one length: the
// padded length doubles in steps, so the transform pays from some 150 to 170
// points, not from 171 to some 220, and from there on) and the long windows
// of a whole TAC range.
constexpr int Lengths[] = {64, 128, 160, 192, 256, 384, 512, 700, 1000, 2048, 4096, 5000};

std::vector<double> Residuals(int n)
{
    std::mt19937 random(static_cast<unsigned>(n));
    std::normal_distribution<double> noise(0.0, 1.0);
    std::vector<double> r(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) r[static_cast<std::size_t>(i)] = 3 * std::sin(i / 40.0) + noise(random) + 0.5;
    return r;
}

void Autocorrelation(benchmark::State& state, TLagSums::TWay way)
{
    const int n = static_cast<int>(state.range(0));
    const std::vector<double> r = Residuals(n);
    std::vector<double> c(r.size());
    TLagSums lags;
    lags.Compute(r.data(), n, n / 2, c.data(), way);
    for (auto _ : state) {
        lags.Autocorrelate(r.data(), c.data(), n, false, way);
        benchmark::DoNotOptimize(c.data());
        benchmark::ClobberMemory();
    }
}

void Lengthwise(benchmark::internal::Benchmark* bench)
{
    for (const int n : Lengths) bench->Arg(n);
}

BENCHMARK_CAPTURE(Autocorrelation, Cheaper, TLagSums::TWay::Cheaper)->Apply(Lengthwise);
BENCHMARK_CAPTURE(Autocorrelation, Direct, TLagSums::TWay::Direct)->Apply(Lengthwise);
BENCHMARK_CAPTURE(Autocorrelation, Transform, TLagSums::TWay::Transform)->Apply(Lengthwise);

// A criterion with nothing but the residual pass of the base.
class TResidualsOnly : public TBaseCriterion {
public:
    std::string GetType() const override { return "Residuals only"; }
    void CalculateDataSetCriterion(TFluorDataSet*, double values[3]) override {}
    int GetDegreesOfFreedom(int fitted) override { return 0; }
    long double GetCIQuantile(int fitted) override { return 0; }
};

void CriterionCall(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    auto ds = MakeBenchDataSet("bench", n, 0.01, chDecay, false);
    const std::vector<double> r = Residuals(n);
    std::copy(r.begin(), r.end(), ds->RTotal);
    TResidualsOnly criterion;
    for (auto _ : state) {
        criterion.CalculateResidualAutocorrelation(ds.get());
        benchmark::DoNotOptimize(ds->CTotal[1]);
    }
}
BENCHMARK(CriterionCall)->Apply(Lengthwise);

}  // namespace
