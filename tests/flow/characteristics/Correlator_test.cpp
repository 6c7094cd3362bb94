#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "Correlationreference.h"
#include "flow/Correlator.h"

namespace {

std::vector<double> RunAuto(const TReference& r, const std::vector<TPhoton>& photons, TNorm norm,
                            std::vector<double>* lags = nullptr)
{
    TACNode root;
    root.BinWidth = r.width;
    root.PointsCount = r.n;
    root.Init(r.count, r.start);
    for (const TPhoton& p : photons) root.AddEvent(p.time, p.weight);
    std::vector<double> y(static_cast<std::size_t>(r.count), -1.0);
    if (lags != nullptr) lags->assign(y.size(), -1.0);
    root.Finish(lags != nullptr ? lags->data() : nullptr, y.data(), norm != TNorm::Raw, norm == TNorm::Standard,
                r.width, r.count);
    return y;
}

std::vector<double> RunCross(const TReference& r, const std::vector<TPhoton>& photons, bool normalize)
{
    TCCNode root;
    root.BinWidth = r.width;
    root.PointsCount = r.n;
    root.Init(r.count, r.start);
    for (const TPhoton& p : photons) {
        if (p.isB)
            root.AddEventB(p.time, p.weight);
        else
            root.AddEventA(p.time, p.weight);
    }
    std::vector<double> y(static_cast<std::size_t>(r.count), -1.0);
    root.Finish(nullptr, y.data(), normalize, r.width, r.count);
    return y;
}

}  // namespace

TEST(Correlator, AutocorrelationAgreesWithBruteForce)
{
    struct TGrid {
        const char* name;
        int n;
        bool multiTau;
        int count;
    };
    // More lags than the correlator takes up bins at a time: bins within
    // reach reach back across several blocks.
    const TGrid grids[] = {{"linear", 40, false, 40},
                           {"linear, fewer points", 40, false, 25},
                           {"linear, 700 lags", 700, false, 700},
                           {"multiple-tau", 16, true, 16 + 8 * 9},
                           {"multiple-tau, 20 points", 16, true, 20}};
    for (const TGrid& grid : grids) {
        for (unsigned seed : {1u, 2u}) {
            const TReference r{100.0, 3.0, grid.n, grid.multiTau, grid.count};
            const std::vector<TPhoton> photons = RandomStream(seed, 3000, r.start);
            for (TNorm norm : {TNorm::Raw, TNorm::Standard, TNorm::Symmetric}) {
                SCOPED_TRACE(std::string(grid.name) + " seed " + std::to_string(seed) + " norm " +
                             std::to_string(static_cast<int>(norm)));
                ExpectClose(RunAuto(r, photons, norm), r.Auto(photons, norm), "auto");
            }
        }
    }
}

TEST(Correlator, CrosscorrelationAgreesWithBruteForce)
{
    for (bool multiTau : {false, true}) {
        for (unsigned seed : {3u, 4u}) {
            const TReference r{50.0, 2.0, multiTau ? 16 : 32, multiTau, multiTau ? 16 + 8 * 9 : 32};
            std::vector<TPhoton> photons = RandomStream(seed, 3000, r.start);
            // The stream ends with A photons only, whose bin must still count.
            photons.push_back({photons.back().time + 7.0, 1.5, false});
            for (bool normalize : {false, true}) {
                SCOPED_TRACE(std::string(multiTau ? "multiple-tau" : "linear") + " seed " + std::to_string(seed) +
                             (normalize ? " normalised" : " raw"));
                ExpectClose(RunCross(r, photons, normalize), r.Cross(photons, normalize), "cross");
            }
        }
    }
}

// Where photons are sparse the lowest levels are worked from the first
// level's bins rather than bins of their own, and back as bins where they
// are dense: long stretches of each, with weights that are no whole numbers,
// switch between the two many times, at bins that straddle the switch.
TEST(Correlator, SparseAndDenseStretchesAgreeWithBruteForceOnEveryLevel)
{
    std::mt19937 random(71);
    std::uniform_int_distribution<int> dense(0, 2), sparse(30, 300);
    std::uniform_real_distribution<double> weight(0.25, 2.0);
    std::bernoulli_distribution streamB(0.5);
    std::vector<TPhoton> photons;
    double t = 0.5;
    // Thousands of photons to a sparse stretch: the levels taken from the
    // first level's bins grow one at a time.
    for (int stretch = 0; stretch < 6; ++stretch)
        for (int i = 0; i < (stretch % 2 == 0 ? 2600 : 800) + 97 * stretch; ++i) {
            photons.push_back({t, weight(random), streamB(random)});
            t += stretch % 2 == 0 ? sparse(random) : dense(random);
        }
    const TReference r{0.0, 1.0, 16, true, 16 + 8 * 15};
    for (TNorm norm : {TNorm::Raw, TNorm::Standard, TNorm::Symmetric}) {
        SCOPED_TRACE("norm " + std::to_string(static_cast<int>(norm)));
        ExpectClose(RunAuto(r, photons, norm), r.Auto(photons, norm), "auto");
    }
    for (bool normalize : {false, true}) {
        SCOPED_TRACE(normalize ? "normalised" : "raw");
        ExpectClose(RunCross(r, photons, normalize), r.Cross(photons, normalize), "cross");
    }
}

// Chains on one thread share the lines their levels lay bins out on: the
// sliding windows' chains take turns at them a few blocks each, a chain
// alone keeps its bins there from block to block. Three chains fed in runs
// from a single photon to many blocks, in every order, each give what they
// give run alone, bit for bit, and what the brute force gives; for the
// linear grid's line and for the multiple-tau levels that pair as they lay
// their bins out.
TEST(Correlator, ChainsTakingTurnsOnOneThreadGiveWhatEachGivesAlone)
{
    struct TGrid {
        const char* name;
        int n;
        bool multiTau;
        int count;
    };
    const TGrid grids[] = {{"linear", 175, false, 175}, {"multiple-tau", 16, true, 16 + 8 * 9}};
    for (const TGrid& grid : grids) {
        SCOPED_TRACE(grid.name);
        const TReference r{0.0, 3.0, grid.n, grid.multiTau, grid.count};
        std::vector<std::vector<TPhoton>> streams;
        for (unsigned seed : {11u, 12u, 13u}) streams.push_back(RandomStream(seed, 12000, r.start));
        std::vector<std::unique_ptr<TACNode>> chains;
        for (std::size_t c = 0; c < streams.size(); ++c) {
            chains.push_back(std::make_unique<TACNode>());
            chains.back()->BinWidth = r.width;
            chains.back()->PointsCount = r.n;
            chains.back()->Init(r.count, r.start);
        }
        // About 600 photons close a block of bins here.
        std::mt19937 random(5);
        std::uniform_int_distribution<int> run(1, 6000);
        std::uniform_int_distribution<std::size_t> pick(0, streams.size() - 1);
        std::vector<std::size_t> fed(streams.size(), 0);
        for (std::size_t left = 3 * 12000; left > 0;) {
            const std::size_t c = pick(random);
            const std::size_t end = std::min(streams[c].size(), fed[c] + static_cast<std::size_t>(run(random)));
            for (; fed[c] < end; ++fed[c], --left)
                chains[c]->AddEvent(streams[c][fed[c]].time, streams[c][fed[c]].weight);
        }
        for (std::size_t c = 0; c < streams.size(); ++c) {
            std::vector<double> y(static_cast<std::size_t>(r.count), -1.0);
            chains[c]->Finish(nullptr, y.data(), true, true, r.width, r.count);
            const std::vector<double> alone = RunAuto(r, streams[c], TNorm::Standard);
            EXPECT_EQ(std::memcmp(y.data(), alone.data(), y.size() * sizeof(double)), 0) << "chain " << c;
            ExpectClose(y, r.Auto(streams[c], TNorm::Standard), "auto");
        }
    }
}

TEST(Correlator, TwoPhotonsInOneBinGiveFourAtLagZero)
{
    const TReference r{0.0, 1.0, 16, false, 16};
    const std::vector<double> y = RunAuto(r, {{0.25, 1.0}, {0.5, 1.0}}, TNorm::Raw);
    EXPECT_EQ(y[0], 4.0);
    // No bin pair at lag 1 or beyond.
    for (std::size_t i = 1; i < y.size(); ++i) EXPECT_EQ(y[i], 1.0) << i;

    // With a far partner, lag 1 still gets nothing from the pair in one bin.
    const std::vector<double> spread = RunAuto(r, {{0.25, 1.0}, {0.5, 1.0}, {10.5, 1.0}}, TNorm::Raw);
    EXPECT_DOUBLE_EQ(spread[0], (4.0 + 1.0) / 11.0);
    EXPECT_EQ(spread[1], 0.0);
    EXPECT_DOUBLE_EQ(spread[10], 2.0 / 1.0);
}

TEST(Correlator, ConstantRateIsOneAtEveryLag)
{
    std::vector<TPhoton> photons;
    for (int i = 0; i < 4096; ++i) photons.push_back({i + 0.5, 1.0});
    const TReference linear{0.0, 1.0, 50, false, 50};
    for (double g : RunAuto(linear, photons, TNorm::Standard)) EXPECT_NEAR(g, 1.0, 1e-12);
    // Raw values are rescaled to the first level's bins on every level.
    const TReference multiTau{0.0, 1.0, 16, true, 16 + 8 * 8};
    for (TNorm norm : {TNorm::Symmetric, TNorm::Raw})
        for (double g : RunAuto(multiTau, photons, norm)) EXPECT_NEAR(g, 1.0, 1e-12);
}

TEST(Correlator, MultipleTauLagTimes)
{
    const TReference r{0.0, 2.5, 16, true, 24};
    std::vector<double> lags;
    RunAuto(r, {{1.0, 1.0}, {40.0, 1.0}}, TNorm::Standard, &lags);
    std::vector<double> expected;
    for (int i = 0; i < 16; ++i) expected.push_back(i * 2.5);
    for (int i = 16; i <= 30; i += 2) expected.push_back(i * 2.5);
    EXPECT_EQ(lags, expected);
}

TEST(Correlator, BinBoundariesAndGaps)
{
    TACNode root;
    root.BinWidth = 1.0;
    root.PointsCount = 4;
    root.Init(4, 10.0);
    root.AddEvent(9.5, 1.0);  // before the first bin: ignored
    EXPECT_EQ(root.GetClosedBins(), 0.0);
    root.AddEvent(10.0, 1.0);
    root.AddEvent(11.0, 1.0);  // exactly at the bin's end: opens the next bin
    EXPECT_EQ(root.GetClosedBins(), 1.0);
    root.AddEvent(1011.0, 1.0);  // a gap far longer than the ring
    EXPECT_EQ(root.GetClosedBins(), 1001.0);
    EXPECT_EQ(root.GetSum(), 2.0);
    std::vector<double> y(4);
    root.Finish(nullptr, y.data(), false, false, 1.0, 4);
    // Lag 1 pairs bins 0 and 1 only; the photon after the gap pairs with
    // nothing but itself.
    EXPECT_DOUBLE_EQ(y[0], 3.0 / 1002.0);
    EXPECT_DOUBLE_EQ(y[1], 1.0 / 1001.0);
    EXPECT_EQ(y[2], 0.0);

    // A gap of 10^13 bins costs one step.
    TCCNode cross;
    cross.BinWidth = 1.0;
    cross.PointsCount = 16;
    cross.Init(32, 0.0);
    cross.AddEventA(0.5, 1.0);
    cross.AddEventB(1e13 + 0.5, 1.0);
    EXPECT_EQ(cross.GetClosedBins(), 1e13);
    EXPECT_EQ(cross.GetSumA(), 1.0);
}

TEST(Correlator, RejectsLevelsThatCannotWork)
{
    TACNode zeroWidth;
    zeroWidth.PointsCount = 16;
    EXPECT_THROW(zeroWidth.Init(16, 0.0), std::exception);
    TCCNode oneLag;
    oneLag.BinWidth = 1.0;
    oneLag.PointsCount = 1;
    EXPECT_THROW(oneLag.Init(4, 0.0), std::exception);
    // An unprepared level ignores events and writes nothing.
    TACNode idle;
    idle.AddEvent(5.0, 1.0);
    double y = -1.0;
    idle.Finish(nullptr, &y, true, true, 1.0, 1);
    EXPECT_EQ(y, -1.0);
}
