#pragma once
// The computations of the burst selection that need no window: the total
// trace of the burst form, the Lee filter, the automatic selection over a
// level band, the limits of the form's intervals and which routing channels
// a photon count covers.

#include <optional>
#include <string>
#include <utility>
#include <vector>

class TTeskDataSetInfo;

namespace views {

// The total the burst form draws from the channel traces (TraceRouters
// order): one detector ch1; two detectors, or four with polarization,
// ch1 + 2 G ch2 with G = G34 for four detectors whose routing channel 2 is
// in Group1Routers, else G12; four in two-colour mode
// (ch1 + 2 G12 ch2) + (ch3 + 2 G34 ch4) D. Empty when the channels do not fit.
std::vector<double> BurstTotalTrace(const TTeskDataSetInfo& info, const std::vector<std::vector<double>>& channels);

// Photons of the configured detectors per bin (TraceRouters order): the
// plain sum of the channel traces, whatever factors the drawn total
// applies. This is what a burst's photon count adds up. Empty for no
// channel or channels of different lengths.
std::vector<double> BurstPhotonTrace(const std::vector<std::vector<double>>& channels);

// Photons the time-lag trace is made of: one detector Group1[0]; two, or
// four with polarization, Group1[0] and Group2[0]; four in two-colour mode
// every routing channel. A short router list gives the default router.
std::vector<int> TimeLagRouters(const TTeskDataSetInfo& info, int routingChannels);

// The fewest photons per time-lag point that keep the trace within the
// bound of every trace (MaximumTraceBins points) over `photons` photons:
// ceil(photons / MaximumTraceBins), and never fewer than `least`.
int LeastPhotonsPerPoint(double photons, int least);

// Lee filter in place on x[0..n) and y[0..n): the noise variance is the
// variance of y[lo..hi] (both included); every point j = w .. n-w-1 becomes
// a + v / (v + s2) (y[j] - a) with a and v the mean and variance of the
// window j-w .. j+w, and moves to j - w (x with it). A window whose
// variance and noise are both 0 keeps its mean (the quotient is 0). The
// half width is bounded to (n-1)/2 first, so the result always holds at
// least one point. Returns the new count n - 2w; 0 when n <= 0, hi > n,
// lo > n or hi <= lo.
int LeeFilter(double* x, double* y, int lo, int hi, int w, int n);
// The half width LeeFilter uses for a requested one.
int BoundedFilterHalfWidth(int w, int n);
// Moves an array that runs beside a filtered trace as LeeFilter moved the
// trace from n to `filtered` points: point j + w goes to j, w being
// (n - filtered) / 2.
void KeepFilteredPoints(double* values, int n, int filtered);

// The noise points of the Lee filter for a background range [begin, end]
// over the trace's point starts x[0..n): from the upper bracket of begin to
// the lower bracket of end (FindTimeIndex), both included; none when that
// holds fewer than two points or reaches beyond the trace.
std::optional<std::pair<int, int>> FilterBackgroundPoints(const double* x, int n, double begin, double end);

// The left axis of a bar trace: bars stand on 0, so the axis spans 0 and
// every value; a side with values reaches 3% of the values' span beyond
// them (a span of 0 counts as 1), a side without stays at 0.
std::pair<double, double> BarAxisRange(const std::vector<double>& values);

// One selected burst: seconds and photons.
struct TBurst {
    double Begin = 0;
    double End = 0;
    long long Photons = 0;
    bool operator==(const TBurst&) const = default;
};

struct TBurstSearch {
    double RangeBegin = 0;  // "Selection range"
    double RangeEnd = 0;
    double LevelMin = 0;  // level band, in trace values
    double LevelMax = 0;
    long long MinPhotons = 1;
    // 0: an intensity trace, whose point k holds Photons[k] photons (the
    // trace value when Photons is null), truncated as the sum runs; N > 0:
    // a time-lag trace of N photons per point.
    int PhotonsPerPoint = 0;
    // Where the last point's bin (or group) ends.
    double TraceEnd = 0;
    const double* Photons = nullptr;
};

// Automatic selection: runs of consecutive points inside the band within
// the selection range, kept when they hold at least MinPhotons photons.
// A run closed by an out-of-band point i ends at x[i]; a run still open at
// the end of the range ends where its last counted point's bin ends (the
// next point's start, or TraceEnd after the last point), so the range and
// its photon count cover the same bins. Fewer than 2 points: none.
std::vector<TBurst> SelectBursts(const double* x, const double* y, int n, const TBurstSearch& search);

// Limits of the form's intervals: x[0] .. one step beyond the last point;
// none with fewer than 2 points.
std::optional<std::pair<double, double>> TraceLimits(const double* x, int n);

// Routing channels a photon count covers for a series title: a title with
// "Total", or any title of a chart that draws the total under another
// name (`chartShowsTotal`, the burst form's chart), counts the channels the
// total is made of (`allChannels` for "Total" proper, the trace routers
// otherwise); else exactly one channel by the title's digits and the
// detector layout. An empty or short router list gives the default router.
std::vector<int> PhotonCountChannels(const TTeskDataSetInfo& info, const std::string& title, bool chartShowsTotal,
                                     bool& allChannels);

}  // namespace views
