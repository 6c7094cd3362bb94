#pragma once
// Statistical numerics of the support library: a bisection root finder, the
// logarithm of the gamma function, the regularised incomplete beta function,
// the upper tail and quantile of the F distribution, the criterion threshold
// of the exhaustive confidence-interval search, and two functions that trim
// the mantissa of a double.
//
// The functions report problems through LibErrorState (Errors.h) and never
// raise; callers that need an exception test the record afterwards.

#include <limits>

// The fitting code keeps its intermediate results in the x87 80-bit extended
// type (a 64-bit mantissa); results that depend on it, such as the damping
// factor passing its maximum after a fixed number of increases, assume it.
static_assert(std::numeric_limits<long double>::digits == 64, "long double must be the 80-bit x87 extended type");

// The function type of the root finder: data is handed through untouched.
using TRootFunction = double (*)(void* data, double x);

// A root of f between a and b by halving the bracket until its width,
// relative to b (to a while b is 0), is at most tolerance. f(b) or f(a) equal
// to 0 returns that end at once. Without a sign change between the ends
// LibErrorState.Code becomes 139 and the midpoint is returned. The halving
// also ends when the bracket can no longer shrink in double precision, so a
// tolerance below the resolution of the numbers cannot hang the caller.
double EquationRootByIntervalDivision(double tolerance, TRootFunction f, void* data, double a, double b);

// ln Γ(x) for x > 0. The reduction factor, its logarithm and the series
// variables are single precision, so the result carries about seven
// significant digits (LnGamma(13) is ln 12! rounded to a float).
double LnGamma(double x);

// The regularised incomplete beta function I_x(a, b) for a, b > 0. An x
// outside [0, 1] (or not a number) gives 0 with LibErrorState.Code 4 and the
// detail "Error input argument x".
double IncompleteBeta(double a, double b, double x);
// The continued fraction of the incomplete beta function (modified Lentz, at
// most 120 terms). When it does not converge a warning box says so and the
// last approximation is returned.
double betacf(double a, double b, double x);

// Probability that an F-distributed variable with (d1, d2) degrees of freedom
// exceeds F.
double FDistributionTail(int d1, int d2, double F);
// The F value whose upper-tail probability is p. p must lie strictly between
// 0 and 1 and both degrees of freedom must be positive; otherwise the result
// is NaN with LibErrorState.Code 4 and a detail that says which argument is
// wrong.
double FDistributionQuantile(int d1, int d2, double p);
// The criterion value below which a parameter value lies inside the
// confidence region of the exhaustive search:
// chi2min × (1 + n/dof × F quantile of (n, dof) at the tail 1 - probability).
// Fails like FDistributionQuantile (NaN and LibErrorState set).
double ExhaustiveSearchThreshold(int n, int dof, double probability, double chi2min);

// The 52-bit fraction of a double is 13 hexadecimal digits. Both functions
// keep `digits` of them (13 or more: x unchanged; fewer than 5 count as 5)
// and change only the lower 32-bit word of the double, so they never carry
// into the kept digits nor touch sign and exponent.
// TruncateMantissa clears the discarded bits (towards zero).
double TruncateMantissa(int digits, double x);
// RoundUpMantissa sets all discarded bits when any of them is set, which
// lifts the magnitude to just below the next step of the kept digits.
double RoundUpMantissa(int digits, double x);
