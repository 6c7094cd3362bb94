#pragma once
// The rules behind the data-container view, kept free of widgets so that
// they can be checked without a display: the analysis window (first and
// last fitted channel) kept per analysis kind and container name, the
// conversion between channels and the points of the curve chart, where the
// fit curves sit on that chart, the scatter normalisation and shift, the
// points a series receives, the texts of a parameter row and the field an
// edit of such a row changes, and the sizes of the three panes.

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/Analysiskinds.h"
#include "framework/Parameters.h"

class TProperty;
// Declared with the experiment's edits (experiment/Experiment.h).
enum class TParameterField;

namespace views {

// --- Kinds and containers ---

// Autocorrelation, FCS, crosscorrelation and FCCS: their channel 0 (lag 0)
// is never drawn, so chart point p shows channel p + 1.
bool IsCorrelationKind(AnalysisKind kind);
// "Total" 0, "Channel1" 1, "Channel2" 2; rtl::Exception
// "ContainerType is out of bound!" for any other name.
int ContainerIndexOfName(const std::string& name);
// rtl::Exception "Index of ContainerType is out of bound!" outside 0..2.
std::string ContainerNameOfIndex(int index);

// The analysis window of every pair (kind, container name), in channels of
// the data set; all 0 at creation.
class TAnalysisWindowTable {
public:
    static constexpr int ContainerCount = 3;

    int GetStartChannel(AnalysisKind kind, const std::string& containerName) const;
    int GetEndChannel(AnalysisKind kind, const std::string& containerName) const;
    void SetStartChannel(AnalysisKind kind, const std::string& containerName, int channel);
    void SetEndChannel(AnalysisKind kind, const std::string& containerName, int channel);

private:
    using TChannels = std::array<int, ContainerCount>;

    PerKind<TChannels> Start;
    PerKind<TChannels> End;
};

// The container a unit is shown with, by index: the one whose button is
// down (-1 for none) while the unit holds it, else the first the unit holds;
// -1 when it holds none.
int ContainerToShow(const std::array<bool, TAnalysisWindowTable::ContainerCount>& held, int down);

// --- Channels and chart points ---

// Channel c is point c, or c - 1 for the correlation kinds (channel 0
// staying point 0).
int ChannelToPoint(AnalysisKind kind, int channel);
int PointToChannel(AnalysisKind kind, int point);
// x of point p: 0 for no points, the last x past the end (and the first
// before the start).
double PointX(const std::vector<double>& xs, int point);
// The point at x over ascending xs: the upper or the lower neighbour when
// x lies between two points, the point itself when x hits one.
int PointOfX(const std::vector<double>& xs, double x, bool upper);

// The channel a marker drag stores. The dragged point is turned into a
// channel before it is compared with the other end of the window, so that
// the stored start never passes the stored end for any kind.
int StartChannelOfDrag(AnalysisKind kind, int point, int storedEnd);
int EndChannelOfDrag(AnalysisKind kind, int point, int storedStart);

// --- Where the curves go on the chart ---

// The measured curve is drawn from channel FirstChannel on (Points
// points). The fit arrays (theory, residuals, residual autocorrelation;
// one value per analysed channel) are drawn from element FitFirst on,
// FitCount values, at chart points Offset, Offset + 1, ...; the counts are
// cut so that nothing is read or drawn outside the arrays or the points.
struct TCurveLayout {
    int FirstChannel = 0;
    int Points = 0;
    int Offset = 0;
    int FitFirst = 0;
    int FitCount = 0;
};
TCurveLayout CurveLayout(AnalysisKind kind, int channels, int startChannel, int analysedCount);

// Axis titles of the three charts for a kind: the curve's time axis (decays
// in ns, correlations over their lag in s, intervals between arrivals in s),
// the curve's values, the residuals and their autocorrelation; "log(...)"
// where the axis is drawn in decades.
struct TCurveAxisTitles {
    std::string Time;
    std::string Curve;
    std::string Residuals;
    std::string Autocorrelation;
};
TCurveAxisTitles CurveAxisTitles(AnalysisKind kind, bool logX, bool logY);

// Elements of the residual autocorrelation array that hold computed lags:
// the criterion puts lag 0 at the element of its first channel
// (criterionOffset after the analysed start) and computes lags up to half
// the channels from there; the rest of the array holds no lag at all. The
// span is the drawable part of lags 1 and up (lag 0 is 1 by definition).
struct TLagSpan {
    int First = 0;
    int Count = 0;
};
TLagSpan AutocorrelationSpan(const TCurveLayout& layout, int analysedCount, int criterionOffset);

// Largest experimental value over the largest scatter value (both counted
// from 0, so negative values count as 0); the divisor is 1 when the scatter
// curve has no positive value.
double ScatterNormalization(const double* experiment, const double* scatter, int count);
// The scatter curve moved by `delta` channels: element i takes element
// i - trunc(delta) (0 outside), then the fractional part interpolates
// between neighbours.
std::vector<double> ShiftedCurve(const double* values, int count, double delta);

// The points of a series: x = xs[i] (log10 with logX; a point whose x is
// not positive is left out), y = yScale * ys[i] (log10 with logY, and 0
// when the product is not positive). A fresh list, so that a dropped point
// never shifts the place of a later one.
std::vector<std::pair<double, double>> SeriesPoints(const double* xs, const double* ys, int count, double yScale,
                                                    bool logX, bool logY);

// The caption of the curve box for a kind.
std::string CurveBoxCaption(AnalysisKind kind);

// --- Parameter rows ---

enum TParameterColumn : int {
    pcIcon = 0,
    pcName = 1,
    pcValue = 2,
    pcMinimum = 3,
    pcMaximum = 4,
    pcFixed = 5,
    pcCIAnalysis = 6,
    pcCILeft = 7,
    pcCIRight = 8,
    ParameterColumnCount = 9,
};

// Header texts of the parameters grid (the icon column is untitled).
std::array<std::string, ParameterColumnCount> ParameterColumnHeaders();
// The texts of a parameter's row; the deviations only with
// `showDeviations` (an analysed container with confidence intervals on),
// else "-".
std::array<std::string, ParameterColumnCount> ParameterRowTexts(const TParameterBase& parameter, bool showDeviations);
// "r1 ended on its Minimum (-0.200): the fit's optimum lies beyond it.";
// empty for TMarginSide::None (the side comes from TParameterBase::OnMargin).
std::string MarginHint(const TParameterBase& parameter, TMarginSide side);
// "Value" to "CI Analysis" can be typed; the rest never.
bool CanEditParameterColumn(int col);
// The parameter field a column edits (ApplyParameterEdit of the experiment
// applies the text); none for a column that cannot be typed into.
std::optional<TParameterField> ParameterFieldOfColumn(int col);

// --- Property rows ---

// Only the initial unit's properties are edited, in the value column, on a
// property row, and when the property is not read-only.
bool CanEditPropertyCell(bool isInitialUnit, int col, int row, int propertyCount, const TProperty* property);

// --- Panes ---

// Heights of the decay, residual and autocorrelation boxes in a panel of
// height `height` (with `splitter`-pixel splitters between shown boxes):
// all three shown give 20 % to each lower box, two shown give the lower one
// a third; a single box (or a zero height) keeps its size: no answer.
std::optional<std::array<int, 3>> PaneHeights(int height, bool decays, bool residuals, bool autocorrelation,
                                              int splitter = 3);

}  // namespace views
