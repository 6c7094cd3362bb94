#pragma once
// A parameter-dependence chart whose series only remember whether they are
// shown and in which colour, for the tests of the curves the options
// dialog lists.

#include <memory>
#include <string>

#include "session/Dependencecurves.h"

// A series that remembers what it shows.
struct TShownSeries : TCurveSeries {
    bool visible = false;
    int color = 0;
    void SetVisible(bool v) override { visible = v; }
    void SetColor(int c) override { color = c; }
    bool IsVisible() const override { return visible; }
    int GetColor() const override { return color; }
    void SetTitle(const std::string&) override {}
    void Clear() override {}
    int AddXY(double, double) override { return 0; }
    void Delete(int) override {}
    int Count() const override { return 0; }
    double XValue(int) const override { return 0; }
    double YValue(int) const override { return 0; }
};
struct TShownChart : TCurveChart {
    std::unique_ptr<TCurveSeries> AddLineSeries() override { return std::make_unique<TShownSeries>(); }
    std::unique_ptr<TCurveSeries> AddPointSeries(int) override { return std::make_unique<TShownSeries>(); }
};
inline TShownSeries& Line(TParameterCurve* curve)
{
    return static_cast<TShownSeries&>(*curve->LineSeries);
}
