/*
 * Each curve builds its own line and marker series from the chart and passes every show, colour
 * and clear call to both of them. Each call skips a series that is null. TParameterDependencies
 * creates the curves for one container name, titled with that name, and clears them as a group.
 */
#include "session/Dependencecurves.h"

int DependenceColor(const std::string& name)
{
    if (name == "Total") return 0x00FF00;
    if (name == "Channel1") return 0xFF0000;
    if (name == "Channel2") return 0x0000FF;
    return 0;
}

// Without a chart both series stay null, which is why every method checks them. A curve starts
// hidden until the caller shows it.
TParameterCurve::TParameterCurve(const std::string& parameterName, TCurveChart* chart,
                                 const std::string& dependenceName)
    : ParameterName(parameterName)
{
    if (chart == nullptr) return;
    LineSeries = chart->AddLineSeries();
    MarkerSeries = chart->AddPointSeries(3);
    SetVisible(false);
    const std::string title = parameterName + " (" + dependenceName + ")";
    // The chart may hand back a null series, so each one is titled only when present.
    if (LineSeries) LineSeries->SetTitle(title);
    if (MarkerSeries) MarkerSeries->SetTitle(title + " (marker)");
}

TParameterCurve::~TParameterCurve() = default;

void TParameterCurve::SetVisible(bool visible)
{
    if (LineSeries) LineSeries->SetVisible(visible);
    if (MarkerSeries) MarkerSeries->SetVisible(visible);
}

void TParameterCurve::SetColor(int color)
{
    if (LineSeries) LineSeries->SetColor(color);
    if (MarkerSeries) MarkerSeries->SetColor(color);
}

void TParameterCurve::Clear()
{
    if (MarkerSeries) MarkerSeries->Clear();
    if (LineSeries) LineSeries->Clear();
    Containers.clear();
}

TParameterDependencies::TParameterDependencies(const std::string& name) : Name(name) {}

TParameterDependencies::~TParameterDependencies()
{
    Curves.Clear();
}

TParameterCurve* TParameterDependencies::AddCurve(const std::string& parameterName, TCurveChart* chart)
{
    // The curve stays in a unique_ptr until Add returns, so it is freed if Add throws. After that
    // it is released to the list.
    auto curve = std::make_unique<TParameterCurve>(parameterName, chart, Name);
    Curves.Add(curve.get());
    return curve.release();
}

int TParameterDependencies::ClearCurves()
{
    for (TParameterCurve* curve : Curves) curve->Clear();
    return Curves.Count();
}

void TParameterDependencies::ClearMarkers()
{
    for (TParameterCurve* curve : Curves)
        if (curve->MarkerSeries) curve->MarkerSeries->Clear();
}
