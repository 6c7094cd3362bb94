/*
 * Places each stored range kind's master interval on the frame form and pairs a channels-chart
 * interval with its twin on the total chart. It also orders the steps that restore a stored range
 * and finds trace points for times by bisection. FindTimeIndex underlies ColorRange here and the
 * burst search and background range of the burst routines, so its bracket choice decides which
 * point a time lands on.
 */
#include "views/rules/Frameselection.h"

#include "rtl/Numbertext.h"

namespace views {

TIntervalPlace MasterOf(TRangeKind kind)
{
    switch (kind) {
    case TRangeKind::Sliding: return {TFrameTab::Sample, TFrameChart::Channels, 0};
    case TRangeKind::Initial: return {TFrameTab::Sample, TFrameChart::Channels, 1};
    case TRangeKind::Compound: return {TFrameTab::Scatter, TFrameChart::Channels, 0};
    // Every kind not listed lives on the background tab.
    default: return {TFrameTab::Background, TFrameChart::Channels, 0};
    }
}

int IntervalsOfTab(TFrameTab tab)
{
    // Only the sample tab holds two intervals, sliding at 0 and initial at 1.
    return tab == TFrameTab::Sample ? 2 : 1;
}

std::optional<TIntervalPlace> CouplingPartner(const TIntervalPlace& dragged)
{
    // Calculated-chart intervals and indices beyond the tab's count have no partner. The partner
    // keeps tab and index and switches between channels and total.
    if (dragged.Chart == TFrameChart::Calculated || dragged.Index < 0 || dragged.Index >= IntervalsOfTab(dragged.Tab))
        return std::nullopt;
    TIntervalPlace partner = dragged;
    partner.Chart = dragged.Chart == TFrameChart::Channels ? TFrameChart::Total : TFrameChart::Channels;
    return partner;
}

std::vector<TRangeStep> StoredRangeSteps(double currentBegin, double currentEnd, std::optional<double> begin,
                                         std::optional<double> end)
{
    (void)currentBegin;
    std::vector<TRangeStep> steps;
    if (begin && end) {
        if (*begin > *end) return steps;
        // A stored begin past the current end sets the end first, so begin never passes end
        // between steps. Example: current 0..5, stored 8..10 sets end 10, then begin 8.
        if (*begin > currentEnd) return {{false, *end}, {true, *begin}};
        return {{true, *begin}, {false, *end}};
    }
    if (begin) steps.push_back({true, *begin});
    if (end) steps.push_back({false, *end});
    return steps;
}

std::vector<TRangeKey> StoredRangeKeyTable(TFrameTab tab)
{
    // A tab reads the ranges that live on it, in the file's order.
    std::vector<TRangeKey> keys;
    for (const TRangeKey& key : StoredRangeKeyLines)
        if (MasterOf(key.Kind).Tab == tab) keys.push_back(key);
    return keys;
}

std::vector<std::string> StoredRangeKeys(TFrameTab tab)
{
    std::vector<std::string> keys;
    for (const TRangeKey& key : StoredRangeKeyTable(tab)) keys.push_back(key.Key);
    return keys;
}

int FindTimeIndex(const double* times, int count, bool lowerBracket, double x)
{
    // Fewer than two points or x at or below the first give 0; x at or above the last gives the
    // last index. Bisection keeps times[lo] <= x < times[hi] over ascending times. Example: {0, 1,
    // 2, 3} with x 1.5 gives 1 lower, 2 upper.
    if (count <= 1 || x <= times[0]) return 0;
    if (x >= times[count - 1]) return count - 1;
    int lo = 0, hi = count - 1;
    while (hi - lo > 1) {
        const int mid = lo + (hi - lo) / 2;
        if (times[mid] == x) return mid;
        if (x >= times[mid])
            lo = mid;
        else
            hi = mid;
    }
    return lowerBracket ? lo : hi;
}

TPointRange ColorRange(const double* times, int count, double begin, double end)
{
    if (count <= 0) return {};
    const int first = FindTimeIndex(times, count, false, begin);
    int last = FindTimeIndex(times, count, true, end);
    // An end at the last point makes the half-open range include it; first >= last gives an empty
    // range at first.
    if (last == count - 1) ++last;
    if (first >= last) return {first, first};
    return {first, last};
}

std::optional<std::pair<double, double>> BurstOfLine(const std::string& line)
{
    // Reads "begin=end", split at the first '='; either side failing to parse gives none.
    const std::size_t at = line.find('=');
    if (at == std::string::npos) return std::nullopt;
    double begin = 0, end = 0;
    if (!rtl::TryStrToFloat(line.substr(0, at), begin) || !rtl::TryStrToFloat(line.substr(at + 1), end))
        return std::nullopt;
    return std::make_pair(begin, end);
}

}  // namespace views
