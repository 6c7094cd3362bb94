#include "SysLib/Numerics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "SysLib/Errors.h"
#include "Messagerecorder.h"

namespace {

// The regularised incomplete beta function by its power series
// I_x(a, b) = x^a (1-x)^b / (a B(a, b)) * sum_n prod_k (a+b+k)/(a+1+k) x,
// in extended precision, taking the symmetric form above the mean so that
// the series converges. An algorithm of its own, to check the continued
// fraction against.
long double SeriesIncompleteBeta(long double a, long double b, long double x)
{
    if (x <= 0) return 0;
    if (x >= 1) return 1;
    if (x > (a + 1) / (a + b + 2)) return 1 - SeriesIncompleteBeta(b, a, 1 - x);
    long double term = 1;
    long double sum = 1;
    for (int n = 0; n < 2000000 && term > 1e-22L * sum; ++n) {
        term *= (a + b + n) / (a + 1 + n) * x;
        sum += term;
    }
    const long double logPrefix =
        std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) + a * std::log(x) + b * std::log1p(-x) - std::log(a);
    return std::exp(logPrefix) * sum;
}

long double SeriesFTail(int d1, int d2, long double F)
{
    return SeriesIncompleteBeta(d2 / 2.0L, d1 / 2.0L, d2 / (d2 + d1 * F));
}

double Square2(void*, double x)
{
    return x * x - 2;
}

struct TCountingLine {
    int calls = 0;
    double root = 0;
};

double CountingLine(void* data, double x)
{
    auto* line = static_cast<TCountingLine*>(data);
    ++line->calls;
    return x - line->root;
}

double FromBits(std::uint64_t bits)
{
    double x = 0;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

}  // namespace

TEST(RootFinder, HalvesTheBracketToTheRelativeTolerance)
{
    const double root = EquationRootByIntervalDivision(1e-12, Square2, nullptr, 1, 2);
    EXPECT_NEAR(root, std::sqrt(2.0), 4e-12);
    EXPECT_EQ(LibErrorState.Code, 0);
}

TEST(RootFinder, AnEndThatIsARootIsReturnedWithoutHalving)
{
    TCountingLine line{0, 3};
    EXPECT_EQ(EquationRootByIntervalDivision(1e-9, CountingLine, &line, 3, 10), 3);
    EXPECT_EQ(line.calls, 2);
    line = {0, 10};
    EXPECT_EQ(EquationRootByIntervalDivision(1e-9, CountingLine, &line, 3, 10), 10);
    EXPECT_EQ(line.calls, 2);
}

TEST(RootFinder, NoSignChangeGivesTheMidpointAndCode139)
{
    TCountingLine line{0, -5};
    EXPECT_EQ(EquationRootByIntervalDivision(1e-9, CountingLine, &line, 1, 4), 2.5);
    EXPECT_EQ(LibErrorState.Code, 139);
    EXPECT_EQ(LibErrorState.FunctionName, "EquationRootByIntervalDivision");
}

TEST(RootFinder, AToleranceBelowTheDoubleResolutionStillEnds)
{
    TCountingLine line{0, 1.0 / 3.0};
    const double root = EquationRootByIntervalDivision(0, CountingLine, &line, 0, 1);
    EXPECT_NEAR(root, 1.0 / 3.0, 1e-15);
    EXPECT_LT(line.calls, 200);
}

TEST(LnGamma, FollowsTheLogGammaFunctionToSinglePrecision)
{
    // Both branches and both argument reductions, against the C library.
    const double xs[] = {0.05, 0.5,  0.999, 1.0,  1.5,  2.0,  2.5,   7.25, 12.9,
                         13.0, 13.5, 17.0,  22.0, 22.5, 50.0, 500.5, 1e5};
    for (double x : xs) {
        const double expected = std::lgamma(x);
        EXPECT_NEAR(LnGamma(x), expected, 2e-6 + 2e-7 * std::fabs(expected)) << x;
    }
}

TEST(LnGamma, ThirteenIsTheLogarithmOfTwelveFactorialAsAFloat)
{
    // 13 is reduced to 2, where the series term vanishes: what remains is
    // ln 12! as accumulated in single precision.
    EXPECT_EQ(LnGamma(13), 19.987215042114258);
    EXPECT_EQ(LnGamma(13), static_cast<double>(std::log(479001600.0f)));
}

TEST(IncompleteBeta, ClosedFormsAndEnds)
{
    struct TCase {
        double a, b, x, expected;
    };
    const TCase cases[] = {
        {1, 3, 0.2, 1 - std::pow(0.8, 3)},
        {2.5, 1, 0.7, std::pow(0.7, 2.5)},
        {2, 2, 0.3, 3 * 0.09 - 2 * 0.027},
        {2, 2, 0.9, 3 * 0.81 - 2 * 0.729},  // the symmetric branch
        {0.5, 0.5, 0.25, 2 / M_PI * std::asin(0.5)},
        {4, 7, 0, 0},
        {4, 7, 1, 1},
    };
    for (const TCase& c : cases) {
        LibErrorState.Code = 99;
        EXPECT_NEAR(IncompleteBeta(c.a, c.b, c.x), c.expected, 1e-6) << c.a << " " << c.b << " " << c.x;
        EXPECT_EQ(LibErrorState.Code, 0);
    }
}

TEST(IncompleteBeta, AnArgumentOutsideTheUnitIntervalIsRefused)
{
    for (double x : {1.5, -0.1, std::nan("")}) {
        EXPECT_EQ(IncompleteBeta(2, 3, x), 0) << x;
        EXPECT_EQ(LibErrorState.Code, 4);
        EXPECT_EQ(LibErrorState.FunctionName, "IncompleteBeta");
        EXPECT_EQ(LibErrorState.Detail, "Error input argument x");
    }
}

TEST(IncompleteBeta, AContinuedFractionThatDoesNotConvergeWarnsAndGoesOn)
{
    TMessageRecorder recorder;
    const double value = betacf(1e7, 1e7, 0.5);
    ASSERT_EQ(recorder.Boxes.size(), 1u);
    EXPECT_EQ(recorder.Boxes[0].Text, "a or b too big, or MAXIT too small in betacf");
    EXPECT_EQ(recorder.Boxes[0].Icon, rtl::TMsgIcon::Warning);
    EXPECT_EQ(recorder.Beeps, 1);
    EXPECT_TRUE(std::isfinite(value));
}

TEST(FDistribution, TailAndQuantileForTwoNumeratorDegrees)
{
    // With two numerator degrees the tail is (1 + 2F/d2)^(-d2/2).
    EXPECT_NEAR(FDistributionTail(2, 100, 1), std::pow(1.02, -50), 1e-9);
    EXPECT_NEAR(FDistributionQuantile(2, 100, 0.33), 1.1210453, 1e-6);
    for (double p : {0.5, 0.33, 0.05, 1e-4}) {
        const double closed = 50 * (std::pow(p, -0.02) - 1);
        EXPECT_NEAR(FDistributionQuantile(2, 100, p), closed, 1e-6 * closed) << p;
    }
}

TEST(FDistribution, QuantilesAgreeWithASeriesOfTheIncompleteBeta)
{
    // Instead of a second root search, the independent tail is evaluated a
    // relative step on either side of each quantile: p must lie in between.
    // The step is 1e-5, not the root finder's 1e-7: LnGamma keeps ln of its
    // reduction factor in single precision, which moves the tail by up to a
    // few parts in a million where a half degree of freedom lies between 1
    // and 22 (d1 = 1 with d2 = 34 is off by 5.3e-6); elsewhere the quantiles
    // agree to 1e-6.
    TMessageRecorder recorder;
    const int dofs[] = {1, 2, 3, 4, 5, 7, 10, 13, 17, 21, 25, 26, 27, 34, 45, 100, 333, 1000};
    const double probabilities[] = {0.5, 0.33, 0.2, 0.1, 0.05, 0.01, 0.001};
    for (int d1 : dofs)
        for (int d2 : dofs)
            for (double p : probabilities) {
                const double F = FDistributionQuantile(d1, d2, p);
                ASSERT_EQ(LibErrorState.Code, 0);
                const long double below = SeriesFTail(d1, d2, F * (1 - 1e-5L));
                const long double above = SeriesFTail(d1, d2, F * (1 + 1e-5L));
                EXPECT_TRUE(below >= p && p >= above) << "d1=" << d1 << " d2=" << d2 << " p=" << p << " F=" << F;
                if (d1 > 45 && d2 > 45) {
                    // Beyond LnGamma's single-precision range.
                    EXPECT_TRUE(SeriesFTail(d1, d2, F * (1 - 1e-6L)) >= p && p >= SeriesFTail(d1, d2, F * (1 + 1e-6L)))
                        << "d1=" << d1 << " d2=" << d2 << " p=" << p << " F=" << F;
                }
            }
    EXPECT_TRUE(recorder.Boxes.empty());
}

TEST(FDistribution, QuantileRefusesArgumentsWithoutASolution)
{
    struct TCase {
        int d1, d2;
        double p;
        const char* detail;
    };
    const TCase cases[] = {
        {2, 10, 0, "Probability must lie between 0 and 1"},
        {2, 10, 1, "Probability must lie between 0 and 1"},
        {2, 10, 1.5, "Probability must lie between 0 and 1"},
        {2, 10, std::nan(""), "Probability must lie between 0 and 1"},
        {0, 10, 0.5, "Degrees of freedom must be positive"},
        {2, -3, 0.5, "Degrees of freedom must be positive"},
    };
    for (const TCase& c : cases) {
        EXPECT_TRUE(std::isnan(FDistributionQuantile(c.d1, c.d2, c.p))) << c.detail;
        EXPECT_EQ(LibErrorState.Code, 4);
        EXPECT_EQ(LibErrorState.FunctionName, "FDistributionQuantile");
        EXPECT_EQ(LibErrorState.Detail, c.detail);
    }
    EXPECT_TRUE(std::isnan(ExhaustiveSearchThreshold(2, 0, 0.67, 1.0)));
    EXPECT_EQ(LibErrorState.Code, 4);
}

TEST(FDistribution, ExhaustiveSearchThresholdScalesTheMinimum)
{
    // n = 2: the quantile has a closed form (see above).
    const double F = 50 * (std::pow(0.33, -0.02) - 1);
    EXPECT_NEAR(ExhaustiveSearchThreshold(2, 100, 0.67, 3.0), 3.0 * (1 + 2 * F / 100), 1e-8);
}

TEST(Mantissa, TruncationAndRoundingTouchOnlyTheDiscardedDigits)
{
    const double tiny = FromBits(0x3FF0000000000001ull);  // 1 + 2^-52
    EXPECT_EQ(TruncateMantissa(5, 1 + 1e-7), 1.0);
    EXPECT_EQ(RoundUpMantissa(5, 1.0), 1.0);
    EXPECT_EQ(RoundUpMantissa(5, tiny), 1.0000009536743162);
    EXPECT_EQ(RoundUpMantissa(5, tiny), 1 + 4294967295.0 * std::ldexp(1.0, -52));
    // Fewer than five digits act as five; thirteen and more change nothing.
    EXPECT_EQ(RoundUpMantissa(2, tiny), RoundUpMantissa(5, tiny));
    EXPECT_EQ(TruncateMantissa(13, 1 + 1e-7), 1 + 1e-7);
    EXPECT_EQ(RoundUpMantissa(20, tiny), tiny);
    // Twelve digits: the lowest hexadecimal digit only.
    EXPECT_EQ(TruncateMantissa(12, FromBits(0x400921FB54442D18ull)), FromBits(0x400921FB54442D10ull));
    EXPECT_EQ(RoundUpMantissa(12, FromBits(0x400921FB54442D18ull)), FromBits(0x400921FB54442D1Full));
    // The sign and the upper word stay: negative values move towards zero.
    EXPECT_EQ(TruncateMantissa(5, FromBits(0xBFF00000FFFFFFFFull)), -1.0);
    EXPECT_EQ(RoundUpMantissa(6, FromBits(0xC000000000000100ull)), FromBits(0xC00000000FFFFFFFull));
    EXPECT_EQ(RoundUpMantissa(6, FromBits(0xC000000010000000ull)), FromBits(0xC000000010000000ull));
}
