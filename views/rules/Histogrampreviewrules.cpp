#include "views/rules/Histogrampreviewrules.h"

#include <algorithm>
#include <cmath>

std::vector<double> HistogramValues(const std::vector<double>& ys)
{
    std::vector<double> values;
    values.reserve(ys.size());
    for (double y : ys)
        if (std::isfinite(y)) values.push_back(y);
    return values;
}

double HistogramBinWidth(double min, double max, int count)
{
    if (count < 1) return 0;
    const double spread = max - min;
    // By magnitude, so that ranges of negative values (or ending at 0) are
    // binned as well as positive ones.
    const double scale = std::max(std::fabs(min), std::fabs(max));
    if (std::fabs(spread) <= 1e-10 * scale || spread == 0) return 0;
    return spread / count;
}

THistogram BuildHistogramBins(const std::vector<double>& values, double min, double max, int count)
{
    THistogram h;
    const std::vector<double> finite = HistogramValues(values);
    if (count < 1 || finite.empty() || !std::isfinite(min) || !std::isfinite(max)) return h;
    count = std::min(count, MaxHistogramBins);
    const double width = HistogramBinWidth(min, max, count);
    if (width < 0 || std::isnan(width)) return h;
    if (width == 0) {
        h.Kind = THistogramKind::Single;
        h.X = {finite.front()};
        h.Y = {static_cast<double>(finite.size())};
        return h;
    }
    h.Kind = THistogramKind::Bars;
    h.Width = width;
    h.Counts.assign(static_cast<std::size_t>(count), 0.0);
    for (double v : finite) {
        if (v < min || v > max) continue;
        // Index taken as a double first: no conversion of an out-of-range value.
        double bin = std::floor((v - min) / width);
        // The last bin is closed: max (and rounding just past it) belongs to it.
        if (bin >= count) bin = count - 1;
        if (bin < 0) bin = 0;
        h.Counts[static_cast<std::size_t>(bin)] += 1;
    }
    h.X.reserve(static_cast<std::size_t>(count) + 1);
    h.Y.reserve(static_cast<std::size_t>(count) + 1);
    for (int i = 0; i < count; ++i) {
        h.X.push_back(min + i * width);
        h.Y.push_back(h.Counts[static_cast<std::size_t>(i)]);
    }
    h.X.push_back(min + count * width);
    h.Y.push_back(h.Counts.back());
    return h;
}
