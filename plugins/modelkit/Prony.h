#pragma once
// Starting values for multi-exponential models without iterating over the
// decay times (the integral form of Prony's method).
//
// A sum of n exponential decays, alone or convolved with an instrument
// response, obeys a linear differential equation of order n. Integrated n
// times from the first point it becomes a linear relation between the curve,
// its repeated integrals and either a polynomial in time (no response) or the
// repeated integrals of the response. The coefficients of that relation are
// fitted by weighted linear least squares; the decay rates are the roots of
// its characteristic polynomial and the amplitudes follow by partial
// fractions. The least-squares system is solved plain and with a series of
// diagonal shifts, and the candidate whose model curves fit best wins.
//
// Several curves can be estimated together: they share the decay times and
// each has its own amplitudes. Integrals, normal equations, solves and roots
// are computed in A (long double); inputs, results, model curves and the
// criterion are S (double).

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "plugins/modelkit/Convolution.h"
#include "plugins/modelkit/Deconvolution.h"
#include "plugins/modelkit/Termobject.h"

// Settings of the shift scan. FailureValue is what the estimate returns when
// no candidate could be computed.
struct TPronySettings {
    long double FailureValue = 1e30L;
    long double FirstShift = 0;
    long double ShiftLimit = 10;
    long double ShiftStep = 0.1L;
};

// A failed estimate leaves the caller's values untouched and returns the
// failure value; callers test the result with this.
inline bool PronyEstimateFailed(long double criterion)
{
    return !(std::isfinite(criterion) && criterion < TPronySettings{}.FailureValue);
}

namespace prony_detail {
// Newton's method stops a root after this many steps (complex roots never
// converge on the real line) ...
constexpr long MaxNewtonSteps = 100002;
// ... and after this many step halvings: the step factor is never reset
// within one root, so past this it is too small to move z anyway.
constexpr int MaxHalvings = 200;
constexpr long double RootTolerance = 1e-12L;

// P(z) and P'(z) of z^d + r[0] z^(d-1) + ... + r[d-1] by Horner's rule.
template <typename A, typename I>
void EvaluateMonic(const A* r, I d, A z, A& value, A& derivative)
{
    A p = 1;
    A dp = 0;
    for (I i = 0; i < d; ++i) {
        dp = dp * z + p;
        p = p * z + r[i];
    }
    value = p;
    derivative = dp;
}

template <typename A, typename I>
A EvaluateMonic(const A* r, I d, A z)
{
    A p = 1;
    for (I i = 0; i < d; ++i) p = p * z + r[i];
    return p;
}
}  // namespace prony_detail

// Real roots of z^n + c[0] z^(n-1) + ... + c[n-1] by Newton's method from 0
// with deflation, m of them. Roots near 0 are found first; the root found
// first is stored last (r[n-1]), the next at r[n-2], and so on. c and r may
// be the same array. Always returns 0.
template <typename A, typename I>
int PolynomialRoots(const A* c, A* r, I n, I m)
{
    using namespace prony_detail;
    if (r != c)
        for (I i = 0; i < n; ++i) r[i] = c[i];
    for (I degree = n; degree > n - m && degree > 0; --degree) {
        A z = 0;
        A factor = 1;
        int halvings = 0;
        for (long step = 0; step < MaxNewtonSteps; ++step) {
            A value, derivative;
            EvaluateMonic(r, degree, z, value, derivative);
            if (value == A(0) || !std::isfinite(value) || !std::isfinite(derivative)) break;
            if (derivative == A(0)) {
                // A flat point (z = 0 of z^2 - 1, say) gives no Newton step;
                // move off it instead of dividing by zero.
                z += A(1e-3L) * (A(1) + std::fabs(z));
                continue;
            }
            A delta = -factor * value / derivative;
            bool moved = true;
            while (std::fabs(EvaluateMonic(r, degree, z + delta)) > std::fabs(value)) {
                if (++halvings > MaxHalvings) {
                    moved = false;
                    break;
                }
                factor /= 2;
                delta = -factor * value / derivative;
            }
            if (!moved) break;
            z += delta;
            if (std::fabs(delta) <= RootTolerance) break;
        }
        r[degree - 1] = z;
        if (degree > 1) {
            r[0] += z;
            for (I i = 1; i + 1 < degree; ++i) r[i] += z * r[i - 1];
        }
    }
    return 0;
}

// Characteristic polynomial z^N + c[0] z^(N-1) + ... + c[N-1] of the N x N
// matrix B (row-major, destroyed) by a Danilevsky-type similarity reduction.
// work holds N * N values. Returns 0, or -2 when a step finds no pivot.
template <typename A, typename I>
int CharacteristicPolynomial(A* B, A* c, I N, A* work)
{
    A* next = work;
    const I last = N - 1;
    for (I done = 0; done < last; ++done) {
        A q = B[last];
        if (q == A(0)) {
            I pivotRow = 0;
            for (I r = 1; r < N - done; ++r) {
                if (B[r * N + last] != A(0)) {
                    pivotRow = r;
                    break;
                }
            }
            if (pivotRow == 0) return -2;
            for (I j = 0; j < N; ++j) std::swap(B[j], B[pivotRow * N + j]);
            for (I i = 0; i < N; ++i) std::swap(B[i * N], B[i * N + pivotRow]);
            q = B[last];
        }
        for (I i = 0; i < last; ++i) {
            const A* below = B + (i + 1) * N;
            for (I j = 0; j < last; ++j) next[i * N + j] = (q * below[j + 1] - below[last] * B[j + 1]) / q;
            A sum = 0;
            for (I l = 0; l < N; ++l) sum += B[l * N + last] * (q * below[l] - below[last] * B[l]) / q;
            next[i * N + last] = sum;
        }
        for (I j = 0; j < last; ++j) next[last * N + j] = B[j + 1] / q;
        A sum = 0;
        for (I l = 0; l < N; ++l) sum += B[l * N + last] * B[l] / q;
        next[last * N + last] = sum;
        std::copy(next, next + N * N, B);
    }
    for (I i = 0; i < N; ++i) c[i] = -B[(last - i) * N + last];
    return 0;
}

// Work values a shifted solve of n unknowns needs: a copy of the (n + 1)^2
// matrix, its n + 1 polynomial coefficients and the reduction's scratch.
template <typename I>
constexpr I ShiftedSolveWorkSize(I n)
{
    return 2 * (n + 1) * (n + 1) + (n + 1);
}

// Solves the normal equations G (n + 1) x (n + 1), row-major, overwritten,
// with the coefficient of unknown 0 fixed at 1: G[1..n][1..n] x = -G[1..n][0].
// Without a shift the right side is read from row 0 (G is symmetric). With a
// shift d != 0 the rows are first scaled to a largest magnitude of 1 and d
// times the smallest eigenvalue magnitude of the scaled matrix is subtracted
// from its diagonal, which pulls an ill-conditioned solution towards other,
// often better, relations; the right side is then column 0 of the scaled
// matrix. The solve runs in place in G. order (n indexes) and, with a shift,
// work (ShiftedSolveWorkSize(n) values) are the caller's, so that a caller
// solving in a loop allocates nothing. Returns 0, -1 when work memory is
// missing, -2 when the system is singular.
template <typename A, typename I>
int SolveNormalEquations(A* G, A* x, I n, A d, I* order, A* work)
{
    const I N = n + 1;
    if (n <= 0) return -2;
    if (order == nullptr || (d != A(0) && work == nullptr)) return -1;
    A* right = G + 1;
    I rightStride = 1;
    if (d != A(0)) {
        for (I i = 0; i < N; ++i) {
            A* row = G + i * N;
            const A largest = LargestMagnitude(row, N);
            if (largest == A(0)) return -2;
            for (I j = 0; j < N; ++j) row[j] /= largest;
        }
        A* copy = work;
        A* coefficients = copy + N * N;
        A* scratch = coefficients + N;
        std::copy(G, G + N * N, copy);
        if (CharacteristicPolynomial(copy, coefficients, N, scratch) != 0) return -2;
        PolynomialRoots(coefficients, coefficients, N, N);
        A smallest = std::fabs(coefficients[0]);
        for (I i = 1; i < N; ++i) smallest = std::fmin(smallest, std::fabs(coefficients[i]));
        for (I i = 0; i < N; ++i) G[i * N + i] -= d * smallest;
        right = G + N;
        rightStride = N;
    }
    for (I i = 0; i < n; ++i) right[i * rightStride] = -right[i * rightStride];
    return SolveScaledSystem<A, I>(G + N + 1, N, right, rightStride, x, n, order);
}

// The same with work memory of its own, for a single solve.
template <typename A, typename I>
int SolveNormalEquations(A* G, A* x, I n, A d)
{
    if (n <= 0) return -2;
    std::vector<I> order;
    std::vector<A> work;
    try {
        order.resize(static_cast<std::size_t>(n));
        if (d != A(0)) work.resize(static_cast<std::size_t>(ShiftedSolveWorkSize(n)));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return SolveNormalEquations<A, I>(G, x, n, d, order.data(), work.data());
}

// Mean over every curve and every point from start on with w > 0 of
// ((y - f) / sqrt(w))^2, each term rounded to S; 0 when no point qualifies.
template <typename S, typename A, typename I>
A MeanWeightedResidual(const S* y, const S* f, const S* w, I curves, I count, I start)
{
    A sum = 0;
    I used = 0;
    for (I c = 0; c < curves; ++c) {
        for (I i = start; i < count; ++i) {
            const I k = c * count + i;
            if (!(w[k] > S(0))) continue;
            const A scaled = (A(y[k]) - A(f[k])) / std::sqrt(A(w[k]));
            sum += A(static_cast<S>(scaled * scaled));
            ++used;
        }
    }
    return used > 0 ? sum / A(used) : A(0);
}

// The successive-integration engine over one array of Curves curves: per
// curve the moments M_l(t) = integral from 0 to t of s^l D(s) ds, l = 0 ..
// Columns - 2, advanced by Simpson's rule two channels at a time. The j-th
// repeated integral follows from Cauchy's formula
// I^j D(t) = 1/(j-1)! * sum_l (-1)^l C(j-1, l) t^(j-1-l) M_l(t).
// Without data the engine gives the polynomial columns t^(j-1) / (j-1)!.
template <typename S, typename A, typename I>
class PRONY {
public:
    PRONY(const S* data, S timeStep, I count, I curves, I columns)
        : Data(data), TimeStep(timeStep), Count(count), Curves(curves), Columns(columns)
    {
        const auto p = static_cast<std::size_t>(columns);
        Table.assign(p * p, A(0));
        for (I i = 0; i < columns; ++i) {
            Table[i * columns] = 1;
            for (I j = 1; j < i; ++j)
                Table[i * columns + j] = Table[(i - 1) * columns + j] - Table[(i - 1) * columns + j - 1];
            if (i > 0) Table[i * columns + i] = (i % 2 == 0) ? A(1) : A(-1);
        }
        Moments.assign(static_cast<std::size_t>(curves) * p, A(0));
    }
    virtual ~PRONY() = default;

    // Moves to sample k (k even, k >= 2, visited in order from 2 on).
    void Advance(I k)
    {
        const A h = TimeStep;
        Sample = k;
        Time = A(k) * h;
        if (Data == nullptr) return;
        const I moments = Columns - 1;
        const A t0 = Time - 2 * h, t1 = Time - h, t2 = Time;
        for (I c = 0; c < Curves; ++c) {
            const S* d = Data + c * Count;
            A* m = &Moments[c * Columns];
            A p0 = 1, p1 = 1, p2 = 1;
            for (I l = 0; l < moments; ++l) {
                m[l] += h / 3 * (A(d[k - 2]) * p0 + 4 * A(d[k - 1]) * p1 + A(d[k]) * p2);
                p0 *= t0;
                p1 *= t1;
                p2 *= t2;
            }
        }
    }

    // Column j (0 .. Columns - 1) of curve c at the current sample.
    A Column(I c, I j) const
    {
        if (Data == nullptr) {
            A value = 1;
            for (I l = 1; l < j; ++l) value *= Time / A(l);
            return value;
        }
        if (j == 0) return A(Data[c * Count + Sample]);
        const A* m = &Moments[c * Columns];
        const A* row = &Table[(j - 1) * Columns];
        A sum = 0;
        for (I l = 0; l < j; ++l) {
            A power = 1;
            for (I e = 0; e < j - 1 - l; ++e) power *= Time;
            sum += row[l] * power * m[l];
        }
        A factorial = 1;
        for (I l = 2; l < j; ++l) factorial *= A(l);
        return sum / factorial;
    }

    A Time = 0;
    const S* Data;  // borrowed; null for the polynomial columns
    S TimeStep;
    std::vector<A> Table;    // (-1)^j C(i, j) at row i, column j
    std::vector<A> Moments;  // Columns per curve (the last one unused)
    I Count, Curves, Columns;
    I Sample = 0;
};

// The estimator over one record. Construct it on a filled record, call
// EstimateExponentials once, then destroy it.
template <typename TTerm, typename S, typename A, typename I>
class Exponent {
public:
    explicit Exponent(TTerm& term)
        : Term(&term),
          ExponentCount(term.Curves > 0 ? (term.ValueCount / term.Curves) / 2 : 0),
          EndIndex(static_cast<std::size_t>(std::max<I>(term.Curves, 0)), I(0))
    {
        if (term.Response != nullptr)
            ConvolutionBuffer.assign(static_cast<std::size_t>(std::max<I>(term.Count, 0)), S(0));
    }
    virtual ~Exponent() = default;
    Exponent(const Exponent&) = delete;
    Exponent& operator=(const Exponent&) = delete;

    // The response enters only for the response kind 2.
    bool UsesResponse() const { return Term->Response != nullptr && Term->Settings[1] == S(2); }

    TTerm* Term;
    std::unique_ptr<PRONY<S, A, I>> Integrals;         // over Y
    std::unique_ptr<PRONY<S, A, I>> ForcingIntegrals;  // over Response, or the polynomial columns
    I Order = 0;                                       // m, forcing columns per curve
    I Columns = 0;                                     // p, columns shared by all curves
    I Unknowns = 0;                                    // m * Curves + p
    I ExponentCount;                                   // n
    std::vector<I> EndIndex;                           // last sample used, per curve
    std::vector<S> ConvolutionBuffer;                  // one convolved term (with a response)
    std::vector<A> Roots;                              // roots of the characteristic polynomial
};

// The least-squares part: the normal matrix and the shift scan.
template <typename E, typename S, typename A, typename I>
class Plane {
public:
    Plane(E& owner, const TPronySettings& settings) : Owner(&owner), Settings(settings)
    {
        const I n = owner.Unknowns;
        Size = n;
        Normal.assign(static_cast<std::size_t>(n * n), A(0));
        WorkCopy.assign(Normal.size(), A(0));
        Solution.assign(static_cast<std::size_t>(n), A(0));
        BestSolution.assign(static_cast<std::size_t>(n), A(0));
        RowOrder.assign(static_cast<std::size_t>(n), I(0));
        ShiftWork.assign(static_cast<std::size_t>(ShiftedSolveWorkSize(std::max<I>(n - 1, 0))), A(0));
        const auto term = owner.Term;
        Candidate.assign(static_cast<std::size_t>(2 * term->Curves * owner.ExponentCount), S(0));
        Factors.assign(static_cast<std::size_t>(owner.ExponentCount), A(0));
    }
    virtual ~Plane() = default;

    // Normal equations of the linear relation, summed over the even samples.
    // The data value is the weight of a point (Poisson counts); points with
    // no counts are left out.
    void BuildNormalEquations()
    {
        E& e = *Owner;
        const auto& term = *e.Term;
        const I p = e.Columns, m = e.Order, N = Size;
        std::vector<A> row(static_cast<std::size_t>(p + m));
        for (I k = 2; k < term.Count; k += 2) {
            e.Integrals->Advance(k);
            e.ForcingIntegrals->Advance(k);
            for (I c = 0; c < term.Curves; ++c) {
                const S w = term.Y[c * term.Count + k];
                if (k > e.EndIndex[c] || !(w > S(0))) continue;
                for (I j = 0; j < p; ++j) row[j] = e.Integrals->Column(c, j);
                for (I j = 1; j <= m; ++j) row[p + j - 1] = e.ForcingIntegrals->Column(c, j);
                const A weight = A(1) / A(w);
                const I base = p + c * m;
                // Only the lower triangle; the blocks shared-shared,
                // curve-shared and curve-curve of this curve change.
                for (I a = 0; a < p + m; ++a) {
                    const I ia = a < p ? a : base + (a - p);
                    for (I b = 0; b <= a; ++b) {
                        const I ib = b < p ? b : base + (b - p);
                        Normal[ia * N + ib] += row[a] * row[b] * weight;
                    }
                }
            }
        }
        MirrorLowerTriangle(Normal.data(), N);
    }

    // Decay times and amplitudes of a solution into Candidate. False when
    // the solution gives no finite values (coinciding or zero roots).
    bool Convert(const A* x)
    {
        E& e = *Owner;
        const auto& term = *e.Term;
        const I n = e.ExponentCount;
        A* roots = e.Roots.data();
        PolynomialRoots(x, roots, n, n);
        for (I j = 0; j < n; ++j) roots[j] = -A(1) / roots[j];  // decay times
        for (I j = 0; j < n; ++j) {
            A product = 1;
            for (I l = 0; l < n; ++l)
                if (l != j) product *= A(1) - roots[j] / roots[l];
            Factors[j] = product;
        }
        bool finite = true;
        for (I c = 0; c < term.Curves; ++c) {
            const A* b = x + n + c * n;
            for (I j = 0; j < n; ++j) {
                A sum = 0;
                A power = 1;
                for (I k = 0; k < n; ++k) {
                    sum += b[k] * power;
                    power *= -roots[j];
                }
                const S amplitude = static_cast<S>(-sum / Factors[j]);
                const S tau = static_cast<S>(std::fabs(roots[j]));
                Candidate[2 * (term.Curves * j + c)] = amplitude;
                Candidate[2 * (term.Curves * j + c) + 1] = tau;
                finite = finite && std::isfinite(amplitude) && std::isfinite(tau) && tau > S(0);
            }
        }
        return finite;
    }

    // Model curves of Candidate into Work; returns the criterion.
    A Evaluate()
    {
        E& e = *Owner;
        auto& term = *e.Term;
        const I count = term.Count, n = e.ExponentCount;
        std::fill(term.Work, term.Work + term.Curves * count, S(0));
        const bool response = e.UsesResponse();
        const ExpConvolution<S, A, I> convolution(A(term.TimeStep), count);
        for (I c = 0; c < term.Curves; ++c) {
            S* model = term.Work + c * count;
            for (I j = 0; j < n; ++j) {
                const A amplitude = Candidate[2 * (term.Curves * j + c)];
                const A tau = Candidate[2 * (term.Curves * j + c) + 1];
                if (response) {
                    convolution.Convolve(term.Response + c * count, amplitude, tau, e.ConvolutionBuffer.data(), 1);
                    for (I i = 0; i < count; ++i) model[i] += e.ConvolutionBuffer[i];
                } else {
                    const A ratio = std::exp(-A(term.TimeStep) / tau);
                    A value = amplitude * std::exp(-A(term.TimeOffset) / tau);
                    for (I i = 0; i < count; ++i) {
                        model[i] = static_cast<S>(A(model[i]) + value);
                        value *= ratio;
                    }
                }
            }
        }
        return MeanWeightedResidual<S, A, I>(term.Y, term.Work, term.Variance, term.Curves, count, I(0));
    }

    // The plain solve and the shifted ones; a shift whose solve fails, or
    // whose candidate has no finite values, is skipped and the best so far
    // is kept. Returns false when no candidate could be computed.
    bool Scan()
    {
        const A limit = Settings.ShiftLimit;
        const A step = Settings.ShiftStep;
        // The shift is accumulated, so cap the count as well: rounding must
        // not add a 101st shift.
        const long shifts = step > A(0) ? std::lround((limit - Settings.FirstShift) / step) : 1;
        Best = Settings.FailureValue;
        bool found = false;
        A d = Settings.FirstShift;
        for (long s = 0; s < std::max(shifts, 1L) && (s == 0 || d < limit); ++s, d += step) {
            std::copy(Normal.begin(), Normal.end(), WorkCopy.begin());
            if (SolveNormalEquations<A, I>(WorkCopy.data(), Solution.data(), Size - 1, d, RowOrder.data(),
                                           ShiftWork.data()) != 0)
                continue;
            if (!Convert(Solution.data())) continue;
            const A criterion = Evaluate();
            if (std::isfinite(criterion) && criterion < Best) {
                Best = criterion;
                BestShift = d;
                std::copy(Solution.begin(), Solution.end(), BestSolution.begin());
                found = true;
            }
        }
        return found;
    }

    E* Owner;
    std::vector<A> Normal;        // N x N
    std::vector<A> WorkCopy;      // the copy each solve destroys
    std::vector<A> Solution;      // N - 1 used
    std::vector<A> BestSolution;  // N - 1 used
    std::vector<I> RowOrder;      // the solver's row order, N - 1 used
    std::vector<A> ShiftWork;     // the shifted solver's work memory
    std::vector<S> Candidate;     // (amplitude, decay time) per term and curve
    std::vector<A> Factors;       // F_j = product over l != j of (1 - tau_j / tau_l)
    I Size = 0;
    A Best = 0;
    A BestShift = 0;
    TPronySettings Settings;
};

// Fills Values (and Work) with the estimate and returns its criterion, the
// mean weighted squared residual of the model curves. When no candidate
// could be computed (singular equations, no usable data, no finite values)
// it returns the settings' failure value (1e30) and leaves Values untouched:
// test the result with PronyEstimateFailed and fall back to other guesses.
template <typename TTerm, typename S, typename A, typename I>
A EstimateExponentials(Exponent<TTerm, S, A, I>& e, const TPronySettings& settings = {})
{
    TTerm& term = *e.Term;
    const I n = e.ExponentCount;
    const A failure = settings.FailureValue;
    if (n < 1 || term.Count < 3 || term.Curves < 1 || term.Y == nullptr || term.Work == nullptr ||
        term.Variance == nullptr || term.Values == nullptr || !(term.TimeStep > S(0)))
        return failure;

    // End of the usable data: the tail below 1e-4 of the peak adds only noise.
    for (I c = 0; c < term.Curves; ++c) {
        const S* y = term.Y + c * term.Count;
        I top = 0;
        S peak = 0;
        for (I i = 0; i < term.Count; ++i) {
            if (std::fabs(y[i]) > peak) {
                peak = std::fabs(y[i]);
                top = i;
            }
        }
        I end = term.Count;
        for (I i = top; i < term.Count; ++i) {
            if (std::fabs(y[i]) < S(0.0001) * peak) {
                end = i;
                break;
            }
        }
        e.EndIndex[c] = end;
    }

    e.Order = n;
    e.Columns = n + 1;
    e.Unknowns = e.Order * term.Curves + e.Columns;
    e.Roots.assign(static_cast<std::size_t>(e.Columns + e.Order), A(0));
    e.Integrals = std::make_unique<PRONY<S, A, I>>(term.Y, term.TimeStep, term.Count, term.Curves, e.Columns);
    e.ForcingIntegrals = std::make_unique<PRONY<S, A, I>>(e.UsesResponse() ? term.Response : nullptr, term.TimeStep,
                                                          term.Count, term.Curves, e.Columns);
    Plane<Exponent<TTerm, S, A, I>, S, A, I> plane(e, settings);
    plane.BuildNormalEquations();
    if (!plane.Scan()) return failure;

    plane.Convert(plane.BestSolution.data());
    const A criterion = plane.Evaluate();
    std::copy(plane.Candidate.begin(), plane.Candidate.end(), term.Values);
    return criterion;
}
