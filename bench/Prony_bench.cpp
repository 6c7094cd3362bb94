// One exponential estimate: 1024 channels, 2 terms, without and with an
// instrument response; and the root search where it takes longest.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "plugins/modelkit/Prony.h"

namespace {

void BM_PronyEstimate(benchmark::State& state)
{
    const long n = 1024;
    const double h = 0.01;
    const bool withResponse = state.range(0) != 0;
    std::vector<double> y(n), work(n), variance(n), response(n), values(4);
    for (long i = 0; i < n; ++i) response[i] = 100 * std::exp(-std::pow((i * h - 0.5) / 0.08, 2));
    for (long i = 0; i < n; ++i) {
        const double t = i * h;
        y[i] = 600 * std::exp(-t) + 400 * std::exp(-t / 5);
    }
    TTermObject<double, long> record;
    if (withResponse) {
        // The decays convolved with the response (trapezoid rule).
        const ExpConvolution<double, long double, long> convolution(h, n);
        std::vector<double> term(n);
        convolution.Convolve(response.data(), 6.0L, 1.0L, y.data(), 1);
        convolution.Convolve(response.data(), 4.0L, 5.0L, term.data(), 1);
        for (long i = 0; i < n; ++i) y[i] += term[i];
        record.Response = response.data();
        record.Settings[1] = 2;
    }
    for (long i = 0; i < n; ++i) variance[i] = y[i] + 1;
    record.Y = y.data();
    record.Work = work.data();
    record.Variance = variance.data();
    record.Count = n;
    record.Curves = 1;
    record.TimeStep = h;
    record.ValueCount = 4;
    record.Values = values.data();
    for (auto _ : state) {
        Exponent<TTermObject<double, long>, double, long double, long> estimator(record);
        benchmark::DoNotOptimize(EstimateExponentials(estimator));
    }
    state.SetItemsProcessed(state.iterations() * n);
}
// The root search on a polynomial without real roots (z^2 + 1): every
// root runs to its step limit, the slowest case of the search.
void BM_PolynomialRootsWithoutRealRoots(benchmark::State& state)
{
    const std::vector<long double> complexPair = {0, 1};
    std::vector<long double> roots(2);
    for (auto _ : state) {
        benchmark::DoNotOptimize(PolynomialRoots(complexPair.data(), roots.data(), 2L, 2L));
        benchmark::DoNotOptimize(roots.data());
    }
}

BENCHMARK(BM_PolynomialRootsWithoutRealRoots)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PronyEstimate)->ArgName("response")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
