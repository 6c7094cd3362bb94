// The damped iteration solves its normal equations once per trial; the
// solver and everything else in the loop must work in memory set up before
// the loop. Every operator new of this test program is counted.

#include "plugins/models/Fcsfit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

namespace {
std::atomic<long> allocations{0};
}  // namespace

void* operator new(std::size_t size)
{
    ++allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    return operator new(size);
}
// GCC takes the free inside a replaced operator delete for a mismatch with
// new; here both sides are malloc and free.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept
{
    std::free(p);
}
#pragma GCC diagnostic pop
void operator delete[](void* p) noexcept
{
    operator delete(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    operator delete(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    operator delete(p);
}

TEST(FcsIterator, AllocatesNothingWhileItIterates)
{
    // Five components and the triplet pair: the largest system the fit solves.
    const double F[] = {0.2, 0.2, 0.2, 0.2, 0.2}, T[] = {0.01, 0.1, 1, 10, 100};
    const int count = 120;
    std::vector<double> t, y, w, f(count, 0.0);
    for (int i = 0; i < count; ++i) {
        const double lag = 1e-3 * std::pow(1e6, i / double(count - 1));
        double g = 0;
        for (int k = 0; k < 5; ++k) g += F[k] / ((1 + lag / T[k]) * std::sqrt(1 + lag / (25 * T[k])));
        t.push_back(lag);
        y.push_back(1 + g * (1 + 0.25 * std::exp(-lag / 0.005)) / 4);
        w.push_back(1e-6);
    }
    // A start away from the truth, so that the run takes many damped steps.
    std::vector<double> P = {0, 1.5, 0.05, 0.02, 0.05, 0.3, 0.05, 2, 0.05, 20, 0.05, 50, 0.1, 0.002};
    fcsfit::FcsTask task{y.data(), f.data(), w.data(), t.data(), P.data(), static_cast<int>(P.size()), count, 2};
    TFcsFit fcs(task);
    ASSERT_TRUE(fcs.Usable());
    fcsfit::Iterator<TFcsFit, long double, long> iterator(fcs, fcsfit::FcsIterationSettings);
    const std::vector<double> start = P;
    std::vector<double> startCurve(count, 0.0);
    fcs.EvaluateCurve(startCurve.data());
    const long double startResidual = fcsfit::MeanWeightedResidual<double, long double, long>(
        y.data(), startCurve.data(), w.data(), 1L, long(count), 0L);

    const long before = allocations.load();
    const int code = iterator.RunIterations();
    const long during = allocations.load() - before;

    EXPECT_EQ(during, 0);
    EXPECT_NE(code, fcsfit::scSolveFailed);
    EXPECT_NE(P, start);                          // the loop did run its solves ...
    EXPECT_LT(iterator.Residual, startResidual);  // ... and got somewhere
}
