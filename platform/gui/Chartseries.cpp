#include "gui/Chartseries.h"

#include "gui/Chart.h"
#include "gui/Seriesplottable.h"

#include "rtl/Exceptions.h"

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace gui {

TChartSeries::TChartSeries(TChart* chart, TSeriesKind kind) : Chart(chart), FKind(kind)
{
    if (kind == TSeriesKind::Point) FPointerVisible = true;
    Plottable = new TSeriesPlottable(this, chart->Plot->xAxis, chart->Plot->yAxis);
    Plottable->removeFromLegend();
}

TChartSeries::~TChartSeries()
{
    if (Plottable) Chart->Plot->removePlottable(Plottable);
}

int TChartSeries::AddXY(double x, double y, const QString& label, const QColor& color)
{
    X.push_back(x);
    Y.push_back(y);
    // Labels and own colours take room only once a point has one: a trace
    // of millions of bins holds its values alone.
    if (!Labels.empty() || !label.isEmpty()) {
        Labels.resize(X.size() - 1);
        Labels.push_back(label);
    }
    if (!Colors.empty() || color.isValid()) {
        Colors.resize(X.size() - 1);
        Colors.push_back(color);
    }
    ValuesChanged();
    return Count() - 1;
}

void TChartSeries::SetXY(int index, double x, double y)
{
    X.at(static_cast<size_t>(index)) = x;
    Y.at(static_cast<size_t>(index)) = y;
    ValuesChanged();
}

void TChartSeries::SetXValue(int index, double x)
{
    X.at(static_cast<size_t>(index)) = x;
    ValuesChanged();
}

void TChartSeries::SetYValue(int index, double y)
{
    Y.at(static_cast<size_t>(index)) = y;
    ValuesChanged();
}

void TChartSeries::SetValues(std::vector<double> x, std::vector<double> y)
{
    if (x.size() != y.size()) throw rtl::Exception("The x and y values of a series differ in count.");
    if (x.size() != X.size()) {
        Labels.clear();
        Labels.shrink_to_fit();
        Colors.clear();
        Colors.shrink_to_fit();
    }
    X = std::move(x);
    Y = std::move(y);
    ValuesChanged();
}

void TChartSeries::SetValues(const double* x, const double* y, std::size_t count)
{
    if (count != X.size()) {
        Labels.clear();
        Labels.shrink_to_fit();
        Colors.clear();
        Colors.shrink_to_fit();
    }
    // The series' own values given back stay where they are.
    if (x != X.data())
        X.assign(x, x + count);
    else
        X.resize(count);
    if (y != Y.data())
        Y.assign(y, y + count);
    else
        Y.resize(count);
    ValuesChanged();
}

void TChartSeries::CheckIndex(int index) const
{
    // The index errors of the containers, as before they were held lazily.
    (void)X.at(static_cast<size_t>(index));
}

void TChartSeries::Delete(int index)
{
    if (index < 0 || index >= Count()) throw rtl::EListError(index);
    const auto at = static_cast<std::ptrdiff_t>(index);
    X.erase(X.begin() + at);
    Y.erase(Y.begin() + at);
    if (!Labels.empty()) Labels.erase(Labels.begin() + at);
    if (!Colors.empty()) Colors.erase(Colors.begin() + at);
    ValuesChanged();
}

void TChartSeries::Clear()
{
    X.clear();
    Y.clear();
    Labels.clear();
    Labels.shrink_to_fit();
    Colors.clear();
    Colors.shrink_to_fit();
    ValuesChanged();
}

QColor TChartSeries::ValueColor(int index) const
{
    return HasOwnColor(index) ? Colors[static_cast<size_t>(index)] : FColor;
}

bool TChartSeries::HasOwnColor(int index) const
{
    CheckIndex(index);
    return !Colors.empty() && Colors[static_cast<size_t>(index)].isValid();
}

QString TChartSeries::Label(int index) const
{
    CheckIndex(index);
    return Labels.empty() ? QString() : Labels[static_cast<size_t>(index)];
}

void TChartSeries::SetValueColor(int index, const QColor& color)
{
    CheckIndex(index);
    if (Colors.empty()) {
        if (!color.isValid()) return;
        Colors.resize(X.size());
    }
    Colors[static_cast<size_t>(index)] = color;
    ValuesChanged();
}

namespace {
// Extremes over the finite values only: one NaN from a failed computation
// must not leave the axes without a range. False when there is no finite
// value (min and max are then 0).
bool Extremes(const std::vector<double>& values, double& min, double& max)
{
    bool found = false;
    min = max = 0;
    for (double v : values) {
        if (!std::isfinite(v)) continue;
        if (!found) {
            min = max = v;
            found = true;
        } else if (v < min) {
            min = v;
        } else if (v > max) {
            max = v;
        }
    }
    return found;
}
}  // namespace

const TChartSeries::TBounds& TChartSeries::Bounds() const
{
    // Every drawing asks for the data range; a trace of millions of bins is
    // scanned once per change rather than four times per drawing.
    if (!FBounds) {
        TBounds b;
        b.FiniteX = Extremes(X, b.MinX, b.MaxX);
        b.FiniteY = Extremes(Y, b.MinY, b.MaxY);
        b.Ascending = std::is_sorted(X.begin(), X.end());
        FBounds = b;
    }
    return *FBounds;
}

double TChartSeries::MinXValue() const
{
    return Bounds().MinX;
}
double TChartSeries::MaxXValue() const
{
    return Bounds().MaxX;
}
double TChartSeries::MinYValue() const
{
    return Bounds().MinY;
}
double TChartSeries::MaxYValue() const
{
    return Bounds().MaxY;
}

void TChartSeries::SetTitle(const QString& title)
{
    FTitle = title;
    Plottable->setName(title);
    Changed();
}

void TChartSeries::SetActive(bool active)
{
    FActive = active;
    Changed();
}

void TChartSeries::SetColor(const QColor& color)
{
    FColor = color;
    Changed();
}

void TChartSeries::SetWidth(int width)
{
    FWidth = std::max(0, width);
    Changed();
}

void TChartSeries::SetShowInLegend(bool show)
{
    FShowInLegend = show;
    Changed();
}

void TChartSeries::SetPointerVisible(bool visible)
{
    FPointerVisible = visible;
    Changed();
}

void TChartSeries::SetPointerSize(int pixels)
{
    FPointerSize = std::max(1, pixels);
    Changed();
}

void TChartSeries::SetStairs(bool stairs)
{
    FStairs = stairs;
    Changed();
}

void TChartSeries::SetOutlineColor(const QColor& color)
{
    Outline = color;
    Changed();
}

void TChartSeries::SetBarWidthPercent(int percent)
{
    FBarWidthPercent = std::clamp(percent, 1, 100);
    Changed();
}

void TChartSeries::Repaint()
{
    Chart->Repaint();
}

void TChartSeries::ValuesChanged()
{
    // What the drawings derived from the points (extremes, order, the
    // points each pixel column keeps) is found again.
    FBounds.reset();
    ++Version;
    Changed();
}

void TChartSeries::Changed()
{
    Plottable->setVisible(FActive);
    // The legend names what is drawn: a series without points has no entry.
    const bool inLegend = FActive && FShowInLegend && !X.empty();
    if (inLegend != InLegend) {
        InLegend = inLegend;
        if (inLegend)
            Plottable->addToLegend();
        else
            Plottable->removeFromLegend();
    }
    Chart->SeriesChanged();
}

}  // namespace gui
