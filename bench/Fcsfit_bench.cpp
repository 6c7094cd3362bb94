// Speed of the FCS starting-value fit: one whole FitFcs (pre-fit and three
// damped runs) on a 120-lag curve from 1 µs to 1 s with noise 0.002, for one
// and two diffusion components with the triplet term, and for five.

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "plugins/models/Fcsfit.h"

namespace {

// Builds a noisy synthetic correlation curve from diffusion fractions F and times T, with a
// triplet factor, plus zeroed buffers f and P for the fit to fill.
struct TInput {
    std::vector<double> t, y, w, f, P;

    TInput(const std::vector<double>& F, const std::vector<double>& T)
    {
        const int count = 120;
        const double N = 4, a = 5, Ftrip = 0.2, Ttrip = 0.005;
        std::mt19937_64 random(7);
        std::normal_distribution<double> noise(0.0, 0.002);
        for (int i = 0; i < count; ++i) {
            // Log-spaced lags: i = 0 gives 1e-3 and i = 119 gives 1e3, each step about 1.123 times
            // the previous one.
            const double lag = 1e-3 * std::pow(1e6, i / double(count - 1));
            double g = 0;
            for (std::size_t k = 0; k < F.size(); ++k)
                g += F[k] / ((1 + lag / T[k]) * std::sqrt(1 + lag / (a * a * T[k])));
            // Ftrip / (1 - Ftrip) is 0.25, so the factor falls from about 1.25 at short lags to 1.
            g *= (1 + Ftrip / (1 - Ftrip) * std::exp(-lag / Ttrip)) / N;
            t.push_back(lag);
            y.push_back(1 + g + noise(random));
            // Each weight is the noise variance, 4e-6.
            w.push_back(0.002 * 0.002);
        }
        f.assign(count, 0.0);
        // Sized by component count: 6 for one, 8 for two, 14 for five.
        P.assign(2 + 2 * F.size() + 2, 0.0);
    }
};

void Fit(benchmark::State& state, const std::vector<double>& F, const std::vector<double>& T)
{
    TInput input(F, T);
    // The task points into input's vectors, so input must outlive it; 120 must match TInput's
    // count.
    fcsfit::FcsTask task{input.y.data(),
                         input.f.data(),
                         input.w.data(),
                         input.t.data(),
                         input.P.data(),
                         static_cast<int>(input.P.size()),
                         120,
                         2};
    for (auto _ : state) {
        // TFcsFit is built inside the loop, so its construction is timed with each fit.
        TFcsFit fcs(task);
        benchmark::DoNotOptimize(fcsfit::FitFcs(fcs));
    }
    state.SetItemsProcessed(state.iterations());
}

void OneComponent(benchmark::State& state)
{
    Fit(state, {1.0}, {0.1});
}
void TwoComponents(benchmark::State& state)
{
    Fit(state, {0.6, 0.4}, {0.05, 5});
}
void FiveComponents(benchmark::State& state)
{
    Fit(state, {0.2, 0.2, 0.2, 0.2, 0.2}, {0.01, 0.1, 1, 10, 100});
}

}  // namespace

BENCHMARK(OneComponent)->Unit(benchmark::kMicrosecond);
BENCHMARK(TwoComponents)->Unit(benchmark::kMicrosecond);
BENCHMARK(FiveComponents)->Unit(benchmark::kMicrosecond);
