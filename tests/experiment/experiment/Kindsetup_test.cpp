// How the experiment turns a container's data set into the characteristic
// of each correlation and inter-arrival-time kind (3 to 7): channels,
// weights, lag step, grid, normalisation, leading and trailing channels,
// offset. Every curve is checked against a direct computation from the
// photon list the test wrote, binned and multiplied out here.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Experimentfixture.h"
#include "experiment/Fluordataset.h"
#include "flow/Spcflowsource.h"
#include "Spcwriter.h"
#include "Tempfolder.h"

namespace {

struct TPhoton {
    int Router;
    uint64_t Macro;
};

// Photons on routers 0-3 at even macro times (every interval is a whole
// number of 2-unit steps, so no bin edge of the tests below is a tie).
// Router 1 is often followed 10 or 12 units later by router 0, so that a
// crosscorrelation of 1 against 0 is not that of 0 against 1. The stream
// ends with a photon on router 0 and one on router 1 at the same time: the
// last bin of every correlator level holds both streams.
std::vector<TPhoton> MakeStream()
{
    std::vector<TPhoton> photons;
    uint32_t state = 2024;
    const auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    uint64_t t = 100;
    for (int k = 0; k < 3000; ++k) {
        t += 2 * (1 + next() % 60);
        const int router = static_cast<int>(next() % 4);
        photons.push_back({router, t});
        if (router == 1 && next() % 2 == 0) photons.push_back({0, t + 10 + 2 * (next() % 2)});
    }
    std::stable_sort(photons.begin(), photons.end(),
                     [](const TPhoton& a, const TPhoton& b) { return a.Macro < b.Macro; });
    const uint64_t last = photons.back().Macro + 2;
    photons.push_back({0, last});
    photons.push_back({1, last});
    return photons;
}

// Weighted photons per bin of `width` units from time 0 up to the bin of
// time `last`.
std::vector<double> Bin(const std::vector<TPhoton>& photons, const std::vector<std::pair<int, double>>& weights,
                        uint64_t width, uint64_t last)
{
    std::vector<double> bins(static_cast<std::size_t>(last / width + 1), 0.0);
    for (const TPhoton& p : photons)
        for (const auto& [router, weight] : weights)
            if (p.Router == router) bins[static_cast<std::size_t>(p.Macro / width)] += weight;
    return bins;
}

enum class TNorm { None, Standard, Symmetric };

// Lag i of one level: the mean product of bins i apart over the bin pairs,
// normalised by the squared mean (standard), by the means of the two
// partners' ranges (symmetric) or rescaled to the first level's bin width
// (`unit`); 1 where a range holds no photon. `b` is null for an
// autocorrelation; a crosscorrelation pairs b with a i bins earlier.
double Correlate(const std::vector<double>& a, const std::vector<double>* b, int i, TNorm norm, double unit)
{
    const std::vector<double>& late = b ? *b : a;
    const int m = static_cast<int>(a.size());
    double products = 0, earlier = 0, later = 0, sumA = 0, sumB = 0;
    for (int k = 0; k < m; ++k) {
        sumA += a[static_cast<std::size_t>(k)];
        sumB += late[static_cast<std::size_t>(k)];
        if (k >= i) {
            products += late[static_cast<std::size_t>(k)] * a[static_cast<std::size_t>(k - i)];
            later += a[static_cast<std::size_t>(k)];
        }
        if (k < m - i) earlier += a[static_cast<std::size_t>(k)];
    }
    if (b) {
        if (m - i <= 0 || sumA <= 0 || sumB <= 0) return 1.0;
        if (norm == TNorm::None) return products / ((m - i) * unit);
        return products / ((m - i) * sumA * sumB / (static_cast<double>(m) * m));
    }
    if (m - i <= 0 || earlier <= 0 || later <= 0) return 1.0;
    if (norm == TNorm::None) return products / ((m - i) * unit);
    if (norm == TNorm::Standard) return products / ((m - i) * (sumA / m) * (sumA / m));
    return (m - i) * products / (earlier * later);
}

struct TCurve {
    std::vector<double> X;
    std::vector<double> Y;
};

// The correlation of `points` points with first-level bins of `width`
// units: one level of `points` lags, or the multiple-tau levels of 16
// lags, the later ones contributing their upper 8 at twice the width.
TCurve Correlation(const std::vector<TPhoton>& photons, const std::vector<std::pair<int, double>>& a,
                   const std::vector<std::pair<int, double>>* b, uint64_t width, int points, bool multiTau,
                   bool normalize, double clock)
{
    // The correlator counts its bins up to the last photon it takes.
    uint64_t last = 0;
    for (const TPhoton& p : photons)
        for (const auto* list : {&a, b})
            if (list)
                for (const auto& entry : *list)
                    if (entry.first == p.Router) last = p.Macro;
    TCurve curve;
    const int lags = multiTau ? 16 : points;
    for (int level = 0; static_cast<int>(curve.Y.size()) < points; ++level) {
        const uint64_t levelWidth = width << level;
        const std::vector<double> binsA = Bin(photons, a, levelWidth, last);
        const std::vector<double> binsB = b ? Bin(photons, *b, levelWidth, last) : std::vector<double>();
        const TNorm norm = !normalize ? TNorm::None : (b || multiTau) ? TNorm::Symmetric : TNorm::Standard;
        const double unit = static_cast<double>(1u << (2 * level));
        for (int i = level == 0 ? 0 : lags / 2; i < lags && static_cast<int>(curve.Y.size()) < points; ++i) {
            curve.X.push_back(static_cast<double>(i) * static_cast<double>(levelWidth) * clock);
            curve.Y.push_back(Correlate(binsA, b ? &binsB : nullptr, i, norm, unit));
        }
    }
    return curve;
}

// First-level bin n in the logarithmic layout of 32 bins, then levels of
// 16 bins each twice as wide: level k >= 1 covers 32 * 2^(k-1) to
// 32 * 2^k - 1.
int LogBin(long long n)
{
    if (n < 32) return static_cast<int>(n);
    int level = 1;
    while (n >= (32LL << level)) ++level;
    return 32 + (level - 1) * 16 + static_cast<int>((n - (32LL << (level - 1))) >> level);
}

// The level of a logarithmic bin (0 for the first 32).
int LevelOf(int bin)
{
    return bin < 32 ? 0 : 1 + (bin - 32) / 16;
}

// The inter-arrival-time distribution with `step` units a bin after
// `offset` units: with trailing routers, from each trailing photon back to
// the latest unused leading photon; without, between consecutive selected
// photons, skipping (and not measuring from) those closer than the offset.
TCurve InterArrivalTimes(const std::vector<TPhoton>& photons, const std::set<int>& leading,
                         const std::set<int>& trailing, long long offset, long long step, bool logarithmic, int points,
                         double clock)
{
    std::vector<double> counts(static_cast<std::size_t>(points), 0.0);
    const auto binOf = [&](uint64_t from, uint64_t to) {
        const long long excess = static_cast<long long>(to - from) - offset;
        return excess >= 0 ? excess / step : -1;
    };
    const auto count = [&](long long n) {
        const long long bin = logarithmic ? LogBin(n) : n;
        if (bin < points) counts[static_cast<std::size_t>(bin)] += 1;
    };
    bool waiting = false;
    bool first = true;
    uint64_t previous = 0;
    for (const TPhoton& p : photons) {
        if (!trailing.empty()) {
            if (leading.count(p.Router) != 0) {
                previous = p.Macro;
                waiting = true;
            } else if (waiting && trailing.count(p.Router) != 0) {
                waiting = false;
                if (binOf(previous, p.Macro) >= 0) count(binOf(previous, p.Macro));
            }
            continue;
        }
        if (leading.count(p.Router) == 0) continue;
        if (first) {
            first = false;
            previous = p.Macro;
            continue;
        }
        const long long n = binOf(previous, p.Macro);
        if (n < 0) continue;
        previous = p.Macro;
        count(n);
    }
    TCurve curve;
    for (int j = 0; j < points; ++j) {
        const int level = logarithmic ? LevelOf(j) : 0;
        const long long start = level == 0 ? j : (32LL << (level - 1)) + ((j - 32) % 16) * (1LL << level);
        curve.X.push_back(static_cast<double>(offset + start * step) * clock);
        curve.Y.push_back(counts[static_cast<std::size_t>(j)] / static_cast<double>(1LL << level));
    }
    return curve;
}

class KindSetupTest : public ExperimentFixture {
protected:
    void SetUp() override
    {
        ExperimentFixture::SetUp();
        TSpcWriter writer(TSpcLayout::Tesk);
        for (const TPhoton& p : Photons) writer.PhotonAt(p.Router, p.Macro, 0);
        writer.Save(Folder.File("sample.spc"));
        Sample.SetFileNames(Folder.File("sample.spc"));
        Experiment->SampleCalculator->SetFlowSource(&Sample);
        Clock = Sample.MTClock;
    }

    // The "Total" container of a fresh initial unit of the kind over the
    // whole stream, as a descriptor would load it; with every array, or
    // (measuredOnly) with the curves a generated data set has.
    TFluorDataSet& Describe(AnalysisKind kind, const std::vector<int>& sampleChannels, int points, double timeStep,
                            bool logarithmic, bool normalize, bool measuredOnly = false)
    {
        Experiment->ClearDataUnits(kind);
        TFluorDataSet& ds = *AddUnit(kind, "DataSet_Initial", {"Total"})->FindContainer("Total")->DataSet;
        ds.SetChannelsCount(points);
        ds.SetEndChannelForAnalysis(points - 1);
        for (int channel : sampleChannels) ds.SampleChannels.Add(channel);
        ds.SetTimeStep(timeStep);
        ds.LogarithmicXScale = logarithmic;
        ds.ACFNormalize = normalize;
        ds.SampleGFactor = 0.8;
        AddSampleInterval(ds, 0, 1e6);
        if (measuredOnly)
            ds.AllocateMeasuredArrays();
        else
            ds.AllocateArrays();
        return ds;
    }

    // Generates the kind; returns the progress lines it wrote.
    std::vector<std::string> Generate(AnalysisKind kind)
    {
        Services.Calls.clear();
        Experiment->GenerateDataUnits(kind, nullptr);
        std::vector<std::string> texts;
        for (const auto& call : Services.Calls) texts.push_back(call.Text);
        return texts;
    }

    static void ExpectCurve(const TFluorDataSet& ds, const TCurve& expected)
    {
        for (std::size_t j = 0; j < expected.Y.size(); ++j) {
            SCOPED_TRACE("point " + std::to_string(j));
            EXPECT_NEAR(ds.Experiment[ccTotal][j], expected.Y[j], 1e-12 * std::max(1.0, std::abs(expected.Y[j])));
            EXPECT_NEAR(ds.Time[j], expected.X[j], 1e-9 * std::max(1e-9, expected.X[j]));
        }
    }

    TTempFolder Folder;
    const std::vector<TPhoton> Photons = MakeStream();
    TTeskFlowSource Sample;
    double Clock = 0;
};

TEST_F(KindSetupTest, AutocorrelationWeighsTheSecondChannelWithTwiceTheGFactor)
{
    struct TCase {
        const char* name;
        AnalysisKind kind;
        std::vector<int> channels;
        bool logarithmic;
        bool normalize;
        const char* announcement;
    };
    const std::vector<TCase> cases = {
        {"linear, standard normalisation",
         AnalysisKind::Autocorrelation,
         {0, 1},
         false,
         true,
         "Generating autocorrelations. Please wait..."},
        {"FCS, multiple tau, symmetric",
         AnalysisKind::FCS,
         {2, 0},
         true,
         true,
         "Generating FCS autocorrelations. Please wait..."},
        {"multiple tau, raw products",
         AnalysisKind::Autocorrelation,
         {1, 3},
         true,
         false,
         "Generating autocorrelations. Please wait..."},
        {"one channel", AnalysisKind::FCS, {3}, true, true, "Generating FCS autocorrelations. Please wait..."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int points = c.logarithmic ? 40 : 64;
        TFluorDataSet& ds = Describe(c.kind, c.channels, points, 4 * Clock, c.logarithmic, c.normalize);
        const std::vector<std::string> lines = Generate(c.kind);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), c.announcement);
        EXPECT_EQ(lines[lines.size() - 2], "Done");

        std::vector<std::pair<int, double>> weights = {{c.channels[0], 1.0}};
        if (c.channels.size() == 2) weights.emplace_back(c.channels[1], 2 * 0.8);
        ExpectCurve(ds, Correlation(Photons, weights, nullptr, 4, points, c.logarithmic, c.normalize, Clock));
        // No averaging: every point weighs the same.
        EXPECT_TRUE(std::all_of(ds.Weights[ccTotal], ds.Weights[ccTotal] + points, [](double w) { return w == 1; }));
    }
}

TEST_F(KindSetupTest, CrosscorrelationTakesChannelAFirstAndChannelBSecond)
{
    struct TCase {
        const char* name;
        AnalysisKind kind;
        std::vector<int> channels;
        bool logarithmic;
        bool normalize;
        const char* announcement;
    };
    const std::vector<TCase> cases = {
        {"1 against 0, linear",
         AnalysisKind::Crosscorrelation,
         {1, 0},
         false,
         true,
         "Generating crosscorrelations. Please wait..."},
        {"0 against 1, linear",
         AnalysisKind::Crosscorrelation,
         {0, 1},
         false,
         true,
         "Generating crosscorrelations. Please wait..."},
        {"FCCS 1 against 0, multiple tau",
         AnalysisKind::FCCS,
         {1, 0},
         true,
         true,
         "Generating FCS crosscorrelations. Please wait..."},
        {"FCCS raw products",
         AnalysisKind::FCCS,
         {1, 0},
         true,
         false,
         "Generating FCS crosscorrelations. Please wait..."},
    };
    std::vector<double> previousLinear;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int points = c.logarithmic ? 40 : 64;
        TFluorDataSet& ds = Describe(c.kind, c.channels, points, 4 * Clock, c.logarithmic, c.normalize);
        const std::vector<std::string> lines = Generate(c.kind);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), c.announcement);
        EXPECT_EQ(lines[lines.size() - 2], "Done");

        // Channel weights and G factors play no part in a crosscorrelation.
        const std::vector<std::pair<int, double>> a = {{c.channels[0], 1.0}};
        const std::vector<std::pair<int, double>> b = {{c.channels[1], 1.0}};
        ExpectCurve(ds, Correlation(Photons, a, &b, 4, points, c.logarithmic, c.normalize, Clock));
        EXPECT_TRUE(std::all_of(ds.Weights[ccTotal], ds.Weights[ccTotal] + points, [](double w) { return w == 1; }));

        // The stream is not symmetric: the order of A and B shows.
        if (!c.logarithmic) {
            const std::vector<double> curve(ds.Experiment[ccTotal], ds.Experiment[ccTotal] + points);
            if (!previousLinear.empty()) {
                EXPECT_NE(curve, previousLinear);
            }
            previousLinear = curve;
        }
    }
}

// A generated data set holds only the curves its pass writes, plus a
// correlation's weights; its curves are bit for bit those of a data set
// that holds every array.
TEST_F(KindSetupTest, AGeneratedDataSetGetsOnlyTheArraysItsPassWrites)
{
    for (AnalysisKind kind :
         {AnalysisKind::Fluorescence, AnalysisKind::Autocorrelation, AnalysisKind::Crosscorrelation}) {
        SCOPED_TRACE("kind " + AnalysisTypeName(kind));
        const std::vector<int> channels =
            kind == AnalysisKind::Fluorescence ? std::vector<int>{0} : std::vector<int>{0, 1};
        const bool correlation = kind != AnalysisKind::Fluorescence;
        // The decay lists the photons (all at micro time 0) in its last channel.
        const int points = correlation ? 64 : 4096;
        std::vector<double> time, curve;
        for (bool measuredOnly : {false, true}) {
            TFluorDataSet& ds = Describe(kind, channels, points, 4 * Clock, false, true, measuredOnly);
            ds.SetBackground(false);
            Generate(kind);
            ASSERT_EQ(Experiment->GetGenerationError(), "");
            const std::vector<double> t(ds.Time, ds.Time + points),
                y(ds.Experiment[ccTotal], ds.Experiment[ccTotal] + points);
            if (!measuredOnly) {
                time = t;
                curve = y;
                continue;
            }
            EXPECT_EQ(t, time);
            EXPECT_EQ(y, curve);
            ASSERT_EQ(ds.Weights[ccTotal] != nullptr, correlation);
            if (correlation) {
                EXPECT_TRUE(
                    std::all_of(ds.Weights[ccTotal], ds.Weights[ccTotal] + points, [](double w) { return w == 1; }));
            }
            for (const double* array : {ds.ThTotal, ds.RTotal, ds.CTotal, ds.Experiment[ccParallel]})
                EXPECT_EQ(array, nullptr);
        }
        EXPECT_GT(std::accumulate(curve.begin(), curve.end(), 0.0), 0.0);
    }
}

TEST_F(KindSetupTest, InterArrivalTimesLeadBeforeTheFirstSplitAndTrailAfterIt)
{
    struct TCase {
        const char* name;
        std::vector<int> channels;
        std::set<int> leading;
        std::set<int> trailing;
        bool logarithmic;
    };
    const std::vector<TCase> cases = {
        {"leading 0 and 2, trailing 1, logarithmic", {0, 2, -1, 1}, {0, 2}, {1}, true},
        {"leading 1, trailing 0 and 3, linear", {1, -1, 0, 3}, {1}, {0, 3}, false},
        {"consecutive photons of 0 and 1, logarithmic", {0, 1}, {0, 1}, {}, true},
        {"consecutive photons, linear", {0, 1}, {0, 1}, {}, false},
    };
    // Bins of 2 units after an offset of 3: (interval - 3) / 2 is never a
    // whole number for the even intervals of the stream.
    const long long step = 2, offset = 3;
    const int points = 64;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TFluorDataSet& ds = Describe(AnalysisKind::IATD, c.channels, points, step * Clock, c.logarithmic, false);
        ds.ExternalParameters.Add("Offset=" + rtl::FloatToStr(offset * Clock));
        const std::vector<std::string> lines = Generate(AnalysisKind::IATD);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), "Generating interarrival time distributions. Please wait...");
        EXPECT_EQ(lines[lines.size() - 2], "Done");

        const TCurve expected =
            InterArrivalTimes(Photons, c.leading, c.trailing, offset, step, c.logarithmic, points, Clock);
        double counted = 0;
        for (double y : expected.Y) counted += y;
        ASSERT_GT(counted, 100);
        ExpectCurve(ds, expected);
    }
}

}  // namespace
