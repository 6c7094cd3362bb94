#pragma once
// Discrete convolution of curves sampled at a constant channel width.
//
// The templates take the sample type of the curves (S), the type of the
// internal arithmetic and of the stored width (A) and the index type (I).
// With A = long double every running sum stays in extended precision; only
// the values written to the output curves are rounded to S.

#include <cmath>
#include <limits>

// The estimates rely on the x87 extended type; a platform where long double is
// just a double would silently lose the digits the Prony solve needs.
static_assert(std::numeric_limits<long double>::digits == 64, "long double must be the 80-bit extended type");

template <typename S, typename A, typename I>
class Convolution {
public:
    Convolution(A width, I count) : Width(width), Count(count) {}
    virtual ~Convolution() = default;

    // out = f convolved with h by the trapezoid rule. With mode 1 the first
    // sample of f gets an extra quarter weight (the first channel holds
    // counts from its whole width, not only from its centre). out must not
    // alias f or h. Returns the count.
    I Convolve(const S* f, const S* h, S* out, int mode) const
    {
        if (Count <= 0) return Count;
        const A w = Width;
        const A b = mode == 1 ? A(0.25) * A(f[0]) : A(0);
        out[0] = static_cast<S>(w * b * A(h[0]));
        for (I i = 1; i < Count; ++i) {
            A sum = (A(f[i]) * A(h[0]) + A(f[0]) * A(h[i])) * A(0.5);
            for (I k = 1; k < i; ++k) sum += A(f[k]) * A(h[i - k]);
            out[i] = static_cast<S>(w * (sum + b * A(h[i])));
        }
        return Count;
    }

    A Width;
    I Count;
};

template <typename S, typename A, typename I>
class ExpConvolution : public Convolution<S, A, I> {
public:
    using Convolution<S, A, I>::Convolution;

    // out = amplitude * (f convolved with exp(-t / tau)), in O(Count) by the
    // recursion of the trapezoid rule. firstPoint 1 gives the first sample
    // of f half weight (the trapezoid itself), 0 full weight.
    // out may be f itself: every input sample is read before it is
    // overwritten, so rows can be convolved in place without a buffer.
    void Convolve(const S* f, A amplitude, A tau, S* out, int firstPoint) const
    {
        const I n = this->Count;
        if (n <= 0) return;
        const A w = this->Width;
        const A d = std::exp(-w / tau);
        const A f0 = A(f[0]);
        A e = (A(1) - A(firstPoint)) * w * f0 / A(2);
        A previous = f0;  // f[i - 1], kept because out may overwrite it
        A running = 0;    // the recursion before amplitude and first-point term
        out[0] = static_cast<S>(amplitude * (running + e));
        e *= d;
        for (I i = 1; i < n; ++i) {
            const A current = A(f[i]);
            running = (w * previous / A(2) + running) * d + w * current / A(2);
            previous = current;
            out[i] = static_cast<S>(amplitude * (running + e));
            e *= d;
        }
    }
};

// Every row of n values is replaced by its convolution with exp(-t / tau),
// tau = taus[r] for row r, or taus[r / 2] when paired is non-zero (the
// parallel and perpendicular rows of one measurement share a lifetime).
inline void ConvolveWithExponential(double* rows, const double* taus, int rowCount, int n, double width, int paired)
{
    if (n <= 0) return;
    const ExpConvolution<double, double, long> convolution(width, n);
    for (int r = 0; r < rowCount; ++r) {
        double* row = rows + static_cast<long>(r) * n;
        convolution.Convolve(row, 1.0, taus[paired != 0 ? r / 2 : r], row, 1);
    }
}
