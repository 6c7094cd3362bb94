/*
 * Computes the burst form's traces and burst selections from plain arrays and the data set info.
 * It sums channel traces into a drawn total or a raw photon count and picks the routing channels
 * behind a trace or a photon count. It also runs the Lee filter and the run-based burst search
 * over a level band. Time positions come from FindTimeIndex of the frame selection, so the search
 * and the background range bracket times the same way as the coloured ranges. LeeFilter packs the
 * trace to the front, so each array running beside it needs KeepFilteredPoints with the same n and
 * the returned count.
 */
#include "views/rules/Burstroutines.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "views/rules/Frameselection.h"
#include "session/Tdsinfo.h"
#include "views/rules/Teskdatasetframetraces.h"

namespace views {

namespace {

// Gives the router at `index`, or `fallback` when the list is too short; an empty Group2Routers
// gives 1 here in TimeLagRouters.
int RouterOr(const TValuesList<int>& list, int index, int fallback)
{
    return index < list.Count() ? list.Value(index) : fallback;
}

bool ListHas(const TValuesList<int>& list, int value)
{
    for (int i = 0; i < list.Count(); ++i)
        if (list.Value(i) == value) return true;
    return false;
}

}  // namespace

std::vector<double> BurstTotalTrace(const TTeskDataSetInfo& info, const std::vector<std::vector<double>>& channels)
{
    // Gives the number of traces used: 1 for one detector, 4 for four in two-colour mode, else 2.
    // An unsupported detector count also maps to 2 and is rejected next.
    const std::size_t needed = info.NumberOfDetectors == 1                           ? 1
                               : info.NumberOfDetectors == 4 && !info.IsPolarization ? 4
                                                                                     : 2;
    if (channels.size() < needed ||
        (info.NumberOfDetectors != 1 && info.NumberOfDetectors != 2 && info.NumberOfDetectors != 4))
        return {};
    const std::size_t bins = channels[0].size();
    // The sums index bin by bin, so each used trace must match channel 0's length; traces beyond
    // `needed` are ignored.
    for (std::size_t c = 1; c < needed; ++c)
        if (channels[c].size() != bins) return {};
    std::vector<double> total(bins);
    if (needed == 1) {
        total = channels[0];
    } else if (needed == 2) {
        // Four detectors with routing channel 2 in Group 1 weigh the second trace with G34.
        // Example: ch1 10, ch2 5, g 1 gives 20.
        const double g =
            info.NumberOfDetectors == 4 && ListHas(info.Group1Routers, 2) ? info.SampleGFactor34 : info.SampleGFactor12;
        for (std::size_t k = 0; k < bins; ++k) total[k] = channels[0][k] + 2 * g * channels[1][k];
    } else {
        for (std::size_t k = 0; k < bins; ++k)
            total[k] = (channels[0][k] + 2 * info.SampleGFactor12 * channels[1][k]) +
                       (channels[2][k] + 2 * info.SampleGFactor34 * channels[3][k]) * info.SampleDFactor;
    }
    return total;
}

std::vector<double> BurstPhotonTrace(const std::vector<std::vector<double>>& channels)
{
    if (channels.empty()) return {};
    std::vector<double> photons(channels[0].size(), 0.0);
    for (const std::vector<double>& channel : channels) {
        // A length mismatch drops the whole sum, even after earlier channels were added.
        if (channel.size() != photons.size()) return {};
        for (std::size_t k = 0; k < photons.size(); ++k) photons[k] += channel[k];
    }
    return photons;
}

std::vector<int> TimeLagRouters(const TTeskDataSetInfo& info, int routingChannels)
{
    if (info.NumberOfDetectors == 1) return {RouterOr(info.Group1Routers, 0, 0)};
    if (info.NumberOfDetectors == 4 && !info.IsPolarization) {
        std::vector<int> all;
        // Two-colour time lag covers routing channels 0 .. routingChannels-1, whatever the router
        // lists hold.
        for (int c = 0; c < routingChannels; ++c) all.push_back(c);
        return all;
    }
    return {RouterOr(info.Group1Routers, 0, 0), RouterOr(info.Group2Routers, 0, 1)};
}

int BoundedFilterHalfWidth(int w, int n)
{
    // The bound keeps the window at no more than n points. Example: n 6 clamps w 5 to 2, a window
    // of 5, leaving 2 points; a negative w becomes 0.
    return std::clamp(w, 0, std::max(0, (n - 1) / 2));
}

int LeeFilter(double* x, double* y, int lo, int hi, int w, int n)
{
    // hi indexes a point, so it must lie inside the trace.
    if (n <= 0 || hi >= n || lo > n || hi <= lo || lo < 0) return 0;
    w = BoundedFilterHalfWidth(w, n);
    const int noiseCount = hi - lo + 1;
    double m = 0;
    for (int k = lo; k <= hi; ++k) m += y[k];
    m /= noiseCount;
    double s2 = 0;
    for (int k = lo; k <= hi; ++k) s2 += (y[k] - m) * (y[k] - m);
    // The noise variance divides by the point count, not count - 1.
    s2 /= noiseCount;

    const int width = 2 * w + 1;
    // Filtering in place works because each later window starts at j + 1 - w, past the slot j - w
    // just written, and y[j] is read before its slot is overwritten.
    for (int j = w; j <= n - w - 1; ++j) {
        double a = 0;
        for (int k = j - w; k <= j + w; ++k) a += y[k];
        a /= width;
        double v = 0;
        for (int k = j - w; k <= j + w; ++k) v += (y[k] - a) * (y[k] - a);
        v /= width;
        // Example: v 3 and s2 1 give weight 0.75, so the point keeps three quarters of its
        // distance from the window mean.
        const double weight = v + s2 > 0 ? v / (v + s2) : 0.0;
        const double filtered = a + weight * (y[j] - a);
        x[j - w] = x[j];
        y[j - w] = filtered;
    }
    return n - 2 * w;
}

void KeepFilteredPoints(double* values, int n, int filtered)
{
    if (filtered <= 0 || filtered > n) return;
    // w is recovered from the counts. Example: n 10, filtered 6 gives w 2, so values[0..5] take
    // the old values[2..7].
    const int w = (n - filtered) / 2;
    for (int j = 0; j < filtered; ++j) values[j] = values[j + w];
}

std::vector<TBurst> SelectBursts(const double* x, const double* y, int n, const TBurstSearch& search)
{
    std::vector<TBurst> bursts;
    if (n < 2) return bursts;
    int lo = FindTimeIndex(x, n, false, search.RangeBegin);
    int hi = FindTimeIndex(x, n, true, search.RangeEnd);
    // An inverted range still scans the single point hi.
    lo = std::min(lo, hi);
    if (hi == n) hi -= 1;
    const auto inBand = [&](int i) { return search.LevelMin <= y[i] && y[i] <= search.LevelMax; };
    const auto photonsOf = [&](int first, int last) {  // points first .. last - 1
        long long photons = 0;
        for (int k = first; k < last; ++k)
            photons = search.PhotonsPerPoint > 0
                          ? photons + search.PhotonsPerPoint
                          : static_cast<long long>(static_cast<double>(photons) +
                                                   (search.Photons != nullptr ? search.Photons[k] : y[k]));
        return photons;
    };
    int start = -1;
    // A run opens at an in-band point and closes at the next out-of-band point i. The count covers
    // start .. i-1, and point i cannot open a new run.
    for (int i = lo; i <= hi; ++i) {
        if (start < 0) {
            if (inBand(i)) start = i;
            continue;
        }
        if (inBand(i)) continue;
        const long long photons = photonsOf(start, i);
        if (photons >= search.MinPhotons) bursts.push_back({x[start], x[i], photons});
        start = -1;
    }
    if (start >= 0) {
        // If hi is the trace's last point, it is counted and the run ends at TraceEnd. Otherwise
        // hi is left out of the count and the run ends at x[hi].
        const int endIndex = hi == n - 1 ? hi + 1 : hi;
        const long long photons = photonsOf(start, endIndex);
        // The last counted point's bin ends where the next one starts, or
        // at the end of the trace.
        const double end = endIndex < n ? x[endIndex] : search.TraceEnd;
        if (photons >= search.MinPhotons) bursts.push_back({x[start], end, photons});
    }
    return bursts;
}

std::optional<std::pair<int, int>> FilterBackgroundPoints(const double* x, int n, double begin, double end)
{
    const int lo = FindTimeIndex(x, n, false, begin);
    const int hi = FindTimeIndex(x, n, true, end);
    // Needs hi above lo, so at least two noise points.
    if (hi - lo < 1 || lo >= n || hi >= n) return std::nullopt;
    return std::make_pair(lo, hi);
}

std::pair<double, double> BarAxisRange(const std::vector<double>& values)
{
    // Starting both bounds at 0 keeps 0 inside the axis. Example: {2, 5} gives (0, 5.15); all
    // zeros give (0, 1.03).
    double low = 0, high = 0;
    for (double y : values) {
        low = std::min(low, y);
        high = std::max(high, y);
    }
    if (high - low <= 0) high = low + 1;
    const double margin = 0.03 * (high - low);
    return {low < 0 ? low - margin : 0.0, high > 0 ? high + margin : 0.0};
}

std::optional<std::pair<double, double>> TraceLimits(const double* x, int n)
{
    if (n < 2) return std::nullopt;
    // Example: x {0, 1, 2.5} gives (0, 4).
    return std::make_pair(x[0], x[n - 1] + (x[n - 1] - x[n - 2]));
}

std::vector<int> PhotonCountChannels(const TTeskDataSetInfo& info, const std::string& title, bool chartShowsTotal,
                                     bool& allChannels)
{
    allChannels = false;
    // "Total" anywhere in the title wins over its digits.
    if (title.find("Total") != std::string::npos) {
        allChannels = true;
        return {};
    }
    if (chartShowsTotal) return TraceRouters(info);
    const auto has = [&](char digit) { return title.find(digit) != std::string::npos; };
    const int n = info.NumberOfDetectors;
    // Below four detectors, digit 1 picks Group1[0] and anything else Group2[0]. In two-colour
    // mode 2, 3 and 4 are tested in that order, and no digit falls back to Group1[0].
    if (n < 4) return {has('1') ? RouterOr(info.Group1Routers, 0, 0) : RouterOr(info.Group2Routers, 0, 1)};
    if (info.IsPolarization)
        return {has('1') || has('3') ? RouterOr(info.Group1Routers, 0, 0) : RouterOr(info.Group2Routers, 0, 1)};
    if (has('2')) return {RouterOr(info.Group1Routers, 1, 1)};
    if (has('3')) return {RouterOr(info.Group2Routers, 0, 2)};
    if (has('4')) return {RouterOr(info.Group2Routers, 1, 3)};
    return {RouterOr(info.Group1Routers, 0, 0)};
}

int LeastPhotonsPerPoint(double photons, int least)
{
    // Non-positive or NaN counts keep `least`. Clamping before the cast keeps the double within
    // int range.
    if (!(photons > 0)) return least;
    const double needed = std::ceil(photons / MaximumTraceBins);
    return static_cast<int>(std::clamp(needed, static_cast<double>(least), static_cast<double>(INT_MAX)));
}

}  // namespace views
