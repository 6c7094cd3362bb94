#pragma once
// The histogram of the preview as plain numbers: the bin width a range and
// a bin count give, the counts per bin, and the points of the stair area
// that draws them.

#include <vector>

// Most bins a histogram may have: more would only allocate, never show.
inline constexpr int MaxHistogramBins = 100000;

// How the histogram is drawn.
enum class THistogramKind {
    Empty,  // nothing to draw: no bins, no values, or min above max
    Bars,   // count bins of equal width from min
    Single  // min and max coincide: one bar of all values at the first value
};

struct THistogram {
    THistogramKind Kind = THistogramKind::Empty;
    double Width = 0;            // bin width (Bars)
    std::vector<double> Counts;  // per bin (Bars)
    // The stair points: one per bin at its left edge and a closing point at
    // the right edge of the last bin with the last bin's height (Bars); the
    // first value with the number of values (Single).
    std::vector<double> X, Y;
};

// The values a curve gives the histogram: its y values in point order
// without the gaps (NaN, or any value that is not finite) that a curve keeps
// for the windows without a fitted value. A curve of gaps alone has none.
std::vector<double> HistogramValues(const std::vector<double>& ys);

// Bin width of `count` bins over [min, max]: (max - min) / count when the
// range is wider than 1e-10 of the larger magnitude of its ends; 0 when the
// ends coincide to that precision (both 0 included); negative when min lies
// above max. 0 for count < 1.
double HistogramBinWidth(double min, double max, int count);

// Bins the values. A value v goes into bin floor((v - min) / width); the
// last bin is closed, so max itself is counted; values outside [min, max]
// and values that are not finite are not counted; one bar (Single) stands
// at the first finite value and counts the finite values. count is bounded by
// MaxHistogramBins (the caller reports a larger one).
THistogram BuildHistogramBins(const std::vector<double>& values, double min, double max, int count);
