#include "SysLib/Numerics.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "SysLib/Errors.h"
#include "SysLib/Messages.h"

namespace {

// Halving two doubles reaches neighbouring numbers after at most about 2100
// steps; the cap only guards against a function whose sign flickers.
constexpr int MaxHalvings = 10000;
// The bracket of the F quantile grows tenfold per step; past about 310 steps
// the upper end is infinite and the tail there is 0.
constexpr int MaxBracketWidenings = 400;

// Chebyshev coefficients c1..c18 of ln Γ on [1, 2], single precision.
constexpr float LnGammaChebyshev[18] = {
    -0.07611416f,  0.008432325f,  -0.0010794938f,  0.00014900748f, -0.0000215124f, 3.197933e-6f,
    -4.851693e-7f, 7.4714876e-8f, -1.16382965e-8f, 1.8294004e-9f,  -2.896918e-10f, 4.6157e-11f,
    -7.3928e-12f,  1.1894e-12f,   -1.921e-13f,     3.11e-14f,      -5.1e-15f,      8e-16f,
};

struct TQuantileData {
    int D1;
    int D2;
    double P;
};

double QuantileEquation(void* data, double x)
{
    const auto* q = static_cast<const TQuantileData*>(data);
    return FDistributionTail(q->D1, q->D2, x) - q->P;
}

double RelativeWidth(double a, double b, bool& defined)
{
    defined = true;
    if (b != 0) return std::fabs((a - b) / b);
    if (a != 0) return std::fabs((a - b) / a);
    defined = false;
    return 0;
}

// The lower 32-bit word of the double holds the lowest 8 of the 13
// hexadecimal fraction digits; the mask covers the digits beyond `digits`.
bool MantissaMask(int digits, std::uint32_t& mask)
{
    if (digits >= 13) return false;
    if (digits < 5) digits = 5;
    const int bits = 4 * (13 - digits);
    mask = bits >= 32 ? 0xFFFFFFFFu : ((std::uint32_t{1} << bits) - 1u);
    return true;
}

}  // namespace

double EquationRootByIntervalDivision(double tolerance, TRootFunction f, void* data, double a, double b)
{
    double fb = f(data, b);
    double fa = f(data, a);
    LibErrorState.Code = 0;
    if (fb == 0) return b;
    if (fa == 0) return a;
    if (fa * fb > 0) {
        LibErrorState.Code = leInvalidInterval;
        LibErrorState.FunctionName = "EquationRootByIntervalDivision";
        return (a + b) / 2;
    }
    bool defined = true;
    double rel = b != 0 ? std::fabs((a - b) / b) : std::fabs((a - b) / a);
    for (int step = 0; rel > tolerance && step < MaxHalvings; ++step) {
        const double m = (a + b) / 2;
        // Neighbouring doubles: the bracket cannot shrink any further.
        if (m == a || m == b) break;
        const double fm = f(data, m);
        const double product = fm * fb;
        if (product > 0) {
            b = m;
            fb = fm;
        } else if (product < 0) {
            a = m;
            fa = fm;
        } else {
            break;
        }
        rel = RelativeWidth(a, b, defined);
        if (!defined) break;
    }
    return (a + b) / 2;
}

double LnGamma(double x)
{
    if (x > 13) {
        // Stirling series, after lifting x above 22 so that it converges fast.
        float p = 1;
        while (x <= 22) {
            p = static_cast<float>(p / x);
            x = x + 1;
        }
        const float t = static_cast<float>(-1 / (x * x));
        const float lnP = std::log(p);
        return (x - 0.5) * std::log(x) - x + lnP + 0.918938533204672 +
               ((((0.000595238095238095 * t + 0.000793650793650794) * t + 0.00277777777777778) * t +
                 0.0833333333333333) /
                x);
    }
    // Chebyshev series on [1, 2], after moving x there by the recurrence.
    float p = 1;
    if (x < 1) {
        p = static_cast<float>(1 / x);
        x = x + 1;
    } else {
        while (x > 2) {
            x = x - 1;
            p = static_cast<float>(p * x);
        }
    }
    const float z = static_cast<float>(2 * x - 3);
    const float w = 2 * z;
    float current = 0;
    float previous = 0;
    for (int k = 17; k >= 0; --k) {
        // Each step is evaluated wider and rounded when it is stored.
        const float next = static_cast<float>(static_cast<double>(w) * current + LnGammaChebyshev[k] - previous);
        previous = current;
        current = next;
    }
    const float lnP = std::log(p);
    return (current * z + 0.491415393029387 - previous) * (x - 1) * (x - 2) + lnP;
}

double betacf(double a, double b, double x)
{
    constexpr int MaxIterations = 120;
    constexpr double Epsilon = 3e-9;
    constexpr double Floor = 1e-50;
    const auto floored = [](double v) { return std::fabs(v) < Floor ? Floor : v; };

    const double qab = a + b;
    const double qap = a + 1;
    const double qam = a - 1;
    double c = 1;
    double d = 1 / floored(1 - qab * x / qap);
    double h = d;
    for (int m = 1; m <= MaxIterations; ++m) {
        const int m2 = 2 * m;
        double aa = m * (b - m) * x / ((qam + m2) * (a + m2));
        d = 1 / floored(1 + aa * d);
        c = floored(1 + aa / c);
        h *= d * c;
        aa = -(a + m) * (qab + m) * x / ((a + m2) * (qap + m2));
        d = 1 / floored(1 + aa * d);
        c = floored(1 + aa / c);
        const double delta = d * c;
        h *= delta;
        if (std::fabs(delta - 1) < Epsilon) return h;
    }
    ShowWarning("a or b too big, or MAXIT too small in betacf", true);
    return h;
}

double IncompleteBeta(double a, double b, double x)
{
    LibErrorState.Enter("IncompleteBeta");
    // Written as a negated range test so that NaN is refused as well.
    if (!(x >= 0 && x <= 1)) {
        LibErrorState.Fail(leInvalidArguments, "Error input argument x");
        return 0;
    }
    const double bt = (x == 0 || x == 1)
                          ? 0.0
                          : std::exp(LnGamma(a + b) - LnGamma(a) - LnGamma(b) + a * std::log(x) + b * std::log(1 - x));
    // The continued fraction converges fast only below the mean of the
    // distribution; above it the symmetry I_x(a, b) = 1 - I_{1-x}(b, a) is used.
    const double result = x < (a + 1) / (a + b + 2) ? bt * betacf(a, b, x) / a : 1 - bt * betacf(b, a, 1 - x) / b;
    LibErrorState.Succeed();
    return result;
}

double FDistributionTail(int d1, int d2, double F)
{
    return IncompleteBeta(d2 / 2.0, d1 / 2.0, d2 / (d2 + d1 * F));
}

double FDistributionQuantile(int d1, int d2, double p)
{
    // Outside these ranges the tail never crosses p and the bracket would
    // grow for ever.
    if (d1 <= 0 || d2 <= 0) {
        LibErrorState.Enter("FDistributionQuantile");
        LibErrorState.Fail(leInvalidArguments, "Degrees of freedom must be positive");
        return std::nan("");
    }
    if (!(p > 0 && p < 1)) {
        LibErrorState.Enter("FDistributionQuantile");
        LibErrorState.Fail(leInvalidArguments, "Probability must lie between 0 and 1");
        return std::nan("");
    }
    TQuantileData data{d1, d2, p};
    double lo = 0;
    double hi = 1;
    double gLo = QuantileEquation(&data, lo);
    double gHi = QuantileEquation(&data, hi);
    int widenings = 0;
    while (gLo * gHi > 0) {
        if (++widenings > MaxBracketWidenings) {
            LibErrorState.Enter("FDistributionQuantile");
            LibErrorState.Fail(leInvalidInterval, "No F value has the upper-tail probability asked for");
            return std::nan("");
        }
        lo = hi;
        hi = 10 * hi;
        gLo = QuantileEquation(&data, lo);
        gHi = QuantileEquation(&data, hi);
    }
    // The upper end goes first, so the tolerance is relative to the lower end
    // (to the upper end while the lower one is 0).
    return EquationRootByIntervalDivision(1e-7, QuantileEquation, &data, hi, lo);
}

double ExhaustiveSearchThreshold(int n, int dof, double probability, double chi2min)
{
    const double quantile = FDistributionQuantile(n, dof, 1 - probability);
    return (n * quantile / dof + 1) * chi2min;
}

double TruncateMantissa(int digits, double x)
{
    std::uint32_t mask = 0;
    if (!MantissaMask(digits, mask)) return x;
    std::uint64_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    bits &= ~std::uint64_t{mask};
    std::memcpy(&x, &bits, sizeof bits);
    return x;
}

double RoundUpMantissa(int digits, double x)
{
    std::uint32_t mask = 0;
    if (!MantissaMask(digits, mask)) return x;
    std::uint64_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    if ((bits & mask) == 0) return x;
    bits |= mask;
    std::memcpy(&x, &bits, sizeof bits);
    return x;
}
