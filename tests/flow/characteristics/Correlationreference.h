#pragma once
// A slow, obvious correlation to check the correlator against, and random
// photon streams to feed both.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

struct TPhoton {
    double time;
    double weight;
    bool isB = false;  // crosscorrelation stream
};

enum class TNorm { Raw, Standard, Symmetric };

// Correlation computed the slow, obvious way: bin every level from scratch,
// sum the products per lag, normalise. Level k (from 1) has bins of width
// w 2^(k-1); the first level reports lags 0..N-1, every upper level lags
// N/2..N-1. A level spans the bins from `start` to the last photon's bin.
struct TReference {
    double start;
    double width;
    int n;  // lags per level
    bool multiTau;
    int count;  // output points

    // Bins of one stream at level k; M bins.
    std::vector<double> Bin(const std::vector<TPhoton>& photons, double w, bool streamB, bool any) const
    {
        double last = start;
        for (const TPhoton& p : photons) last = std::max(last, p.time);
        const std::size_t m = static_cast<std::size_t>(std::floor((last - start) / w)) + 1;
        std::vector<double> bins(m, 0.0);
        for (const TPhoton& p : photons)
            if (p.time >= start && (any || p.isB == streamB))
                bins[static_cast<std::size_t>(std::floor((p.time - start) / w))] += p.weight;
        return bins;
    }

    std::vector<double> Auto(const std::vector<TPhoton>& photons, TNorm norm) const
    {
        std::vector<double> out;
        for (int level = 1; static_cast<int>(out.size()) < count; ++level) {
            const double scale = std::ldexp(1.0, level - 1);
            const std::vector<double> b = Bin(photons, width * scale, false, true);
            const double m = static_cast<double>(b.size());
            double total = 0.0;
            for (double v : b) total += v;
            for (int i = level == 1 ? 0 : n / 2; i < n; ++i) {
                double products = 0.0, earlier = 0.0, later = 0.0;
                for (std::size_t j = static_cast<std::size_t>(i); j < b.size(); ++j) {
                    products += b[j] * b[j - static_cast<std::size_t>(i)];
                    earlier += b[j - static_cast<std::size_t>(i)];
                    later += b[j];
                }
                double g = 1.0;
                if (m - i > 0 && earlier > 0 && later > 0) {
                    if (norm == TNorm::Raw) g = products / ((m - i) * scale * scale);
                    if (norm == TNorm::Standard) g = products / ((m - i) * ((total / m) * (total / m)));
                    if (norm == TNorm::Symmetric) g = (m - i) * products / (earlier * later);
                }
                out.push_back(g);
            }
            if (!multiTau) break;
        }
        out.resize(static_cast<std::size_t>(count));
        return out;
    }

    std::vector<double> Cross(const std::vector<TPhoton>& photons, bool normalize) const
    {
        std::vector<double> out;
        for (int level = 1; static_cast<int>(out.size()) < count; ++level) {
            const double scale = std::ldexp(1.0, level - 1);
            const std::vector<double> a = Bin(photons, width * scale, false, false);
            const std::vector<double> b = Bin(photons, width * scale, true, false);
            const double m = static_cast<double>(a.size());
            double sumA = 0.0, sumB = 0.0;
            for (std::size_t j = 0; j < a.size(); ++j) sumA += a[j], sumB += b[j];
            for (int i = level == 1 ? 0 : n / 2; i < n; ++i) {
                double products = 0.0;
                for (std::size_t j = static_cast<std::size_t>(i); j < a.size(); ++j)
                    products += b[j] * a[j - static_cast<std::size_t>(i)];
                double g = 1.0;
                if (m - i > 0 && sumA > 0 && sumB > 0)
                    g = products / ((m - i) * (normalize ? sumA * sumB / (m * m) : scale * scale));
                out.push_back(g);
            }
            if (!multiTau) break;
        }
        out.resize(static_cast<std::size_t>(count));
        return out;
    }
};

// Integer times (exact bin boundaries, many photons right on them), mostly
// short steps with now and then a gap longer than many levels' rings, and
// uneven positive weights. The first photon sits at the start.
inline std::vector<TPhoton> RandomStream(unsigned seed, int photons, double start)
{
    std::mt19937 random(seed);
    std::geometric_distribution<int> step(0.3);
    std::uniform_int_distribution<int> gap(200, 5000);
    std::uniform_real_distribution<double> weight(0.25, 2.0);
    std::bernoulli_distribution takeGap(0.01), streamB(0.5);
    std::vector<TPhoton> result;
    double t = start;
    for (int i = 0; i < photons; ++i) {
        result.push_back({t, weight(random), streamB(random)});
        t += takeGap(random) ? gap(random) : step(random);
    }
    return result;
}

// Every point within 1e-12 of the reference, relative.
inline void ExpectClose(const std::vector<double>& actual, const std::vector<double>& expected, const char* what)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_LE(std::abs(actual[i] - expected[i]), 1e-12 * std::abs(expected[i]))
            << what << " point " << i << ": " << actual[i] << " vs " << expected[i];
}
