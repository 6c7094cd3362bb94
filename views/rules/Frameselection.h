#pragma once
// The selection rules of the macro-time frame that need no window: which
// interval of which chart each range lives in, which interval a drag on one
// chart copies to, in what order stored range ends are applied, which
// stored keys a tab reads (the keys themselves and their reading are
// session/Storedranges.h's), and which trace points a burst colours.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "session/Storedranges.h"

namespace views {

// The three tabs of the frame and the charts of a tab.
enum class TFrameTab { Sample = 0, Scatter = 1, Background = 2 };
enum class TFrameChart { Channels, Total, Calculated };

// One interval of a chart's interval manager.
struct TIntervalPlace {
    TFrameTab Tab = TFrameTab::Sample;
    TFrameChart Chart = TFrameChart::Channels;
    int Index = 0;
    bool operator==(const TIntervalPlace&) const = default;
};

// The four ranges generation reads, as the configuration file keeps them.
using TRangeKind = ::TRangeKind;

// Where a range lives on its master chart (the channel chart, which every
// getter reads): Sliding and Initial are intervals 0 and 1 of the sample
// tab, Compound interval 0 of the scatter tab, Background interval 0 of the
// background tab.
TIntervalPlace MasterOf(TRangeKind kind);

// How many intervals a tab's managers hold: 2 on the sample tab (sliding,
// initial), 1 elsewhere.
int IntervalsOfTab(TFrameTab tab);

// The interval a drag copies its moved end to: the same interval of the
// other chart (channel <-> total) of the same tab. None for the derived
// chart or an index the tab does not hold.
std::optional<TIntervalPlace> CouplingPartner(const TIntervalPlace& dragged);

// One step of applying a stored range: which end, and its value.
struct TRangeStep {
    bool Begin = true;
    double Value = 0;
    bool operator==(const TRangeStep&) const = default;
};

// The steps that restore a stored range over the current one. An end moves
// only up to the other end, so when the stored begin lies beyond the
// current end the end goes first; otherwise the begin does. A missing end
// is skipped (the current one stays). A stored range whose begin lies
// beyond its end is not a range: nothing is applied.
std::vector<TRangeStep> StoredRangeSteps(double currentBegin, double currentEnd, std::optional<double> begin,
                                         std::optional<double> end);

// The configuration keys of a tab's ranges in the order they are written
// and read: sample "InitialRangeBegin", "InitialRangeEnd",
// "SlidingRangeBegin", "SlidingRangeEnd"; scatter "CompoundRangeBegin",
// "CompoundRangeEnd"; background "BackgroundRangeBegin",
// "BackgroundRangeEnd".
std::vector<std::string> StoredRangeKeys(TFrameTab tab);
// The range and end each of those keys sets, in the same order.
using TRangeKey = ::TRangeKey;
std::vector<TRangeKey> StoredRangeKeyTable(TFrameTab tab);

// Where "Apply stored Selection" gets the stored values: given the keys of
// the tab, fills one value per key (none for a key that could not be read)
// and returns true; false when there is no configuration file, and then
// nothing is applied.
using TStoredRangesReader =
    std::function<bool(const std::vector<std::string>& keys, std::vector<std::optional<double>>& values)>;

// The index of a time among ascending times: count <= 1 gives 0, x at or
// before the first gives 0, x at or after the last gives count - 1; else a
// bisection that returns an exactly equal time's index, and otherwise the
// last time <= x (lower bracket) or the first time > x (upper bracket).
int FindTimeIndex(const double* times, int count, bool lowerBracket, double x);

// The points a burst [begin, end] colours on a trace whose points start
// their bins at `times`: from the upper bracket of begin up to, without,
// the lower bracket of end (that bracket included when it is the last
// point), so a bin is coloured only when it lies wholly inside the burst.
// first >= last: nothing.
struct TPointRange {
    int First = 0;
    int Last = 0;  // one past the last coloured point
    bool operator==(const TPointRange&) const = default;
};
TPointRange ColorRange(const double* times, int count, double begin, double end);

// A burst line "begin=end" (seconds in the locale's default float text):
// its two numbers, or none when either does not read as a number.
std::optional<std::pair<double, double>> BurstOfLine(const std::string& line);

}  // namespace views
