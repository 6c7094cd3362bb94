#include <gtest/gtest.h>

#include <vector>

#include "flow/Flowiatd.h"
#include "Memorysource.h"

namespace {

// Macro-time unit 1 ns; times given in microseconds.
struct TIatdPass : TPass {
    explicit TIatdPass(int points = 8) : TPass(1e-9), Kind(Add<TTesk_IATD>("IATD"))
    {
        Y.assign(static_cast<std::size_t>(points), -1.0);
        Kind.Y = Y.data();
        Kind.PointsCount = points;
        Kind.TimeStep = 1e-6;
        Kind.SelectChannel(0, true);
        Kind.AddInterval(0.0, 1e6);
    }
    void Photon(int channel, double microseconds) { Source.Add(channel, microseconds * 1000.0); }
    std::vector<double> Y;
    TTesk_IATD& Kind;
};

std::vector<double> Histogram(std::initializer_list<std::pair<int, double>> counts, int points = 8)
{
    std::vector<double> result(static_cast<std::size_t>(points), 0.0);
    for (const auto& [bin, count] : counts) result[static_cast<std::size_t>(bin)] = count;
    return result;
}

}  // namespace

TEST(LogBinIndex, MapsFirstLevelBinsToLevels)
{
    const std::pair<unsigned, unsigned> cases[] = {{0, 0},   {31, 31},  {32, 32},  {40, 36}, {63, 47},
                                                   {64, 48}, {100, 57}, {127, 63}, {128, 64}};
    for (const auto& [n, expected] : cases) EXPECT_EQ(LogBinIndex(n, 32), expected) << n;
    // Level k >= 1 covers first-level indices 32 2^(k-1) .. 32 2^k - 1.
    EXPECT_EQ(LogBinIndex64(32ull << 40, 32), 32u + 16u * 40u);
    EXPECT_EQ(LogBinIndex64((32ull << 41) - 1, 32), 32u + 16u * 40u + 15u);
}

TEST(Iatd, ConsecutiveIntervalsAndOffset)
{
    TIatdPass plain;
    for (double t : {0.0, 2.5, 3.0}) plain.Photon(0, t);
    plain.Photon(1, 2.8);  // not selected
    plain.Run();
    ASSERT_EQ(plain.Kind.Error.State, 0);
    EXPECT_EQ(plain.Y, Histogram({{2, 1}, {0, 1}}));

    // The 0.5 us interval is shorter than the offset: skipped, and the next
    // interval is measured from the same reference photon.
    TIatdPass offset;
    offset.Kind.Offset = 1e-6;
    for (double t : {0.0, 0.5, 5.0}) offset.Photon(0, t);
    offset.Run();
    EXPECT_EQ(offset.Y, Histogram({{4, 1}}));
}

TEST(Iatd, LeadingAndTrailingChannels)
{
    TIatdPass pass;
    pass.Kind.SelectTrailingChannel(1, true);
    pass.Photon(0, 1.0);
    pass.Photon(0, 2.0);
    pass.Photon(1, 3.0);  // pairs with the leading photon at 2
    pass.Photon(1, 4.0);  // no leading photon left
    pass.Photon(0, 5.0);
    pass.Source.Add(1, 2e15);  // outside every interval: neither counts nor clears
    pass.Photon(1, 7.5);
    pass.Run();
    EXPECT_EQ(pass.Y, Histogram({{1, 1}, {2, 1}}));
}

TEST(Iatd, LogarithmicLayoutAxisAndScaling)
{
    TIatdPass pass(64);
    std::vector<double> x(64, -1.0);
    pass.Kind.X = x.data();
    pass.Kind.Logarithmic = true;
    pass.Kind.Offset = 0.5e-6;
    // First-level bins 32 and 64 fall into log bins 32 and 48.
    for (double t : {0.0, 33.0, 33.0 + 65.0}) pass.Photon(0, t);
    pass.Run();
    ASSERT_EQ(pass.Kind.Error.State, 0);
    EXPECT_EQ(pass.Y[32], 0.5);
    EXPECT_EQ(pass.Y[48], 0.25);
    const std::pair<int, double> axis[] = {{0, 0.5}, {31, 31.5}, {32, 32.5}, {33, 34.5}, {48, 64.5}, {49, 68.5}};
    for (const auto& [i, microseconds] : axis)
        EXPECT_NEAR(x[static_cast<std::size_t>(i)], microseconds * 1e-6, 1e-17) << i;
}

TEST(Iatd, LongGapsAreBinnedWithoutOverflow)
{
    // 10^4 s in bins of 1 ns: 10^13 first-level bins, far beyond int.
    for (bool logarithmic : {false, true}) {
        TIatdPass pass(1000);
        pass.Kind.TimeStep = 1e-9;
        pass.Kind.Logarithmic = logarithmic;
        pass.Photon(0, 0.0);
        pass.Photon(0, 1e10);
        pass.Run();
        ASSERT_EQ(pass.Kind.Error.State, 0);
        double total = 0.0;
        int bin = -1;
        for (std::size_t i = 0; i < pass.Y.size(); ++i)
            if (pass.Y[i] != 0.0) total += 1.0, bin = static_cast<int>(i);
        if (!logarithmic) {
            EXPECT_EQ(total, 0.0);
        } else {
            // 10^13 lies in level 39: 32 2^38 <= 10^13 < 32 2^39.
            EXPECT_EQ(total, 1.0);
            EXPECT_GE(bin, 32 + 16 * 38);
            EXPECT_LT(bin, 32 + 16 * 39);
        }
    }
}

TEST(Iatd, BadSettingsFail)
{
    struct TCase {
        double timeStep;
        int pointsPerLevel;
        const char* message;
    };
    const TCase cases[] = {{0.0, 32, "TimeStep must be >0."},
                           {-1e-6, 32, "TimeStep must be >0."},
                           {1e-6, 1, "PointsPerLevel must be >=2."}};
    for (const TCase& c : cases) {
        TIatdPass pass;
        pass.Kind.TimeStep = c.timeStep;
        pass.Kind.Logarithmic = true;
        pass.Kind.PointsPerLevel = c.pointsPerLevel;
        pass.Photon(0, 0.0);
        pass.Photon(0, 1.0);
        pass.Run();
        EXPECT_EQ(pass.Kind.Error.State, 2);
        EXPECT_EQ(pass.Kind.Error.Message, c.message);
        EXPECT_EQ(pass.Kind.Error.Place, "TTesk_IATD::BeforeCalculate");
        EXPECT_EQ(pass.Y, std::vector<double>(8, -1.0));
    }
}

// A vanishing TimeStep turns a gap into an infinite bin, and a gap of zero
// against infinitely many bins per unit (or an infinite Offset against an
// infinite gap) into an undefined one: both are out of range, never
// converted to an index.
TEST(Iatd, UndefinedAndInfiniteBinsAreOutOfRange)
{
    struct TCase {
        const char* name;
        double timeStep;
        double offset;
        double gapMicroseconds;
        bool trailing;
    };
    const TCase cases[] = {{"zero gap, infinite bins per unit", 1e-320, 0.0, 0.0, false},
                           {"long gap, infinite bin", 1e-310, 0.0, 1e5, false},
                           {"infinite offset and gap", 1e-310, 1.0, 1e5, false},
                           {"leading-trailing, zero gap", 1e-320, 0.0, 0.0, true}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool logarithmic : {true, false}) {
            TIatdPass pass;
            pass.Kind.TimeStep = c.timeStep;
            pass.Kind.Offset = c.offset;
            pass.Kind.Logarithmic = logarithmic;
            if (c.trailing) pass.Kind.SelectTrailingChannel(1, true);
            pass.Photon(0, 1.0);
            pass.Photon(c.trailing ? 1 : 0, 1.0 + c.gapMicroseconds);
            pass.Run();
            EXPECT_EQ(pass.Kind.Error.State, 0);
            EXPECT_EQ(pass.Y, std::vector<double>(8, 0.0));
        }
    }
}
