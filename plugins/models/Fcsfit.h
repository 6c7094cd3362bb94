#pragma once
// Starting values for the triplet-state FCS model: a small self-contained
// damped Gauss-Newton fitter of the FCS curve
//   f(t) = 1 + e(t) · Σ_k F_k g_k(t),
//   g_k(t) = 1 / ((1 + t/T_k) √|1 + t/(a² T_k)|),  e(t) = 1 + Σ_l A_l e^(−t/τ_l),
// to one correlation curve. A linearised one-term fit gives a rough amplitude
// and diffusion time; three damped runs start from spread-out copies of it and
// the best is normalised into N, a, fractions, times (and the triplet pair).
//
// Curves and the parameter vector stay in double; the normal matrices, the
// iterates and the residual measure are extended precision, because the
// damping schedule and the normal equations of up to five nearly collinear
// components lose too much in double. Nothing allocates inside the iteration.
//
// The caller owns the arrays of the task. FitFcs leaves the parameter vector
// exactly as handed in, and returns NaN, whenever it cannot produce finite
// values (too few points, a singular pre-fit, no run that fits at all), so a
// caller fills the vector with its fallback values first and tests the
// result with std::isfinite.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

// The linear solve and the residual measure are the exponential estimate's.
#include "plugins/modelkit/Prony.h"

namespace fcsfit {

using ::MeanWeightedResidual;
using ::SolveNormalEquations;

// What the caller fills. P holds N, a, F1, T1, …, Fn, Tn and, for kind 2, the
// triplet amplitude and time; lag times are in milliseconds.
struct FcsTask {
    double* y = nullptr;  // experimental curve
    double* f = nullptr;  // work curve: the fitted model function
    double* w = nullptr;  // variance of each point; w <= 0 leaves a point out
    double* t = nullptr;  // lag times
    double* P = nullptr;  // parameter vector, m entries
    int m = 0;
    int count = 0;
    int kind = 1;  // 1 no triplet, 2 one triplet term
};

// Stop codes of RunIterations.
enum TStopCode : int {
    scSolveFailed = -1,
    scDiverged = 1,
    scIterationLimit = 2,
    scConverged = 3,
    scDampingLimit = 4,
};

// The iteration settings the driver hands the iterator, by position:
// 1 divergence limit of the residual measure, 2 iteration limit, 3 relative
// change for convergence, 4 damping limit, 5 first damping, 6 damping
// increase, 7 damping decrease after an accepted step (0 and 8 unused).
inline constexpr long double FcsIterationSettings[9] = {0.0L, 1e30L, 100.0L, 1e-5L, 1e6L, 1.0L, 10.0L, 0.1L, 1e-5L};

// The FCS curve and its Jacobian over the task's points.
template <class D, class E, class L>
class Fcs {
public:
    FcsTask& Task;
    L n = 0;  // diffusion components
    L d = 0;  // triplet terms
    D X1 = 1;
    D Xlast = 1;

    explicit Fcs(FcsTask& task) : Task(task)
    {
        d = task.kind == 2 ? 1 : 0;
        n = (static_cast<L>(task.m) - 2 * d - 2) / 2;
        if (!Usable()) return;
        X1 = task.t[1] == 0 ? D(1) : task.t[1];
        Xlast = task.t[task.count - 1];
        Terms.assign(static_cast<std::size_t>((n + d) * task.count), D(0));
        LastPacked.assign(static_cast<std::size_t>(task.m), E(0));
        Jacobian.assign(static_cast<std::size_t>(task.m), E(0));
    }

    // The task has a shape the fitter understands and at least two weighted
    // points; otherwise nothing may be computed from it.
    bool Usable() const
    {
        const FcsTask& k = Task;
        if (!k.y || !k.f || !k.w || !k.t || !k.P) return false;
        if ((k.kind != 1 && k.kind != 2) || n < 1 || k.m != 2 + 2 * n + 2 * d || k.count < 2) return false;
        int weighted = 0;
        for (int i = 0; i < k.count; ++i)
            if (k.w[i] > 0) ++weighted;
        return weighted >= 2;
    }

    // Adds f(t_i) to buffer[i] and keeps the term values for the Jacobian.
    void EvaluateCurve(D* buffer)
    {
        const D* P = Task.P;
        const D a2 = P[1] * P[1];
        const L count = Task.count;
        for (L i = 0; i < count; ++i) {
            const D t = Task.t[i];
            D S = 0;
            for (L k = 0; k < n; ++k) {
                const D u = t / P[3 + 2 * k];
                const D g = 1 / ((1 + u) * std::sqrt(std::fabs(1 + u / a2)));
                Terms[k * count + i] = g;
                S += P[2 + 2 * k] * g;
            }
            D e = 1;
            for (L l = 0; l < d; ++l) {
                const D x = std::exp(-t / P[3 + 2 * n + 2 * l]);
                Terms[(n + l) * count + i] = x;
                e += P[2 + 2 * n + 2 * l] * x;
            }
            buffer[i] += 1 + e * S;
        }
    }

    // x := the free entries P[1 …]; they also become the last packed vector.
    void UnpackParameters(E* x)
    {
        for (L i = 1; i < Task.m; ++i) LastPacked[i - 1] = x[i - 1] = Task.P[i];
    }

    // Writes a trial into P. An entry outside its admissible range falls back,
    // in x too, to the same entry of the last packed vector.
    void PackParameters(E* x)
    {
        auto keep = [&](L i, bool admissible) {
            if (!admissible) x[i] = LastPacked[i];
        };
        keep(0, x[0] > 0.5L && x[0] < 20);
        for (L i = 1; i <= 2 * n; ++i) keep(i, x[i] >= 0);
        if (d > 0) {
            const L A = 2 * n + 1;
            keep(A, x[A] >= 0);
            keep(A + 1, x[A + 1] >= static_cast<E>(0.1L * X1) && x[A + 1] <= static_cast<E>(Xlast));
        }
        for (L i = 1; i < Task.m; ++i) {
            LastPacked[i - 1] = x[i - 1];
            Task.P[i] = static_cast<D>(x[i - 1]);
        }
    }

    // Puts an accepted point back unchanged (no admissibility rules: it was
    // admitted when it was packed).
    void RestoreParameters(const E* x)
    {
        for (L i = 1; i < Task.m; ++i) {
            LastPacked[i - 1] = x[i - 1];
            Task.P[i] = static_cast<D>(x[i - 1]);
        }
    }

    // Adds the weighted normal equations at the present parameters and work
    // curve into the m x m matrix M: rows and columns 1 … m−1 take Σ JJᵀ/w
    // (lower triangle), column 0 takes Σ (f − y)J/w.
    void BuildNormalEquations(E* M)
    {
        const D* P = Task.P;
        const L m = Task.m;
        const L count = Task.count;
        const E a = P[1];
        const E a2 = a * a;
        E* J = Jacobian.data();
        for (L i = 0; i < count; ++i) {
            // A non-positive variance carries no information (and would flip
            // the sign of its contribution), as in the residual measure.
            if (!(Task.w[i] > 0)) continue;
            const E t = Task.t[i];
            E S = 0;
            for (L k = 0; k < n; ++k) S += P[2 + 2 * k] * static_cast<E>(Terms[k * count + i]);
            E e = 1;
            for (L l = 0; l < d; ++l) e += P[2 + 2 * n + 2 * l] * static_cast<E>(Terms[(n + l) * count + i]);
            E da = 0;
            for (L k = 0; k < n; ++k) {
                const E T = P[3 + 2 * k];
                const E F = P[2 + 2 * k];
                const E g = Terms[k * count + i];
                const E u = t / T;
                const E z = 1 + u / a2;
                da += F * g * (u / a2) / z;
                J[1 + 2 * k] = e * g;
                J[2 + 2 * k] = F * e * g * (1 / (1 + u) + (1 / (2 * a2)) / z) * u / T;
            }
            J[0] = e / a * da;
            for (L l = 0; l < d; ++l) {
                const E A = P[2 + 2 * n + 2 * l];
                const E tau = P[3 + 2 * n + 2 * l];
                const E x = Terms[(n + l) * count + i];
                J[1 + 2 * n + 2 * l] = S * x;
                J[2 + 2 * n + 2 * l] = S * x * A * t / (tau * tau);
            }
            const E wi = Task.w[i];
            const E r = (static_cast<E>(Task.f[i]) - Task.y[i]) / wi;
            for (L j = 0; j < m - 1; ++j) {
                E* row = M + (j + 1) * m;
                const E Jj = J[j] / wi;
                for (L c = 0; c <= j; ++c) row[c + 1] += J[c] * Jj;
                row[0] += r * J[j];
            }
        }
    }

private:
    std::vector<D> Terms;       // (n + d) rows of count values
    std::vector<E> LastPacked;  // m − 1 used
    std::vector<E> Jacobian;    // m − 1 used
};

// The damped least-squares loop over a model with the Fcs interface (the
// tests drive it with scripted models too).
template <class TModel, class E, class L>
class Iterator {
public:
    E Residual = 0;  // the residual measure at the parameters left in the task

    Iterator(TModel& model, const E (&settings)[9]) : Model(model), m(model.Task.m)
    {
        std::copy(settings, settings + 9, Settings);
        const std::size_t mm = static_cast<std::size_t>(m) * m;
        M.assign(mm, E(0));
        B.assign(mm, E(0));
        Delta.assign(m, E(0));
        x.assign(m, E(0));
        Saved.assign(m, E(0));
        Order.assign(m, L(0));
    }

    // Runs from the task's parameters. A run that stops on divergence, on the
    // damping limit or on a failed solve leaves the last accepted point in the
    // task (a rejected trial is worse by construction), and the work curve is
    // always that of the parameters left.
    int RunIterations()
    {
        E lambda = Settings[5];
        E prev = Evaluate();
        if (Settings[2] == 0) return Finish(scIterationLimit);
        Model.UnpackParameters(x.data());
        const L k = m - 1;
        for (L iteration = 1;; ++iteration) {
            if (iteration > Settings[2]) return Finish(scIterationLimit);
            Saved = x;
            std::fill(M.begin(), M.end(), E(0));
            Model.BuildNormalEquations(M.data());
            lambda /= Settings[6];
            // Column 0 too: the solve reads the residual column from row 0.
            MirrorLowerTriangle(M.data(), m);
            E cur;
            for (;;) {
                lambda *= Settings[6];
                x = Saved;
                if (lambda > Settings[4]) return Finish(scDampingLimit);
                B = M;
                Damp(lambda);
                if (SolveNormalEquations<E, L>(B.data(), Delta.data(), k, E(0), Order.data(), nullptr) != 0)
                    return Finish(scSolveFailed);
                for (L i = 0; i < k; ++i) x[i] += Delta[i];
                Model.PackParameters(x.data());
                cur = Evaluate();
                if (cur > Settings[1] || std::isnan(cur)) return Finish(scDiverged);
                if (!(cur > prev)) break;
            }
            if (cur == 0 || std::fabs((prev - cur) / cur) < Settings[3]) return Finish(scConverged);
            lambda *= Settings[7];
            prev = cur;
        }
    }

private:
    TModel& Model;
    L m;
    E Settings[9];
    std::vector<E> M, B, Delta, x, Saved;
    std::vector<L> Order;

    void Damp(E lambda)
    {
        for (L i = 0; i < m; ++i) B[i * m + i] *= 1 + lambda;
    }

    E Evaluate()
    {
        FcsTask& t = Model.Task;
        std::fill(t.f, t.f + t.count, 0.0);
        Model.EvaluateCurve(t.f);
        return MeanWeightedResidual<double, E, L>(t.y, t.f, t.w, 1, t.count, 0);
    }

    int Finish(int code)
    {
        if (code == scDiverged || code == scDampingLimit || code == scSolveFailed)
            Model.RestoreParameters(Saved.data());
        Residual = Evaluate();
        return code;
    }
};

// The linearised one-term diffusion curve y − baseline ≈ A/(1 + t/T),
// written as z·(1 + q·t) + p ≈ 0 with z = y − baseline over the lags up to
// 1 ms: basis rows (z, z·t, 1). The caller's curve is only read.
template <class D, class E, class L>
class PureDiffusion {
public:
    PureDiffusion(const D* t, const D* y, L count, D baseline) : T(t), Y(y), Baseline(baseline)
    {
        // The sum ends at the first lag beyond 1 ms.
        while (FPoints < count && t[FPoints] <= 1) ++FPoints;
    }
    static constexpr L Unknowns() { return 2; }
    L Points() const { return FPoints; }
    void Row(L i, E* v) const
    {
        const E z = static_cast<E>(Y[i]) - Baseline;
        v[0] = z;
        v[1] = z * T[i];
        v[2] = 1;
    }

private:
    const D* T;
    const D* Y;
    D Baseline;
    L FPoints = 0;
};

// Unweighted linear least squares over a model's basis rows: the normal
// matrix of (Unknowns + 1) columns, solved against its column 0.
template <class TModel, class E, class L>
class Plane {
public:
    explicit Plane(const TModel& model)
        : Model(model),
          Size(TModel::Unknowns() + 1),
          M(static_cast<std::size_t>(Size) * Size, E(0)),
          FSolution(Size, E(0)),
          Order(Size, L(0)),
          Row(Size, E(0))
    {
    }

    // 0 with Solution() filled, or −2 when the system is singular.
    int Solve()
    {
        std::fill(M.begin(), M.end(), E(0));
        for (L i = 0; i < Model.Points(); ++i) {
            Model.Row(i, Row.data());
            for (L r = 0; r < Size; ++r)
                for (L c = 0; c <= r; ++c) M[r * Size + c] += Row[r] * Row[c];
        }
        MirrorLowerTriangle(M.data(), Size);
        return SolveNormalEquations<E, L>(M.data(), FSolution.data(), Size - 1, E(0), Order.data(), nullptr);
    }
    const E* Solution() const { return FSolution.data(); }

private:
    const TModel& Model;
    L Size;
    std::vector<E> M, FSolution;
    std::vector<L> Order;
    std::vector<E> Row;
};

// A root of the monic polynomial x^degree + c[degree−1] x^(degree−1) + … + c[0]
// by damped Newton steps from 0: a step is halved until |p| does not grow.
template <class E, class L>
E PolynomialRoot(const E* c, L degree)
{
    auto value = [&](E x, E* slope) {
        E p = 1, dp = 0;
        for (L i = degree - 1; i >= 0; --i) {
            dp = dp * x + p;
            p = p * x + c[i];
        }
        *slope = dp;
        return p;
    };
    E x = 0, slope = 0;
    E p = value(x, &slope);
    for (long step = 0; step < 100001 && p != 0 && slope != 0; ++step) {
        E move = -p / slope;
        E trialSlope = 0;
        E trial = value(x + move, &trialSlope);
        for (int halving = 0; halving < 64 && std::fabs(trial) > std::fabs(p); ++halving) {
            move /= 2;
            trial = value(x + move, &trialSlope);
        }
        x += move;
        p = trial;
        slope = trialSlope;
        if (std::fabs(move) <= 1e-12L) break;
    }
    return x;
}

// Rough amplitude A and time T of y(t) ≈ baseline + A/(1 + t/T). False when
// fewer than two lags up to 1 ms exist or the linear system is singular;
// then A and T are not touched.
template <class D, class E, class L>
bool PureDiffusionPreFit(const D* t, const D* y, L count, D baseline, E& A, E& T)
{
    const PureDiffusion<D, E, L> model(t, y, count, baseline);
    if (model.Points() < 2) return false;
    Plane<PureDiffusion<D, E, L>, E, L> plane(model);
    if (plane.Solve() != 0) return false;
    const E q = plane.Solution()[0];
    const E p = plane.Solution()[1];
    // The reversed denominator 1 + q·t has the root −q in x = 1/t.
    const E root = PolynomialRoot<E, L>(&q, 1);
    const E time = 1 / std::fabs(root);
    if (!std::isfinite(time) || !std::isfinite(p) || time <= 0) return false;
    T = time;
    A = -p;
    return true;
}

// The starting diffusion time of component j for spread s around T: T(1+s),
// T(1−s), T(1+2s), T(1−2s), T(1+3s). A factor that would reach zero or below
// (the fourth component at the widest spread) divides instead, so every
// start stays a positive time on the same side of T.
template <class E>
E StartingTime(long j, E s, E T)
{
    const E steps = static_cast<E>((j + 2) / 2);
    const E factor = 1 + (j % 2 == 0 ? 1 : -1) * steps * s;
    return factor > 0 ? factor * T : T / (1 + steps * s);
}

// Fits the task; see the top of the file. Returns the best mean weighted
// squared residual, or NaN with P untouched.
template <class D, class E, class L>
E FitFcs(Fcs<D, E, L>& fcs)
{
    constexpr E failed = std::numeric_limits<E>::quiet_NaN();
    if (!fcs.Usable()) return failed;
    FcsTask& task = fcs.Task;
    const L m = task.m;
    const L n = fcs.n;
    D* P = task.P;

    // The pre-fit sees the correlation without its baseline of 1.
    E A = 0, T = 0;
    if (!PureDiffusionPreFit<D, E, L>(task.t, task.y, task.count, D(1), A, T)) return failed;

    const std::vector<D> given(P, P + m);
    std::vector<D> kept(P, P + m);
    bool found = false;
    E best = 1e8L;  // a run must fit at least this well to count
    E spread = 0.05L;
    Iterator<Fcs<D, E, L>, E, L> iterator(fcs, FcsIterationSettings);
    for (int run = 0; run < 3; ++run, spread += 0.4L) {
        P[0] = 0;
        P[1] = 1;
        for (L j = 0; j < n; ++j) {
            P[3 + 2 * j] = static_cast<D>(StartingTime<E>(j, spread, T));
            P[2 + 2 * j] = static_cast<D>(A / n);
        }
        if (fcs.d > 0) {
            P[m - 2] = 0.1;
            P[m - 1] = 2 * fcs.X1;
        }
        iterator.RunIterations();
        const E residual = MeanWeightedResidual<D, E, L>(task.y, task.f, task.w, 1, task.count, 0);
        if (residual < best) {
            best = residual;
            std::copy(P, P + m, kept.begin());
            found = true;
        }
    }
    if (!found) {
        std::copy(given.begin(), given.end(), P);
        return failed;
    }
    std::copy(kept.begin(), kept.end(), P);

    // Components in ascending diffusion time; the first of equal times stays.
    for (L j = 0; j + 1 < n; ++j) {
        L smallest = j;
        for (L k = j + 1; k < n; ++k)
            if (P[3 + 2 * k] < P[3 + 2 * smallest]) smallest = k;
        if (smallest != j) {
            std::swap(P[2 + 2 * j], P[2 + 2 * smallest]);
            std::swap(P[3 + 2 * j], P[3 + 2 * smallest]);
        }
    }
    if (fcs.d > 0) P[m - 2] = P[m - 2] / (1 + P[m - 2]);  // the fraction in the triplet state
    D sum = 0;
    for (L k = 0; k < n; ++k) sum += P[2 + 2 * k];
    for (L k = 0; k < n; ++k) P[2 + 2 * k] /= sum;
    P[0] = 1 / sum;

    // A zero or non-finite amplitude sum would hand the caller infinities.
    for (L i = 0; i < m; ++i)
        if (!std::isfinite(P[i])) {
            std::copy(given.begin(), given.end(), P);
            return failed;
        }
    return best;
}

}  // namespace fcsfit

// The instances the triplet-state model uses.
using TFcsFit = fcsfit::Fcs<double, long double, long>;
