// The burst computations against computations written here: the Lee filter
// out of place with the variance as E[y^2] - a^2, the automatic selection
// against bursts read off hand-made traces, and the channel choice of the
// photon count.

#include "views/rules/Burstroutines.h"

#include "session/Tdsinfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace {

// Out-of-place Lee filter: a separate output, the variance by E[y^2] - a^2.
std::vector<double> LeeReference(const std::vector<double>& y, int lo, int hi, int w)
{
    double sum = 0, squares = 0;
    for (int k = lo; k <= hi; ++k) {
        sum += y[k];
        squares += y[k] * y[k];
    }
    const double count = hi - lo + 1;
    const double noise = squares / count - (sum / count) * (sum / count);
    std::vector<double> out;
    const int n = static_cast<int>(y.size());
    for (int j = w; j < n - w; ++j) {
        double s = 0, q = 0;
        for (int k = j - w; k <= j + w; ++k) {
            s += y[k];
            q += y[k] * y[k];
        }
        const double a = s / (2 * w + 1);
        const double v = std::max(0.0, q / (2 * w + 1) - a * a);
        out.push_back(v + noise > 1e-12 ? a + v / (v + noise) * (y[j] - a) : a);
    }
    return out;
}

TEST(LeeFilter, MatchesOutOfPlaceFilterAndDropsTheEdges)
{
    std::vector<double> y;
    std::vector<double> x;
    for (int k = 0; k < 40; ++k) {
        x.push_back(0.5 * k);
        // Noise, a step and a spike.
        y.push_back((k % 3) * 1.5 + (k >= 20 ? 30.0 : 0.0) + (k == 27 ? 25.0 : 0.0));
    }
    struct TCase {
        int lo, hi, w;
    } cases[] = {{0, 15, 3}, {0, 1, 1}, {2, 9, 5}, {30, 39, 2}};
    for (const TCase& c : cases) {
        std::vector<double> fx = x, fy = y;
        const int count = views::LeeFilter(fx.data(), fy.data(), c.lo, c.hi, c.w, 40);
        const std::vector<double> expected = LeeReference(y, c.lo, c.hi, c.w);
        ASSERT_EQ(count, 40 - 2 * c.w);
        ASSERT_EQ(static_cast<int>(expected.size()), count);
        for (int j = 0; j < count; ++j) {
            EXPECT_NEAR(fy[j], expected[j], 1e-9) << "lo " << c.lo << " w " << c.w << " point " << j;
            EXPECT_EQ(fx[j], x[j + c.w]);
        }
    }
}

TEST(LeeFilter, ConstantWindowKeepsItsMeanAndWidthIsBounded)
{
    // A constant trace: window variance and noise are both 0, the quotient
    // is taken as 0 and every point keeps the mean (no NaN).
    std::vector<double> x = {0, 1, 2, 3, 4, 5, 6};
    std::vector<double> y(7, 4.0);
    int count = views::LeeFilter(x.data(), y.data(), 0, 6, 1, 7);
    ASSERT_EQ(count, 5);
    for (int j = 0; j < count; ++j) EXPECT_EQ(y[j], 4.0);

    // A half width beyond the trace is bounded to (n - 1) / 2: one point,
    // never a negative count.
    std::vector<double> x2 = {0, 1, 2, 3, 4};
    std::vector<double> y2 = {1, 2, 3, 4, 5};
    count = views::LeeFilter(x2.data(), y2.data(), 0, 4, 20, 5);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(views::BoundedFilterHalfWidth(20, 5), 2);
    EXPECT_EQ(x2[0], 2.0);
    EXPECT_NEAR(y2[0], LeeReference({1, 2, 3, 4, 5}, 0, 4, 2)[0], 1e-12);
}

TEST(LeeFilter, RefusesBadNoiseRanges)
{
    std::vector<double> x(5, 0.0), y(5, 1.0);
    EXPECT_EQ(views::LeeFilter(x.data(), y.data(), 0, 4, 1, 0), 0);
    EXPECT_EQ(views::LeeFilter(x.data(), y.data(), 2, 2, 1, 5), 0);  // hi <= lo
    EXPECT_EQ(views::LeeFilter(x.data(), y.data(), 3, 1, 1, 5), 0);
    EXPECT_EQ(views::LeeFilter(x.data(), y.data(), 0, 5, 1, 5), 0);  // hi would read past the trace
    EXPECT_EQ(views::LeeFilter(x.data(), y.data(), 6, 7, 1, 5), 0);
}

// Points starting at 0, 1, 2, 3, 4 s: a range takes the points from the
// first that starts at or after its begin to the last that starts at or
// before its end; fewer than two such points are no noise estimate.
TEST(FilterBackgroundPoints, Table)
{
    const std::vector<double> x = {0, 1, 2, 3, 4};
    struct TCase {
        double Begin, End;
        std::optional<std::pair<int, int>> Expected;
    };
    const TCase cases[] = {
        {0.5, 3.5, std::make_pair(1, 3)}, {1, 3, std::make_pair(1, 3)}, {-5, 10, std::make_pair(0, 4)},
        {0.5, 2.5, std::make_pair(1, 2)}, {1.1, 1.9, std::nullopt},     {1.1, 2.0, std::nullopt},
        {0.5, 1.5, std::nullopt},         {3.5, 1.5, std::nullopt},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(views::FilterBackgroundPoints(x.data(), 5, c.Begin, c.End), c.Expected) << c.Begin << ".." << c.End;
    EXPECT_EQ(views::FilterBackgroundPoints(x.data(), 1, -1, 10), std::nullopt);
}

// Bars stand on 0: the axis spans 0 and the values, 3% of their span beyond.
// A time-lag trace has at most 2,000,000 points, as every trace.
TEST(LeastPhotonsPerPoint, Table)
{
    struct TCase {
        double Photons;
        int Least;
    };
    const TCase cases[] = {
        {0, 5}, {1e6, 5}, {1e7, 5}, {1e7 + 1, 6}, {5.5e7, 28}, {2e10, 10000}, {2e10 + 1, 10001}, {1e300, 2147483647},
    };
    for (const TCase& c : cases) {
        const int least = views::LeastPhotonsPerPoint(c.Photons, 5);
        EXPECT_EQ(least, c.Least) << c.Photons;
        if (c.Least < 2147483647) {
            EXPECT_LE(std::floor(c.Photons / least), 2000000) << c.Photons;
        }
    }
}

TEST(BarAxisRange, Table)
{
    struct TCase {
        std::vector<double> Values;
        double Low, High;
    };
    const TCase cases[] = {
        {{1, 3}, 0, 3 + 0.03 * 3},
        {{-2, 2}, -2 - 0.03 * 4, 2 + 0.03 * 4},
        {{-1, -3}, -3 - 0.03 * 3, 0},
        {{5, 5}, 0, 5 + 0.03 * 5},
        {{}, 0, 1.03},
        {{0, 0}, 0, 1.03},
    };
    for (const TCase& c : cases) {
        const auto [low, high] = views::BarAxisRange(c.Values);
        EXPECT_DOUBLE_EQ(low, c.Low) << c.Values.size();
        EXPECT_DOUBLE_EQ(high, c.High) << c.Values.size();
    }
}

TEST(SelectBursts, Table)
{
    // Bins of 0.1 s; the values are photons per bin.
    const std::vector<double> x = {0.0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9};
    const std::vector<double> y = {1, 9, 8, 1, 1, 7, 1, 9, 9, 9};
    struct TCase {
        const char* name;
        views::TBurstSearch search;
        std::vector<views::TBurst> expected;
    } cases[] = {
        // Three runs; the last still open at the end ends where the trace
        // ends (1.0), not at the start of its last bin, and counts 27.
        {"band 5..10", {0, 1.0, 5, 10, 1, 0, 1.0}, {{0.1, 0.3, 17}, {0.5, 0.6, 7}, {0.7, 1.0, 27}}},
        // A run below the minimum photon count is dropped.
        {"min 10", {0, 1.0, 5, 10, 10, 0, 1.0}, {{0.1, 0.3, 17}, {0.7, 1.0, 27}}},
        // All in band: one burst over the whole trace.
        {"all", {0, 1.0, 0, 100, 1, 0, 1.0}, {{0.0, 1.0, 55}}},
        // Time lag: k points of N photons count N k.
        {"time lag", {0, 1.0, 5, 10, 1, 200, 1.0}, {{0.1, 0.3, 400}, {0.5, 0.6, 200}, {0.7, 1.0, 600}}},
        // Range 0.15 .. 0.85: bins 2..7 lie wholly inside; the run open at
        // 0.7 ends at bin 8's start with bin 7 counted.
        {"range", {0.15, 0.85, 5, 10, 1, 0, 1.0}, {{0.2, 0.3, 8}, {0.5, 0.6, 7}, {0.7, 0.8, 9}}},
        // Nothing in band.
        {"none", {0, 1.0, 50, 60, 1, 0, 1.0}, {}},
    };
    for (const TCase& c : cases) {
        const std::vector<views::TBurst> bursts = views::SelectBursts(x.data(), y.data(), 10, c.search);
        ASSERT_EQ(bursts.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < bursts.size(); ++i) {
            EXPECT_DOUBLE_EQ(bursts[i].Begin, c.expected[i].Begin) << c.name << " " << i;
            EXPECT_DOUBLE_EQ(bursts[i].End, c.expected[i].End) << c.name << " " << i;
            EXPECT_EQ(bursts[i].Photons, c.expected[i].Photons) << c.name << " " << i;
        }
    }
}

TEST(SelectBursts, IntensityPhotonsAreTruncatedAsTheyAddUp)
{
    const std::vector<double> x = {0, 1, 2, 3};
    const std::vector<double> y = {0, 1.6, 1.6, 0};
    // 1.6 -> 1, 1 + 1.6 -> 2.
    const auto bursts = views::SelectBursts(x.data(), y.data(), 4, {0, 4, 1, 2, 1, 0, 4});
    ASSERT_EQ(bursts.size(), 1u);
    EXPECT_EQ(bursts[0].Photons, 2);
}

TEST(SelectBursts, FewerThanTwoPointsSelectNothing)
{
    const double x[] = {0.0};
    const double y[] = {5.0};
    EXPECT_TRUE(views::SelectBursts(x, y, 1, {0, 1, 0, 10, 1, 0, 1}).empty());
    EXPECT_TRUE(views::SelectBursts(x, y, 0, {0, 1, 0, 10, 1, 0, 1}).empty());
    EXPECT_FALSE(views::TraceLimits(x, 1).has_value());
    const double two[] = {1.0, 1.5};
    const auto limits = views::TraceLimits(two, 2);
    ASSERT_TRUE(limits.has_value());
    EXPECT_EQ(limits->first, 1.0);
    EXPECT_EQ(limits->second, 2.0);
}

TEST(BurstTotalTrace, CombinesTheLayouts)
{
    TTeskDataSetInfo info;
    info.SampleGFactor12 = 0.5;
    info.SampleGFactor34 = 3.0;
    info.SampleDFactor = 10.0;
    const std::vector<std::vector<double>> four = {{1, 2}, {3, 4}, {5, 6}, {7, 8}};
    info.NumberOfDetectors = 1;
    EXPECT_EQ(views::BurstTotalTrace(info, {{1, 2}}), (std::vector<double>{1, 2}));
    info.NumberOfDetectors = 2;
    info.IsPolarization = false;  // two-colour: the same combination
    EXPECT_EQ(views::BurstTotalTrace(info, {{1, 2}, {3, 4}}), (std::vector<double>{1 + 3, 2 + 4}));
    info.NumberOfDetectors = 4;
    info.IsPolarization = true;
    info.Group1Routers.Clear();
    info.Group1Routers.Add(2);
    info.Group2Routers.Clear();
    info.Group2Routers.Add(3);
    EXPECT_EQ(views::BurstTotalTrace(info, {{1, 2}, {3, 4}}), (std::vector<double>{1 + 18, 2 + 24}));
    info.IsPolarization = false;
    EXPECT_EQ(views::BurstTotalTrace(info, four),
              (std::vector<double>{(1 + 3) + (5 + 42) * 10.0, (2 + 4) + (6 + 48) * 10.0}));
    EXPECT_TRUE(views::BurstTotalTrace(info, {{1, 2}}).empty());
}

TEST(PhotonCountChannels, Table)
{
    TTeskDataSetInfo info;
    bool all = false;
    // One detector and no routers configured: the burst chart's total is
    // the default router, not an index into an empty list.
    info.NumberOfDetectors = 1;
    info.Group1Routers.Clear();
    info.Group2Routers.Clear();
    EXPECT_EQ(views::PhotonCountChannels(info, "TimeLag", true, all), (std::vector<int>{0}));
    EXPECT_FALSE(all);
    // Two detectors: the burst chart counts both channels of its total.
    info.NumberOfDetectors = 2;
    info.Group1Routers.Add(4);
    info.Group2Routers.Add(6);
    EXPECT_EQ(views::PhotonCountChannels(info, "Intensity", true, all), (std::vector<int>{4, 6}));
    views::PhotonCountChannels(info, "Total Macro Time", false, all);
    EXPECT_TRUE(all);
    EXPECT_EQ(views::PhotonCountChannels(info, "Channel 1 Macro Time", false, all), (std::vector<int>{4}));
    EXPECT_EQ(views::PhotonCountChannels(info, "Channel 2 Macro Time", false, all), (std::vector<int>{6}));
    // Four detectors, two colours: "2" is tested before "3".
    info.NumberOfDetectors = 4;
    info.IsPolarization = false;
    info.Group1Routers.Add(5);
    info.Group2Routers.Add(7);
    EXPECT_EQ(views::PhotonCountChannels(info, "Channel 23", false, all), (std::vector<int>{5}));
    EXPECT_EQ(views::PhotonCountChannels(info, "Channel 3 Macro Time", false, all), (std::vector<int>{6}));
    EXPECT_EQ(views::PhotonCountChannels(info, "Channel 4 Macro Time", false, all), (std::vector<int>{7}));
    EXPECT_EQ(views::PhotonCountChannels(info, "Channel 1 Macro Time", false, all), (std::vector<int>{4}));
    info.IsPolarization = true;
    EXPECT_EQ(views::PhotonCountChannels(info, "Channel 3 Macro Time", false, all), (std::vector<int>{4}));
    EXPECT_EQ(views::PhotonCountChannels(info, "Channel 4 Macro Time", false, all), (std::vector<int>{6}));
}

}  // namespace
