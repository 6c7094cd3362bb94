#pragma once
// Independent computations the tests compare against: the Student-t
// distribution by direct integration of its density (double-precision
// log-gamma), the multinomial deviance of plain arrays, a Nelder-Mead
// minimiser, a golden-section line minimiser and a small Gauss-Jordan
// inverse.

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <vector>

namespace reference {

// P(|T| <= x) for Student's t with v degrees of freedom: Simpson's rule with
// 20000 intervals on the density over [0, x].
inline double TwoSidedProbability(double v, double x)
{
    const double c = std::exp(std::lgamma((v + 1) / 2) - std::lgamma(v / 2)) / std::sqrt(v * M_PI);
    auto density = [&](double t) { return std::exp(-(v + 1) / 2 * std::log1p(t * t / v)); };
    const int n = 20000;
    const double h = x / n;
    double sum = density(0) + density(x);
    for (int i = 1; i < n; ++i) sum += (i % 2 ? 4 : 2) * density(i * h);
    return 2 * c * sum * h / 3;
}

// The x with P(|T| <= x) = p, by bisection.
inline double StudentQuantile(double v, double p)
{
    double lo = 0;
    double hi = 1;
    while (TwoSidedProbability(v, hi) < p) hi *= 2;
    for (int i = 0; i < 60; ++i) {
        const double mid = (lo + hi) / 2;
        (TwoSidedProbability(v, mid) < p ? lo : hi) = mid;
    }
    return (lo + hi) / 2;
}

// Σ y ln(y/f) over the pairs with y > 0 and f > 0; `used` counts them.
inline long double DevianceSum(const double* y, const double* f, int n, int& used)
{
    used = 0;
    long double s = 0;
    for (int i = 0; i < n; ++i)
        if (y[i] > 0 && f[i] > 0) {
            s += static_cast<long double>(y[i]) * std::log(static_cast<long double>(y[i]) / f[i]);
            ++used;
        }
    return s;
}

// Nelder-Mead from x0 with initial steps `scale`; restarts from the best
// point until a restart no longer improves the value.
inline std::vector<double> Minimise(const std::function<double(const std::vector<double>&)>& f, std::vector<double> x0,
                                    const std::vector<double>& scale, double& best)
{
    const std::size_t n = x0.size();
    best = f(x0);
    for (int restart = 0; restart < 20; ++restart) {
        std::vector<std::vector<double>> p(n + 1, x0);
        std::vector<double> v(n + 1);
        for (std::size_t i = 0; i < n; ++i) p[i + 1][i] += scale[i];
        for (std::size_t i = 0; i <= n; ++i) v[i] = f(p[i]);
        for (int iteration = 0; iteration < 20000; ++iteration) {
            std::vector<std::size_t> order(n + 1);
            std::iota(order.begin(), order.end(), 0);
            std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return v[a] < v[b]; });
            const std::size_t lo = order[0], hi = order[n], second = order[n - 1];
            if (std::fabs(v[hi] - v[lo]) <= 1e-13 * (std::fabs(v[lo]) + 1e-300)) break;
            std::vector<double> centre(n, 0.0);
            for (std::size_t i = 0; i <= n; ++i)
                if (i != hi)
                    for (std::size_t k = 0; k < n; ++k) centre[k] += p[i][k] / n;
            auto along = [&](double t) {
                std::vector<double> x(n);
                for (std::size_t k = 0; k < n; ++k) x[k] = centre[k] + t * (p[hi][k] - centre[k]);
                return x;
            };
            std::vector<double> r = along(-1);
            const double fr = f(r);
            if (fr < v[lo]) {
                std::vector<double> e = along(-2);
                const double fe = f(e);
                if (fe < fr)
                    p[hi] = e, v[hi] = fe;
                else
                    p[hi] = r, v[hi] = fr;
            } else if (fr < v[second]) {
                p[hi] = r, v[hi] = fr;
            } else {
                std::vector<double> c = along(fr < v[hi] ? -0.5 : 0.5);
                const double fc = f(c);
                if (fc < std::min(fr, v[hi])) {
                    p[hi] = c, v[hi] = fc;
                } else {
                    for (std::size_t i = 0; i <= n; ++i)
                        if (i != lo) {
                            for (std::size_t k = 0; k < n; ++k) p[i][k] = p[lo][k] + 0.5 * (p[i][k] - p[lo][k]);
                            v[i] = f(p[i]);
                        }
                }
            }
        }
        const std::size_t lo = static_cast<std::size_t>(std::min_element(v.begin(), v.end()) - v.begin());
        const bool improved = v[lo] < best - 1e-12 * std::fabs(best);
        if (v[lo] < best) best = v[lo], x0 = p[lo];
        if (!improved && restart > 0) break;
    }
    return x0;
}

// The minimum of a function unimodal on [a, b] by golden section, to an
// interval of relative width `tolerance`.
inline double GoldenSection(const std::function<double(double)>& f, double a, double b, double tolerance)
{
    const double g = (std::sqrt(5.0) - 1) / 2;
    double c = b - g * (b - a), d = a + g * (b - a);
    double fc = f(c), fd = f(d);
    while (b - a > tolerance * std::fabs(a + b) / 2) {
        if (fc < fd) {
            b = d, d = c, fd = fc;
            c = b - g * (b - a), fc = f(c);
        } else {
            a = c, c = d, fc = fd;
            d = a + g * (b - a), fd = f(d);
        }
    }
    return (a + b) / 2;
}

// The inverse of the n x n row-major m by Gauss-Jordan with partial pivoting.
inline std::vector<double> Inverse(std::vector<double> m, int n)
{
    std::vector<double> inv(static_cast<std::size_t>(n) * n, 0.0);
    for (int i = 0; i < n; ++i) inv[i * n + i] = 1;
    for (int c = 0; c < n; ++c) {
        int pivot = c;
        for (int r = c + 1; r < n; ++r)
            if (std::fabs(m[r * n + c]) > std::fabs(m[pivot * n + c])) pivot = r;
        for (int k = 0; k < n; ++k)
            std::swap(m[c * n + k], m[pivot * n + k]), std::swap(inv[c * n + k], inv[pivot * n + k]);
        const double d = m[c * n + c];
        for (int k = 0; k < n; ++k) m[c * n + k] /= d, inv[c * n + k] /= d;
        for (int r = 0; r < n; ++r) {
            if (r == c) continue;
            const double factor = m[r * n + c];
            for (int k = 0; k < n; ++k)
                m[r * n + k] -= factor * m[c * n + k], inv[r * n + k] -= factor * inv[c * n + k];
        }
    }
    return inv;
}

}  // namespace reference
