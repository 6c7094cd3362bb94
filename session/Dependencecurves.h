#pragma once
// The parameter-dependence curves of the options record: per analysis kind,
// one TParameterDependencies per data-container name, each with one
// TParameterCurve per fitted parameter. A curve draws through two series of
// a chart; this layer knows the chart only through the small interface
// below, which the chart facade of the windows implements (tests use a fake).

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "SysLib/Typedlists.h"

class TDataContainer;

// A series of a dependence chart. Destroying it detaches it from its chart.
class TCurveSeries {
public:
    virtual ~TCurveSeries() = default;
    virtual void SetVisible(bool visible) = 0;
    // A platform colour value, 0x00BBGGRR.
    virtual void SetColor(int color) = 0;
    virtual void SetTitle(const std::string& title) = 0;
    // What the chart shows now (the options dialog lists the curves from
    // it). A series that cannot tell reports hidden and black.
    virtual bool IsVisible() const { return false; }
    virtual int GetColor() const { return 0; }
    // Removes every point.
    virtual void Clear() = 0;
    // Adds a point keeping the x values ascending; the index it went in at.
    virtual int AddXY(double x, double y) = 0;
    // Replaces every point by these, x ascending already (as many x as y).
    virtual void SetPoints(std::vector<double> x, std::vector<double> y)
    {
        Clear();
        for (std::size_t i = 0; i < x.size() && i < y.size(); ++i) AddXY(x[i], y[i]);
    }
    virtual void Delete(int index) = 0;
    virtual int Count() const = 0;
    virtual double XValue(int index) const = 0;
    virtual double YValue(int index) const = 0;
};

// A chart the dependence curves are drawn on.
class TCurveChart {
public:
    virtual ~TCurveChart() = default;
    // A new line series attached to this chart.
    virtual std::unique_ptr<TCurveSeries> AddLineSeries() = 0;
    // A new point series of circles `size` x `size` pixels, attached.
    virtual std::unique_ptr<TCurveSeries> AddPointSeries(int size) = 0;
};

// Colours of the data names: "Total" lime, "Channel1" blue, "Channel2" red,
// any other black (0x00BBGGRR).
int DependenceColor(const std::string& name);

// One fitted parameter over the sliding windows.
class TParameterCurve {
public:
    // Creates the hidden line and marker series on the chart (none without a
    // chart) and titles them "<parameter> (<dependence>)" and
    // "<parameter> (<dependence>) (marker)".
    TParameterCurve(const std::string& parameterName, TCurveChart* chart, const std::string& dependenceName);
    ~TParameterCurve();
    TParameterCurve(const TParameterCurve&) = delete;
    TParameterCurve& operator=(const TParameterCurve&) = delete;

    // The colour chosen in the options dialog; the dialog sets it from the
    // line series each time it lists the curves.
    int Color = 0;
    std::string ParameterName;
    std::unique_ptr<TCurveSeries> LineSeries;
    // Shows the data unit selected last.
    std::unique_ptr<TCurveSeries> MarkerSeries;
    // The data container of each LineSeries point, in point order. The
    // containers belong to their data units: the curve only points at them.
    std::vector<TDataContainer*> Containers;

    // Shows or hides both series together.
    void SetVisible(bool visible);
    // Colours both series; Color itself stays.
    void SetColor(int color);
    // Empties the marker series, the line series and the container list.
    void Clear();
};

// The curves of one data-container name within one kind.
class TParameterDependencies {
public:
    explicit TParameterDependencies(const std::string& name);
    ~TParameterDependencies();
    TParameterDependencies(const TParameterDependencies&) = delete;
    TParameterDependencies& operator=(const TParameterDependencies&) = delete;

    // Owned with their series.
    TTypifiedList<TParameterCurve> Curves;
    // The container name, e.g. "Total", "Channel1", "Channel2".
    std::string Name;

    // Appends a new curve of the parameter on the chart.
    TParameterCurve* AddCurve(const std::string& parameterName, TCurveChart* chart);
    // Empties every curve's series and container list; the number of curves.
    int ClearCurves();
    // Empties every curve's marker series.
    void ClearMarkers();
};
