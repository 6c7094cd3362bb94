#pragma once
// The rules of the macro-time frame that need no window: which routing
// channels a detector layout draws, how the channel traces combine into the
// total and the derived traces, how a typed bin time becomes a bin count,
// and what the frame shows for a detector layout. The frame only wires its
// widgets to these.

#include <optional>
#include <string>
#include <vector>

class TTeskDataSetInfo;

namespace views {

// The routers whose traces a tab draws, in series order: one detector
// {Group1[0]}; two, or four with polarization, {Group1[0], Group2[0]}; four
// in two-colour mode {Group1[0], Group1[1], Group2[0], Group2[1]}. A router
// list shorter than the layout needs gives the channel's default router
// (channel k: k - 1), so a record read from an edited file cannot make the
// frame index past a list.
std::vector<int> TraceRouters(const TTeskDataSetInfo& info);

// The three factors a tab combines its channels with.
struct TTraceFactors {
    double G12 = 1.0;
    double G34 = 1.0;
    double D = 1.0;
};

// Which measurement a tab shows; the factors and names follow from it.
enum class TTraceStream { Sample, Scatter, Background };

// Sample: the sample's G12, G34 and D; Scatter: the scatter's; Background:
// the sample's (a background is corrected like the sample it belongs to).
TTraceFactors StreamFactors(const TTeskDataSetInfo& info, TTraceStream stream);
// The name in the progress lines: "Sample", "Reference" or "Scatter",
// "Background".
std::string StreamName(const TTeskDataSetInfo& info, TTraceStream stream);

// The total and, on the sample tab, the two derived traces, each with one
// value per bin.
struct TCombinedTraces {
    std::vector<double> Total;
    // Anisotropy and polarization, or energy-transfer efficiency and
    // fractional intensity; empty when not asked for.
    std::vector<double> Calc1;
    std::vector<double> Calc2;
};

// Combines the channel counts (`channels` holds 2 traces, or 4 for four
// detectors in two-colour mode; each of `bins` values). With polarization
// G = G34 for four detectors with detectors 3 and 4 active, else G12, and
// total = ch1 + 2G ch2, anisotropy = (ch1 - G ch2) / total, polarization =
// (ch1 - G ch2) / (ch1 + G ch2). Two-colour with two detectors: total =
// ch1 + K ch2 with K the factor the import wizard shows for this layout
// (G12, labelled there as the D-factor), energy transfer from t = ch1/ch2 -
// L and fractional intensity ch1 / (ch1 + ch2). Four detectors two-colour:
// A = ch1 + 2 G12 ch2, B = ch3 + 2 G34 ch4, total = A + D B, energy
// transfer from t = A/B - L, fractional intensity A / (A + B). Every
// quotient with a zero denominator is 0. No derived traces unless
// `derived`; an empty result when the channels do not fit the layout.
TCombinedTraces CombineTraces(const TTeskDataSetInfo& info, const std::vector<std::vector<double>>& channels,
                              const TTraceFactors& factors, bool derived);

// The value drawn for a count: itself, or in log mode its decimal logarithm
// and 0 for a value not above the smallest normal double.
double TraceValue(double value, bool logarithmic);

// A typed bin time. A text that is no number gives the conversion message
// for the "Convert Error" box; a number not above 0 gives "Bin Time must be
// more than zero." for the "Error" box. Otherwise, with a duration above 0,
// the bin count duration / binTime rounded half up (kept inside the int
// range); without a duration no count.
struct TBinTimeResult {
    std::string ConvertError;
    std::string Error;
    std::optional<long long> Bins;
};
TBinTimeResult BinsForBinTime(const std::string& text, double duration);

// The most bins a trace may have. Every bin is a point of each channel's
// array and of the charts (five series on a two-detector sample tab, with
// the arrays they are computed in about 150 bytes a bin): a bin time of
// nanoseconds over a minute's measurement would ask for billions of them.
// At this bound a redraw of that tab holds about 300 MB and takes about a
// second; the charts draw at most four points per pixel column.
inline constexpr int MaximumTraceBins = 2000000;
// The box text for a bin count above MaximumTraceBins, naming that bound;
// empty for a count within it.
std::string TraceBinsFault(long long bins);

// The box text when a typed bin time cannot be drawn as typed and the bin
// count `used` (the spin edit's limit) replaces the `asked` one: at least
// `minimum` bins (a bin time near or above the measurement's `duration`),
// or one macro-time clock period per bin at most. Empty when nothing was
// replaced.
std::string BinTimeReplaced(long long asked, int used, int minimum, double duration);

// The largest bin count of a measurement: one bin per macro-time clock
// period, floor(duration / clock) capped at 2147483647; nothing when the
// clock is not above 0.
std::optional<int> MaximumBinsCount(double duration, double clockPeriod);

// What the frame shows for a configuration.
struct TFrameLayout {
    // The tab row appears only when there is more than the sample.
    bool TabRowVisible = false;
    bool ScatterTabVisible = false;
    bool BackgroundTabVisible = false;
    // Total and derived charts with their show buttons (more than one
    // detector); with one detector the channel chart alone.
    bool TotalVisible = false;
    bool CalculatedVisible = false;
    // Captions of the derived traces; unset with one detector (left as
    // they are).
    bool PolarizationCaptions = true;
    bool CaptionsApply = false;
};
TFrameLayout FrameLayoutOf(const TTeskDataSetInfo& info);

// Captions of the derived-trace chart for the two layouts.
struct TDerivedCaptions {
    const char* Calc1Title;
    const char* Calc2Title;
    const char* ButtonCaption;
    const char* BoxCaption;
    const char* ButtonHint;
    // Title of the chart's value axis: the symbols of its two traces.
    const char* AxisTitle;
};
TDerivedCaptions DerivedCaptions(bool polarization);

// Title of a trace chart's value axis: the traces are drawn in decades when
// logarithmic.
std::string TraceAxisTitle(const std::string& quantity, bool logarithmic);

}  // namespace views
