/*
 * Helpers for an analysis window, kept free of widgets. They map the container names Total,
 * Channel1 and Channel2 to the slots of a per-kind start/end channel table, and convert between
 * stored channels and drawn chart points. For correlation kinds, lag 0 is stored but not drawn,
 * which shifts points by one and shapes the fit layout, the residual autocorrelation span and the
 * axis titles. They also scale and shift scatter curves, build chart points for log axes, fill and
 * gate the parameter and property grids, and split the window's height among its panes.
 */
#include "views/rules/Analysiswindow.h"

#include <algorithm>
#include <cmath>

#include "SysLib/Conversions.h"
#include "experiment/Experiment.h"
#include "framework/Parameters.h"
#include "framework/Property.h"
#include "rtl/Exceptions.h"
#include "rtl/Numbertext.h"

namespace views {

// Autocorrelation, FCS, cross-correlation and FCCS share the lag axis whose channel 0 is lag 0;
// the point, layout and title helpers below branch on this.
bool IsCorrelationKind(AnalysisKind kind)
{
    return kind == AnalysisKind::Autocorrelation || kind == AnalysisKind::FCS ||
           kind == AnalysisKind::Crosscorrelation || kind == AnalysisKind::FCCS;
}

// Any name other than the three containers throws, so every table accessor below throws on such a
// name before touching the table.
int ContainerIndexOfName(const std::string& name)
{
    if (name == "Total") return 0;
    if (name == "Channel1") return 1;
    if (name == "Channel2") return 2;
    throw rtl::Exception("ContainerType is out of bound!");
}

// Inverse of ContainerIndexOfName; any index outside 0..2 throws.
std::string ContainerNameOfIndex(int index)
{
    switch (index) {
    case 0: return "Total";
    case 1: return "Channel1";
    case 2: return "Channel2";
    default: throw rtl::Exception("Index of ContainerType is out of bound!");
    }
}

// Keeps `down` when it is in range and held, else falls back to the first held container; -1 when
// none is held. E.g. held {false,true,true} with down 0 gives 1.
int ContainerToShow(const std::array<bool, TAnalysisWindowTable::ContainerCount>& held, int down)
{
    if (down >= 0 && down < TAnalysisWindowTable::ContainerCount && held[static_cast<std::size_t>(down)]) return down;
    for (int i = 0; i < TAnalysisWindowTable::ContainerCount; ++i)
        if (held[static_cast<std::size_t>(i)]) return i;
    return -1;
}

int TAnalysisWindowTable::GetStartChannel(AnalysisKind kind, const std::string& containerName) const
{
    return Start[kind][static_cast<std::size_t>(ContainerIndexOfName(containerName))];
}

int TAnalysisWindowTable::GetEndChannel(AnalysisKind kind, const std::string& containerName) const
{
    return End[kind][static_cast<std::size_t>(ContainerIndexOfName(containerName))];
}

void TAnalysisWindowTable::SetStartChannel(AnalysisKind kind, const std::string& containerName, int channel)
{
    Start[kind][static_cast<std::size_t>(ContainerIndexOfName(containerName))] = channel;
}

void TAnalysisWindowTable::SetEndChannel(AnalysisKind kind, const std::string& containerName, int channel)
{
    End[kind][static_cast<std::size_t>(ContainerIndexOfName(containerName))] = channel;
}

// For correlation kinds channel c is drawn as point c-1, so channel 5 is point 4; channel 0 stays
// at point 0 rather than -1.
int ChannelToPoint(AnalysisKind kind, int channel)
{
    return IsCorrelationKind(kind) && channel != 0 ? channel - 1 : channel;
}

// Not an exact inverse for correlation kinds: point 0 gives channel 1, so channel 0 becomes 1
// after a round trip.
int PointToChannel(AnalysisKind kind, int point)
{
    return IsCorrelationKind(kind) ? point + 1 : point;
}

// Clamps the point into the vector: below 0 gives the first x, past the end the last; an empty
// vector gives 0.
double PointX(const std::vector<double>& xs, int point)
{
    if (xs.empty()) return 0;
    if (point >= static_cast<int>(xs.size())) return xs.back();
    if (point < 0) return xs.front();
    return xs[static_cast<std::size_t>(point)];
}

// Binary search over xs, which must ascend. An exact hit returns its index; otherwise lo and hi
// bracket x and `upper` picks between them. E.g. xs {1,2,4,8}, x 3: lo 1, hi 2, so upper gives 2,
// else 1.
int PointOfX(const std::vector<double>& xs, double x, bool upper)
{
    const int n = static_cast<int>(xs.size());
    if (n <= 1 || x <= xs.front()) return 0;
    if (x >= xs.back()) return n - 1;
    int lo = 0;
    int hi = n - 1;
    while (hi - lo > 1) {
        const int mid = lo + (hi - lo) / 2;
        const double at = xs[static_cast<std::size_t>(mid)];
        if (x == at) return mid;
        if (x < at)
            hi = mid;
        else
            lo = mid;
    }
    return upper ? hi : lo;
}

// A dragged start never passes the stored end; EndChannelOfDrag likewise keeps the end at or above
// the stored start.
int StartChannelOfDrag(AnalysisKind kind, int point, int storedEnd)
{
    return std::min(PointToChannel(kind, point), storedEnd);
}

int EndChannelOfDrag(AnalysisKind kind, int point, int storedStart)
{
    return std::max(PointToChannel(kind, point), storedStart);
}

// Gives where the drawn curve begins, its point count, where the fit range starts in it (Offset)
// and which analysed elements are fitted. E.g. correlation, 100 channels, start 0, 50 analysed:
// Points 99, Offset 0, FitFirst 1, FitCount 49.
TCurveLayout CurveLayout(AnalysisKind kind, int channels, int startChannel, int analysedCount)
{
    TCurveLayout layout;
    channels = std::max(0, channels);
    analysedCount = std::max(0, analysedCount);
    if (IsCorrelationKind(kind)) {
        layout.FirstChannel = 1;
        layout.Points = std::max(0, channels - 1);
        if (startChannel == 0) {
            // Lag 0 is analysed but not drawn: skip its stored element.
            layout.Offset = 0;
            layout.FitFirst = 1;
            layout.FitCount = analysedCount - 1;
        } else {
            layout.Offset = startChannel - 1;
            layout.FitCount = analysedCount;
        }
    } else {
        layout.Points = channels;
        layout.Offset = startChannel;
        layout.FitCount = analysedCount;
    }
    // The clamp keeps Offset+FitCount within Points: a decay of 100 channels starting at 90 with
    // 20 analysed fits only 10; a negative count becomes 0.
    if (layout.Offset < 0) layout.Offset = 0;
    layout.FitCount = std::clamp(layout.FitCount, 0, std::max(0, layout.Points - layout.Offset));
    return layout;
}

TCurveAxisTitles CurveAxisTitles(AnalysisKind kind, bool logX, bool logY)
{
    // Wraps a title in log(...) when its axis is logarithmic.
    auto decades = [](const std::string& title, bool log) { return log ? "log(" + title + ")" : title; };
    std::string time = "Time, ns";
    std::string curve = "Counts";
    if (kind == AnalysisKind::Anisotropy) {
        // The anisotropy unit's curve is the anisotropy r(t), not counts.
        curve = "r";
    } else if (IsCorrelationKind(kind)) {
        time = "Lag time, s";
        curve = "G(tau)";
    } else if (kind == AnalysisKind::IATD) {
        time = "Interval between photons, s";
    }
    return {decades(time, logX), decades(curve, logY), "Residuals", "Autocorrelation of residuals"};
}

// After skipping criterionOffset elements, half of the rest are usable lags, counted from
// offset+1, intersected with the fit range. E.g. 40 analysed, offset 0, FitFirst 1, FitCount 39:
// lags 20, first 1, last 20, span {1,19}; no overlap gives an empty span.
TLagSpan AutocorrelationSpan(const TCurveLayout& layout, int analysedCount, int criterionOffset)
{
    analysedCount = std::max(0, analysedCount);
    const int offset = std::clamp(criterionOffset, 0, analysedCount);
    const int lags = (analysedCount - offset) / 2;
    const int first = std::max(layout.FitFirst, offset + 1);
    const int last = std::min(layout.FitFirst + layout.FitCount, offset + lags);
    if (first >= last) return {};
    return {first, last - first};
}

// Factor that raises the scatter curve's peak to the experiment's; both peaks start at 0, so an
// all-zero or negative scatter divides by 1.
double ScatterNormalization(const double* experiment, const double* scatter, int count)
{
    double top = 0;
    double scatterTop = 0;
    for (int i = 0; i < count; ++i) {
        top = std::max(top, experiment[i]);
        scatterTop = std::max(scatterTop, scatter[i]);
    }
    return top / (scatterTop == 0 ? 1.0 : scatterTop);
}

// Shifts by the whole part of delta, filling vacated elements with 0, then interpolates linearly
// by the fraction. E.g. {0,10,20} by 1.5: the whole shift gives {0,0,10}, then v[2] = 10-0.5*10 =
// 5, giving {0,0,5}.
std::vector<double> ShiftedCurve(const double* values, int count, double delta)
{
    std::vector<double> v(static_cast<std::size_t>(std::max(0, count)), 0.0);
    const double whole = std::trunc(delta);
    const long shift = static_cast<long>(whole);
    for (int i = 0; i < count; ++i) {
        const long from = i - shift;
        if (from >= 0 && from < count) v[static_cast<std::size_t>(i)] = values[from];
    }
    const double f = delta - whole;
    if (f < 0) {
        // Runs forward so each step reads v[i+1] before it changes; the positive case runs
        // backward for v[i-1].
        for (int i = 0; i + 1 < count; ++i) v[i] -= f * (v[i + 1] - v[i]);
    } else if (f > 0) {
        for (int i = count - 1; i >= 1; --i) v[i] -= f * (v[i] - v[i - 1]);
    }
    return v;
}

// On a log x axis, points whose x is not positive (or NaN) are dropped; on a log y axis, a
// nonpositive y is drawn at 0 and the point kept.
std::vector<std::pair<double, double>> SeriesPoints(const double* xs, const double* ys, int count, double yScale,
                                                    bool logX, bool logY)
{
    std::vector<std::pair<double, double>> points;
    points.reserve(static_cast<std::size_t>(std::max(0, count)));
    for (int i = 0; i < count; ++i) {
        double x = xs[i];
        if (logX) {
            if (!(x > 0)) continue;
            x = std::log10(x);
        }
        double y = yScale * ys[i];
        if (logY) y = y > 0 ? std::log10(y) : 0.0;
        points.emplace_back(x, y);
    }
    return points;
}

// Fluorescence falls through to the decays caption after the switch.
std::string CurveBoxCaption(AnalysisKind kind)
{
    switch (kind) {
    case AnalysisKind::Autocorrelation:
    case AnalysisKind::FCS: return "Autocorrelation:";
    case AnalysisKind::Crosscorrelation:
    case AnalysisKind::FCCS: return "Crosscorrelation:";
    case AnalysisKind::Anisotropy: return "Anisotropy:";
    case AnalysisKind::IATD: return "IATD:";
    case AnalysisKind::Fluorescence: break;
    }
    return "Fluorescence decays:";
}

std::array<std::string, ParameterColumnCount> ParameterColumnHeaders()
{
    return {"", "Name", "Value", "Minimum", "Maximum", "Fixed", "CI Analysis", "CI Left", "CI Right"};
}

static std::string FlagText(bool b)
{
    return b ? "true" : "false";
}

// Cells follow ParameterColumnHeaders' order; the CI bounds read "-" unless deviations are shown.
std::array<std::string, ParameterColumnCount> ParameterRowTexts(const TParameterBase& parameter, bool showDeviations)
{
    std::array<std::string, ParameterColumnCount> row;
    row[pcName] = parameter.Name;
    row[pcValue] = FormatNumber3(parameter.Value);
    row[pcMinimum] = FormatNumber3(parameter.LeftMargin);
    row[pcMaximum] = FormatNumber3(parameter.RightMargin);
    row[pcFixed] = FlagText(parameter.Fixed);
    row[pcCIAnalysis] = FlagText(parameter.NeedsCIAnalysis);
    row[pcCILeft] = showDeviations ? ReformatNumberText(parameter.LeftDeviation, 3) : "-";
    row[pcCIRight] = showDeviations ? ReformatNumberText(parameter.RightDeviation, 3) : "-";
    return row;
}

// Empty when the parameter ended at no margin; otherwise names the side and the bound it stopped
// at.
std::string MarginHint(const TParameterBase& parameter, TMarginSide side)
{
    if (side == TMarginSide::None) return {};
    const bool minimum = side == TMarginSide::Minimum;
    return parameter.Name + " ended on its " + MarginSideName(side) + " (" +
           FormatNumber3(minimum ? parameter.LeftMargin : parameter.RightMargin) +
           "): the fit's optimum lies beyond it.";
}

// The Value, Minimum, Maximum, Fixed and CIAnalysis columns are editable; Name and the CI bounds
// are not.
bool CanEditParameterColumn(int col)
{
    return col >= pcValue && col <= pcCIAnalysis;
}

std::optional<TParameterField> ParameterFieldOfColumn(int col)
{
    switch (col) {
    case pcValue: return TParameterField::Value;
    case pcMinimum: return TParameterField::Minimum;
    case pcMaximum: return TParameterField::Maximum;
    case pcFixed: return TParameterField::Fixed;
    case pcCIAnalysis: return TParameterField::CIAnalysis;
    default: return std::nullopt;
    }
}

// Only the initial unit's column 1, rows 1..propertyCount, with a property that exists and is
// writable.
bool CanEditPropertyCell(bool isInitialUnit, int col, int row, int propertyCount, const TProperty* property)
{
    return isInitialUnit && col == 1 && row >= 1 && row <= propertyCount && property != nullptr &&
           !property->ReadOnly();
}

// Heights of the decays, residuals and autocorrelation panes; none when height is 0 or fewer than
// two panes show. With three, each lower pane takes a fifth: 500 and splitter 4 give
// {292,100,100}. With two, the lower gets a third: decays plus autocorrelation at 300 give
// {296,0,100}.
std::optional<std::array<int, 3>> PaneHeights(int height, bool decays, bool residuals, bool autocorrelation,
                                              int splitter)
{
    const int shown = int(decays) + int(residuals) + int(autocorrelation);
    if (height == 0 || shown < 2) return std::nullopt;
    std::array<int, 3> heights{0, 0, 0};
    if (shown == 3) {
        const int fifth = static_cast<int>(0.2 * height);
        heights[1] = fifth;
        heights[2] = fifth;
        heights[0] = std::max(0, height - 2 * fifth - 2 * splitter);
        return heights;
    }
    const int third = height / 3;
    const int rest = std::max(0, height - third - splitter);
    if (decays) {
        heights[0] = rest;
        heights[residuals ? 1 : 2] = third;
    } else {
        heights[1] = rest;
        heights[2] = third;
    }
    return heights;
}

}  // namespace views
