/*
 * Adapts the platform chart's series to the dependence curves' series and chart interfaces. Each
 * TChartCurveSeries holds its chart through a QPointer, so once the chart is destroyed Series()
 * yields null and every method does nothing or returns 0 or false. Changing a curve's title or
 * visibility re-runs TitleDependenceChart, which rebuilds the value axis title from the active
 * line series. TChartCurveChart creates series on its chart and hands them to the caller as owned
 * objects; destroying one removes it from the chart.
 */
#include "app/Curvechart.h"

#include <QStringList>

#include <algorithm>
#include <utility>
#include <vector>

QColor CurveColor(int color)
{
    // The low byte is red, then green, then blue: 0x00336699 gives red 0x99, green 0x66 and blue
    // 0x33; bits above 23 are dropped.
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

int CurveColorValue(const QColor& color)
{
    return color.red() | (color.green() << 8) | (color.blue() << 16);
}

TChartCurveSeries::TChartCurveSeries(gui::TChart* chart, gui::TChartSeries* series) : Chart(chart), FSeries(series) {}

TChartCurveSeries::~TChartCurveSeries()
{
    if (Chart) Chart->RemoveSeries(FSeries);
}

void TChartCurveSeries::SetVisible(bool visible)
{
    if (gui::TChartSeries* s = Series()) {
        s->SetActive(visible);
        // Showing or hiding a curve changes which parameters the value axis names.
        TitleDependenceChart(Chart);
    }
}

void TChartCurveSeries::SetColor(int color)
{
    if (gui::TChartSeries* s = Series()) s->SetColor(CurveColor(color));
}

void TChartCurveSeries::SetTitle(const std::string& title)
{
    if (gui::TChartSeries* s = Series()) {
        s->SetTitle(QString::fromStdString(title));
        TitleDependenceChart(Chart);
    }
}

bool TChartCurveSeries::IsVisible() const
{
    const gui::TChartSeries* s = Series();
    return s != nullptr && s->Active();
}

int TChartCurveSeries::GetColor() const
{
    const gui::TChartSeries* s = Series();
    return s != nullptr ? CurveColorValue(s->Color()) : 0;
}

void TChartCurveSeries::Clear()
{
    if (gui::TChartSeries* s = Series()) s->Clear();
}

int TChartCurveSeries::AddXY(double x, double y)
{
    gui::TChartSeries* s = Series();
    if (s == nullptr) return 0;
    const std::vector<double>& xs = s->XValues();
    // This is the index just after the last x that is not greater than the new one. For x values
    // 1, 2, 4 and x = 2 it is 2, so the point goes between 2 and 4 and 2 is returned.
    const int index = static_cast<int>(std::upper_bound(xs.begin(), xs.end(), x) - xs.begin());
    if (index == s->Count()) return s->AddXY(x, y);
    // The facade appends only: the points after the new one go back after it.
    std::vector<double> tailX(xs.begin() + index, xs.end());
    std::vector<double> tailY(s->YValues().begin() + index, s->YValues().end());
    while (s->Count() > index) s->Delete(s->Count() - 1);
    s->AddXY(x, y);
    for (size_t i = 0; i < tailX.size(); ++i) s->AddXY(tailX[i], tailY[i]);
    return index;
}

void TChartCurveSeries::SetPoints(std::vector<double> x, std::vector<double> y)
{
    if (gui::TChartSeries* s = Series()) s->SetValues(std::move(x), std::move(y));
}

void TChartCurveSeries::Delete(int index)
{
    gui::TChartSeries* s = Series();
    // Indexes outside the series are ignored.
    if (s != nullptr && index >= 0 && index < s->Count()) s->Delete(index);
}

int TChartCurveSeries::Count() const
{
    const gui::TChartSeries* s = Series();
    return s != nullptr ? s->Count() : 0;
}

double TChartCurveSeries::XValue(int index) const
{
    const gui::TChartSeries* s = Series();
    return s != nullptr ? s->XValue(index) : 0;
}

double TChartCurveSeries::YValue(int index) const
{
    const gui::TChartSeries* s = Series();
    return s != nullptr ? s->YValue(index) : 0;
}

void TitleDependenceChart(gui::TChart* chart)
{
    if (chart == nullptr) return;
    QStringList parameters;
    for (int i = 0; i < chart->SeriesCount(); ++i) {
        const gui::TChartSeries* s = chart->Series(i);
        if (s->Kind() != gui::TSeriesKind::Line || !s->Active()) continue;
        // Curves are titled "<parameter> (<container>)".
        const QString title = s->Title();
        // The last " (" splits the title: "Nc (A)" gives "Nc". With no " (", or with one at
        // position 0, the whole title is the parameter. A repeated parameter is named once, in
        // series order.
        const qsizetype open = title.lastIndexOf(QStringLiteral(" ("));
        const QString parameter = open > 0 ? title.left(open) : title;
        if (!parameter.isEmpty() && !parameters.contains(parameter)) parameters << parameter;
    }
    chart->LeftAxis()->SetTitle(parameters.isEmpty() ? QStringLiteral("Parameter value") : parameters.join(", "));
}

TChartCurveChart::TChartCurveChart(gui::TChart* chart) : FChart(chart)
{
    if (chart == nullptr) return;
    chart->BottomAxis()->SetTitle(QStringLiteral("Time, s"));
    chart->SetLegendVisible(true);
    chart->SetLegendAtRight(true);
    TitleDependenceChart(chart);
}

std::unique_ptr<TCurveSeries> TChartCurveChart::AddLineSeries()
{
    gui::TChartSeries* series = FChart->AddSeries(gui::TSeriesKind::Line);
    series->SetPointerVisible(true);
    series->SetPointerSize(4);
    return std::make_unique<TChartCurveSeries>(FChart, series);
}

std::unique_ptr<TCurveSeries> TChartCurveChart::AddPointSeries(int size)
{
    gui::TChartSeries* series = FChart->AddSeries(gui::TSeriesKind::Point);
    // The size counts from the centre, as the curves were designed with.
    series->SetPointerSize(2 * size + 1);
    series->SetShowInLegend(false);
    return std::make_unique<TChartCurveSeries>(FChart, series);
}
