#pragma once
// The dependence curves' view of a chart (TCurveChart, TCurveSeries) over
// the platform's chart. A line series keeps its points in ascending x, as
// the curves need for their containers to stay aligned with the points.

#include <QPointer>

#include <memory>

#include "session/Dependencecurves.h"
#include "gui/Chart.h"

// 0x00BBGGRR <-> colour.
QColor CurveColor(int color);
int CurveColorValue(const QColor& color);

class TChartCurveSeries : public TCurveSeries {
public:
    TChartCurveSeries(gui::TChart* chart, gui::TChartSeries* series);
    // Removes the series from its chart while the chart exists.
    ~TChartCurveSeries() override;

    gui::TChartSeries* Series() const { return Chart ? FSeries : nullptr; }

    void SetVisible(bool visible) override;
    void SetColor(int color) override;
    void SetTitle(const std::string& title) override;
    bool IsVisible() const override;
    int GetColor() const override;
    void Clear() override;
    // Inserts after every point of the same or a smaller x.
    int AddXY(double x, double y) override;
    // One change of the series, however many points.
    void SetPoints(std::vector<double> x, std::vector<double> y) override;
    void Delete(int index) override;
    int Count() const override;
    double XValue(int index) const override;
    double YValue(int index) const override;

private:
    QPointer<gui::TChart> Chart;
    gui::TChartSeries* FSeries;
};

// The value axis of a dependence chart names the parameters of its shown
// curves ("tau", "Nc, Nl"); the legend names each curve with its container.
void TitleDependenceChart(gui::TChart* chart);

class TChartCurveChart : public TCurveChart {
public:
    // Titles the chart's axes and names its curves in a legend beside it.
    explicit TChartCurveChart(gui::TChart* chart);
    gui::TChart* Chart() const { return FChart; }

    // Lines with a small point on every value, so that a lone unit shows.
    std::unique_ptr<TCurveSeries> AddLineSeries() override;
    // `size` pixels from the centre: a circle 2 size + 1 pixels across.
    std::unique_ptr<TCurveSeries> AddPointSeries(int size) override;

private:
    gui::TChart* FChart;
};
