#pragma once
// Deconvolution of a polarised decay into a sum of exponentials by linear
// least squares over a grid of lifetimes, and the small linear-algebra
// helpers it shares with the Prony estimate.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "plugins/modelkit/Convolution.h"

// The largest |values[i]| of n values, 0 for none; a NaN is passed over. A
// comparison rather than fmax, which is a library call for long double.
template <typename A, typename I>
A LargestMagnitude(const A* values, I n)
{
    A largest = 0;
    for (I i = 0; i < n; ++i) {
        const A magnitude = std::fabs(values[i]);
        if (magnitude > largest) largest = magnitude;
    }
    return largest;
}

// Gaussian elimination with row scaling and partial pivoting, in the
// arithmetic of A, on a matrix and right side that may sit inside a larger
// array: row i of the n x n matrix starts at M + i * stride and its right
// side is r[i * rStride]. Both are changed. order takes n indexes of the
// caller's, so that solvers called in a loop need not allocate. The first of
// equal pivots wins. Returns 0, or -2 when the system is singular (a zero
// row, or a column without a pivot). A NaN pivot counts as none: it would
// only turn the whole solution into NaN behind a success code.
template <typename A, typename I>
int SolveScaledSystem(A* M, I stride, A* r, I rStride, A* x, I n, I* order)
{
    if (n <= 0) return 0;
    for (I i = 0; i < n; ++i) {
        A* row = M + i * stride;
        const A largest = LargestMagnitude(row, n);
        if (!(largest > A(0))) return -2;
        for (I j = 0; j < n; ++j) row[j] /= largest;
        r[i * rStride] /= largest;
        order[i] = i;
    }
    for (I c = 0; c + 1 < n; ++c) {
        I best = c;
        A largest = std::fabs(M[order[c] * stride + c]);
        for (I k = c + 1; k < n; ++k) {
            const A value = std::fabs(M[order[k] * stride + c]);
            if (value > largest) {
                largest = value;
                best = k;
            }
        }
        if (!(largest > A(0))) return -2;
        std::swap(order[c], order[best]);
        A* pivotRow = M + order[c] * stride;
        A& pivotRight = r[order[c] * rStride];
        const A pivot = pivotRow[c];
        for (I j = c; j < n; ++j) pivotRow[j] /= pivot;
        pivotRight /= pivot;
        for (I k = c + 1; k < n; ++k) {
            A* row = M + order[k] * stride;
            const A factor = row[c];
            for (I j = c + 1; j < n; ++j) row[j] -= factor * pivotRow[j];
            r[order[k] * rStride] -= factor * pivotRight;
        }
    }
    const A last = M[order[n - 1] * stride + (n - 1)];
    if (!(std::fabs(last) > A(0))) return -2;
    x[n - 1] = r[order[n - 1] * rStride] / last;
    for (I i = n - 2; i >= 0; --i) {
        const A* row = M + order[i] * stride;
        A sum = r[order[i] * rStride];
        for (I k = i + 1; k < n; ++k) sum -= row[k] * x[k];
        x[i] = sum;
    }
    return 0;
}

// Normal equations are summed into the lower triangle only; this copies it
// into the upper one of the n x n row-major M.
template <typename A, typename I>
void MirrorLowerTriangle(A* M, I n)
{
    for (I row = 1; row < n; ++row)
        for (I column = 0; column < row; ++column) M[column * n + row] = M[row * n + column];
}

// Solves the n x n system M x = r (M row-major) by SolveScaledSystem. M and
// r are changed. Returns 0, -1 when the permutation cannot be allocated, -2
// when the system is singular.
template <typename A, typename I>
int SolveLinearSystem(A* M, A* r, A* x, I n)
{
    if (n <= 0) return 0;
    std::vector<I> order;
    try {
        order.resize(static_cast<std::size_t>(n));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return SolveScaledSystem<A, I>(M, n, r, I(1), x, n, order.data());
}

// Mean over the points with a positive variance of (data - model)^2 / variance;
// 0 when no point qualifies.
template <typename S, typename A, typename I>
A MeanSquaredResidual(const S* data, const S* model, const S* variance, I n)
{
    A sum = 0;
    I used = 0;
    for (I i = 0; i < n; ++i) {
        if (variance[i] > S(0)) {
            const A difference = A(data[i]) - A(model[i]);
            sum += difference * difference / A(variance[i]);
            ++used;
        }
    }
    return used > 0 ? sum / A(used) : A(0);
}

template <typename S, typename A, typename I>
class Deconvolution {
public:
    Deconvolution(I count, S width, S threshold) : Count(count), Width(width), Threshold(threshold) {}
    virtual ~Deconvolution() = default;
    Deconvolution(const Deconvolution&) = delete;
    Deconvolution& operator=(const Deconvolution&) = delete;

    virtual int Run(S* data, S* kernel, S* variance, S* result) = 0;
    virtual void Prepare() = 0;
    virtual void Finish() = 0;

    // Points of the curve up to where it falls below Threshold of its maximum,
    // counted from the maximum (Count when it never does, or when the curve
    // has no positive value).
    I MeasureUsedLength(const S* curve) const
    {
        I top = 0;
        S maximum = 0;
        for (I i = 0; i < Count; ++i) {
            if (curve[i] > maximum) {
                maximum = curve[i];
                top = i;
            }
        }
        if (!(maximum > S(0))) return Count;
        I i = top;
        while (i < Count && std::fabs(curve[i] / maximum) >= Threshold) ++i;
        return i;
    }

    I Count;
    S Width;
    S Threshold;
};

template <typename S, typename A, typename I>
class ExpDeconvolution : public Deconvolution<S, A, I> {
public:
    // The lifetime grid runs over fractions gridStart + gridStep * (g + 1) of
    // the used time span; minTerms .. maxTerms - 1 exponentials are tried at
    // every step.
    ExpDeconvolution(I count, S width, S threshold, A gridStart, A gridStep, A gridEnd, int minTerms, int maxTerms)
        : Deconvolution<S, A, I>(count, width, threshold), GridStart(gridStart), GridStep(gridStep), GridEnd(gridEnd)
    {
        if (count <= 0 || minTerms < 1 || maxTerms <= minTerms || !(gridStep > A(0)) || gridEnd < gridStart)
            throw std::invalid_argument("Invalid deconvolution grid");
        GridSteps = static_cast<int>(std::trunc((gridEnd - gridStart) / gridStep));
        if (GridSteps < 1) throw std::invalid_argument("Invalid deconvolution grid");
        MinTerms = minTerms;
        MaxTerms = maxTerms;
        CandidatesPerStep = maxTerms - minTerms;
        const auto terms = static_cast<std::size_t>(maxTerms);
        Basis.assign(terms * static_cast<std::size_t>(count), S(0));
        Matrix.assign(terms * terms, A(0));
        RightSide.assign(terms, A(0));
        Scratch.assign(terms, A(0));
        Solutions.assign(static_cast<std::size_t>(GridSteps) * static_cast<std::size_t>(CandidatesPerStep) * terms,
                         A(0));
    }

    virtual void BuildNormalEquations(int terms) = 0;
    virtual A ChiSquare(int terms, long solutionOffset) = 0;

    // data and variance: the parallel and the perpendicular channel back to
    // back; kernel: Count values; result: 2 * Count values, the sum curve in
    // its first half on entry, the deconvolved difference decay there on
    // exit. Returns 0, or the code of the first linear solve that failed.
    int Run(S* data, S* kernel, S* variance, S* result) override
    {
        const I count = this->Count;
        Data = data;
        Kernel = kernel;
        Variance = variance;
        Result = result;
        this->Prepare();
        UsedLength = static_cast<int>(this->MeasureUsedLength(Data));
        const A span = A(UsedLength) * A(this->Width);
        A best = 1e30L;
        // The first candidate stands in until one beats it, so a criterion
        // that is never finite still leaves a defined choice.
        int bestStep = 0;
        int bestTerms = MinTerms;
        for (int g = 0; g < GridSteps; ++g) {
            for (int m = MinTerms; m < MaxTerms; ++m) {
                Spacing = span * (GridStart + GridStep * A(g + 1));
                std::fill(Matrix.begin(), Matrix.begin() + m * m, A(0));
                std::fill(RightSide.begin(), RightSide.begin() + m, A(0));
                BuildNormalEquations(m);
                MirrorLowerTriangle(Matrix.data(), m);
                const long offset = SolutionOffset(g, m);
                const int code = SolveLinearSystem<A, long>(Matrix.data(), RightSide.data(), &Solutions[offset], m);
                if (code != 0) {
                    this->Finish();
                    return code;
                }
                const A chi = ChiSquare(m, offset);
                if (chi < best) {
                    best = chi;
                    bestStep = g;
                    bestTerms = m;
                }
            }
        }
        Spacing = span * (GridStart + GridStep * A(bestStep + 1)) / A(bestTerms);
        const A* amplitudes = &Solutions[SolutionOffset(bestStep, bestTerms)];
        A t = 0;
        for (I i = 0; i < count; ++i) {
            A sum = 0;
            for (int k = 0; k < bestTerms; ++k) sum += amplitudes[k] * std::exp(-t / (Spacing * A(k + 1)));
            Result[i] = static_cast<S>(sum);
            t += A(this->Width);
        }
        this->Finish();
        return 0;
    }

    long SolutionOffset(int step, int terms) const
    {
        return static_cast<long>((terms - MinTerms) + CandidatesPerStep * step) * MaxTerms;
    }

    A GridStart, GridStep, GridEnd;
    A Spacing = 0;
    int GridSteps = 0;
    int MinTerms = 0, MaxTerms = 0;
    int CandidatesPerStep = 0;
    int UsedLength = 0;
    S* Data = nullptr;         // borrowed for one Run
    S* Kernel = nullptr;       // borrowed for one Run
    S* Variance = nullptr;     // borrowed for one Run
    S* Result = nullptr;       // borrowed for one Run
    std::vector<S> Basis;      // MaxTerms rows of Count values
    std::vector<A> Matrix;     // m x m, row-major with stride m, for the candidate at hand
    std::vector<A> RightSide;  // m values
    std::vector<A> Scratch;    // MaxTerms values
    std::vector<A> Solutions;  // GridSteps x CandidatesPerStep rows of MaxTerms amplitudes
};

// Polarised decays: 3 I_par = S (x) K + 2 R (x) K and 3 G I_perp = S (x) K - R (x) K,
// with S the sum curve, K the kernel and R the sought difference decay.
template <typename S, typename A, typename I>
class TwoExpDeconvolution : public ExpDeconvolution<S, A, I> {
public:
    using ExpDeconvolution<S, A, I>::ExpDeconvolution;

    // Scales the caller's data and variance in place, so that both channels
    // share the scale of the sum curve.
    void Prepare() override
    {
        const I n = this->Count;
        SumConvolved.assign(static_cast<std::size_t>(n), S(0));
        S* data = this->Data;
        S* variance = this->Variance;
        for (I i = 0; i < n; ++i) {
            data[i] *= S(3);
            variance[i] *= S(9);
            data[n + i] *= S(3) * GFactor;
            variance[n + i] *= S(9) * GFactor * GFactor;
        }
        const Convolution<S, A, I> convolution(A(this->Width), n);
        convolution.Convolve(this->Result, this->Kernel, SumConvolved.data(), 1);
    }

    void BuildNormalEquations(int terms) override
    {
        const I n = this->Count;
        const ExpConvolution<S, A, I> convolution(A(this->Width), n);
        for (int k = 0; k < terms; ++k)
            convolution.Convolve(this->Kernel, A(1), this->Spacing * A(k + 1) / A(terms), &this->Basis[k * n], 1);
        A* matrix = this->Matrix.data();
        A* right = this->RightSide.data();
        for (int c = 0; c < 2; ++c) {
            const A sign = c == 0 ? A(2) : A(-1);
            const S* data = this->Data + c * n;
            const S* variance = this->Variance + c * n;
            for (I i = 0; i < static_cast<I>(this->UsedLength); ++i) {
                const S v = variance[i];
                if (!(v > S(0))) continue;
                const A residual = (A(data[i]) - A(SumConvolved[i])) * sign / A(v);
                const A weight = sign * sign / A(v);
                for (int a = 0; a < terms; ++a) {
                    const A xa = A(this->Basis[a * n + i]);
                    right[a] += xa * residual;
                    for (int b = 0; b <= a; ++b) matrix[a * terms + b] += A(this->Basis[b * n + i]) * xa * weight;
                }
            }
        }
    }

    // The model curves of both channels are written into the second half of
    // the result curve, which is scratch during Run.
    A ChiSquare(int terms, long solutionOffset) override
    {
        const I n = this->Count;
        const A* amplitudes = &this->Solutions[solutionOffset];
        S* model = this->Result + n;
        A total = 0;
        for (int c = 0; c < 2; ++c) {
            const A sign = c == 0 ? A(2) : A(-1);
            for (I i = 0; i < n; ++i) {
                A sum = 0;
                for (int k = 0; k < terms; ++k) sum += amplitudes[k] * A(this->Basis[k * n + i]);
                model[i] = static_cast<S>(sign * sum + A(SumConvolved[i]));
            }
            total += MeanSquaredResidual<S, A, I>(this->Data + c * n, model, this->Variance + c * n, n);
        }
        return total / A(2);
    }

    void Finish() override { std::vector<S>().swap(SumConvolved); }

    std::vector<S> SumConvolved;  // S (x) K, alive between Prepare and Finish
    S GFactor = 1;
};
