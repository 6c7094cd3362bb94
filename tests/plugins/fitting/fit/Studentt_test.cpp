// The Student-t quantile of the confidence intervals against direct
// integration of the density, the gamma function, and refusals.

#include <gtest/gtest.h>

#include <cmath>

#include "plugins/fitting/Mlecriterion.h"
#include "Reference.h"
#include "rtl/Exceptions.h"

namespace {

// The criterion with its degrees of freedom set by the test.
class TQuantileCriterion : public TMLEMultiNomialCriterion {
public:
    int Dof = 10;
    int GetDegreesOfFreedom(int) override { return Dof; }
};

TEST(StudentQuantile, MatchesDirectIntegrationOverDegreesOfFreedomAndProbabilities)
{
    TQuantileCriterion criterion;
    for (int v : {1, 5, 10, 30, 96, 1000, 100000})
        for (double p : {0.5, 0.67, 0.95, 0.99}) {
            criterion.Dof = v;
            criterion.CIProbability = p;
            const double q = static_cast<double>(criterion.GetCIQuantile(3));
            const double expected = reference::StudentQuantile(v, p);
            const double tolerance = p < 0.99 ? 1e-5 : 5e-5;
            EXPECT_NEAR(q / expected, 1.0, tolerance) << "v = " << v << ", p = " << p;
            EXPECT_EQ(criterion.DegreesOfFreedom, v);
            EXPECT_DOUBLE_EQ(criterion.HalfAlpha, (1 - p) / 2);
        }
    criterion.Dof = 10;
    criterion.CIProbability = 0.95;
    EXPECT_NEAR(static_cast<double>(criterion.GetCIQuantile(0)), 2.228139, 2e-6);
    // One degree of freedom is the Cauchy distribution: its 0.5 quantile is 1.
    criterion.Dof = 1;
    criterion.CIProbability = 0.5;
    EXPECT_NEAR(static_cast<double>(criterion.GetCIQuantile(0)), 1.0, 2e-6);
}

TEST(StudentQuantile, RefusesWithoutDegreesOfFreedomAndEndsAtEveryProbability)
{
    TQuantileCriterion criterion;
    for (int v : {0, -1, -100}) {
        criterion.Dof = v;
        EXPECT_THROW(criterion.GetCIQuantile(2), rtl::Exception) << v;
    }
    // The edges of the probability range end too: far out for 1 (there is
    // no finite quantile), at 0 for 0.
    criterion.Dof = 10;
    criterion.CIProbability = 1;
    const double far = static_cast<double>(criterion.GetCIQuantile(2));
    EXPECT_TRUE(std::isfinite(far) && far > 100) << far;
    criterion.CIProbability = 0;
    EXPECT_NEAR(static_cast<double>(criterion.GetCIQuantile(2)), 0, 1e-5);
}

TEST(StudentQuantile, GammaFunctionAndNumericsAgreeWithTheStandardLibrary)
{
    for (double x : {0.5, 1.0, 1.5, 2.0, 3.7, 10.5, 21.9, 22.5, 40.0})
        EXPECT_NEAR(GammaFunction(x) / std::tgamma(x), 1.0, 1e-8) << x;
    // Below 0.5 by reflection.
    EXPECT_NEAR(GammaFunction(0.25) / std::tgamma(0.25), 1.0, 1e-8);

    auto square = [](void*, double x) { return x * x; };
    EXPECT_NEAR(SimpsonIntegral(100, 1e-9, square, nullptr, 0, 3), 9.0, 1e-9);
    EXPECT_EQ(SimpsonIntegral(100, 1e-9, square, nullptr, 2, 2), 0.0);

    // A root of x^3 - 2 in [0, 1000].
    auto cubic = [](void*, double x) { return x * x * x - 2; };
    auto slope = [](void*, double x) { return 3 * x * x; };
    auto tolerance = [](void*, double) { return 1e-10; };
    double lo = 0, hi = 1000;
    EXPECT_TRUE(BracketedEquationRoot(lo, hi, tolerance, slope, cubic, nullptr));
    EXPECT_NEAR((lo + hi) / 2, std::cbrt(2.0), 1e-9);
    // No sign change: the search still ends.
    auto positive = [](void*, double x) { return x * x + 1; };
    lo = 0, hi = 10;
    BracketedEquationRoot(lo, hi, tolerance, slope, positive, nullptr);
}

}  // namespace
